#include "modules/stash/preview/word_text.h"

#include <array>
#include <utility>

#include "common/utf8.h"
#include "media/zip_reader.h"

namespace stash::preview {
namespace {

constexpr std::string_view kRunTag = "<w:t";

constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {{
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
}};

bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t utf8_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

char32_t code_point(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  char32_t c = lead & (0x7F >> bytes.size());
  for (size_t i = 1; i < bytes.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return c;
}

}  // namespace

void WordRunScanner::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (state_ == State::Done) return;
    step(c);
  }
}

// One decoded byte of the current run. Past the limit the run is the last
// one, and a character that no excerpt can show is not kept.
void WordRunScanner::emit(char c) {
  char_.push_back(c);
  if (char_.size() < utf8_length(static_cast<unsigned char>(char_[0]))) return;
  const bool shows = window_.can_show(code_point(char_));
  if (shows || raw_chars_ + run_raw_chars_ <= kWordTextChars) run_ += char_;
  char_.clear();
}

// One raw byte of the current run, through the entity decoder: a reference
// is decoded once its name is complete, in one left-to-right pass.
void WordRunScanner::run_byte(char c) {
  if (entity_.empty() && c != '&') return emit(c);
  entity_.push_back(c);
  bool prefix = false;
  for (const auto& [name, ch] : kEntities) {
    if (name == entity_) {
      entity_.clear();
      return emit(ch);
    }
    prefix = prefix || name.starts_with(entity_);
  }
  if (prefix) return;
  // Not a reference: its "&" stands as written and what followed is read again.
  const std::string rest = entity_.substr(1);
  entity_.clear();
  emit('&');
  for (char r : rest) run_byte(r);
}

void WordRunScanner::finish_run() {
  for (char c : entity_) emit(c);
  entity_.clear();
  result_ += run_;
  result_ += ' ';
  window_.can_show(' ');
  raw_chars_ += run_raw_chars_ + 1;
  run_.clear();
  run_raw_chars_ = 0;
}

void WordRunScanner::step(char c) {
  switch (state_) {
    case State::Search:
      if (c == kRunTag[matched_]) {
        if (++matched_ == kRunTag.size()) {
          matched_ = 0;
          state_ = State::AfterTag;
        }
      } else {
        matched_ = c == '<' ? 1 : 0;
      }
      return;
    case State::AfterTag:
      if (c == '>') {
        state_ = State::InRun;
      } else if (c == ' ') {
        state_ = State::InTag;
      } else {
        // "/" ends an empty element; anything else is another element whose
        // name begins the same way (w:tab, w:tbl, ...), so look at c again.
        state_ = State::Search;
        if (c != '/') step(c);
      }
      return;
    case State::InTag:
      if (c == '>') state_ = State::InRun;
      return;
    case State::InRun:
      if (c == '<') {
        finish_run();
        if (raw_chars_ > kWordTextChars - 1) {
          state_ = State::Done;
          return;
        }
        state_ = State::Search;
        step(c);
        return;
      }
      if (starts_char(c)) ++run_raw_chars_;
      run_byte(c);
      return;
    case State::Done:
      return;
  }
}

std::string decode_xml_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == '&') {
      for (const auto& [name, ch] : kEntities) {
        if (text.substr(i).starts_with(name)) {
          out.push_back(ch);
          i += name.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out.push_back(text[i++]);
  }
  return out;
}

std::optional<std::string> extract_docx_text_preview(const std::string& path) {
  auto archive = media::ZipReader::open(path);
  if (!archive) return std::nullopt;
  auto size = archive->declared_size("word/document.xml");
  if (!size || *size > kWordEntryBound) return std::nullopt;
  auto stream = archive->open_entry("word/document.xml");
  if (!stream) return std::nullopt;

  // Read to the end: a byte that is not UTF-8 anywhere in the entry means
  // no text, wherever the collection stopped.
  WordRunScanner scanner;
  std::string pending;  // bytes not yet known to be valid UTF-8
  uint64_t read = 0;
  char buf[64 * 1024];
  for (;;) {
    auto n = stream->read(buf, sizeof buf);
    if (!n) return std::nullopt;
    if (*n == 0) {
      // A sequence left open at the end is invalid.
      if (!pending.empty()) return std::nullopt;
      break;
    }
    read += *n;
    if (read > kWordEntryBound) return std::nullopt;
    pending.append(buf, *n);
    size_t valid = common::valid_utf8_prefix(pending);
    // Only an unfinished sequence of at most 3 bytes may wait for more.
    if (pending.size() - valid > 3) return std::nullopt;
    scanner.feed(std::string_view(pending).substr(0, valid));
    pending.erase(0, valid);
  }
  if (scanner.text().empty()) return std::nullopt;
  return scanner.text();
}

}  // namespace stash::preview
