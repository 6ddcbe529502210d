#include "modules/stash/preview/word_text.h"

#include <array>
#include <utility>

#include "common/utf8.h"
#include "media/zip_reader.h"

namespace stash::preview {
namespace {

constexpr std::string_view kRunTag = "<w:t";

bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

void WordRunScanner::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (state_ == State::Done) return;
    step(c);
  }
}

void WordRunScanner::finish_run() {
  result_ += run_;
  result_ += ' ';
  result_chars_ += run_chars_ + 1;
  run_.clear();
  run_chars_ = 0;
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
        if (result_chars_ > kWordTextChars - 1) {
          state_ = State::Done;
          return;
        }
        state_ = State::Search;
        step(c);
        return;
      }
      if (starts_char(c)) {
        if (result_chars_ + run_chars_ >= kWordTextChars) {
          finish_run();
          state_ = State::Done;
          return;
        }
        ++run_chars_;
      }
      run_.push_back(c);
      return;
    case State::Done:
      return;
  }
}

std::string decode_xml_entities(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {{
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
  }};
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
  auto stream = archive->open_entry("word/document.xml");
  if (!stream) return std::nullopt;

  WordRunScanner scanner;
  std::string pending;  // bytes not yet known to be valid UTF-8
  char buf[64 * 1024];
  while (!scanner.done()) {
    auto n = stream->read(buf, sizeof buf);
    if (!n) return std::nullopt;
    if (*n == 0) {
      // A sequence left open at the end is invalid.
      if (!pending.empty()) return std::nullopt;
      break;
    }
    pending.append(buf, *n);
    size_t valid = common::valid_utf8_prefix(pending);
    // Only an unfinished sequence of at most 3 bytes may wait for more.
    if (pending.size() - valid > 3) return std::nullopt;
    scanner.feed(std::string_view(pending).substr(0, valid));
    pending.erase(0, valid);
  }
  if (scanner.text().empty()) return std::nullopt;
  return decode_xml_entities(scanner.text());
}

}  // namespace stash::preview
