#pragma once
// The text runs of a Word document (word/document.xml), read as a stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/stash/preview/excerpt.h"

namespace stash::preview {

// Collection stops once this many characters are gathered.
inline constexpr size_t kWordTextChars = 6000;

// Collects the text of the <w:t> runs from XML fed in pieces of any size,
// each run followed by one space, entity references decoded as the whole
// text would be. Collection ends after the run that takes the text past
// kWordTextChars - 1 characters (counted before decoding); beyond
// kWordTextChars that run is kept only as far as a document excerpt can
// show it, so memory stays bounded however long it is. A run that is never
// closed by a "<" is left out.
// Expects valid UTF-8 split at character boundaries.
class WordRunScanner {
 public:
  void feed(std::string_view bytes);
  bool done() const { return state_ == State::Done; }
  const std::string& text() const { return result_; }

 private:
  enum class State { Search, AfterTag, InTag, InRun, Done };
  void step(char c);
  void run_byte(char c);
  void emit(char c);
  void finish_run();

  State state_ = State::Search;
  size_t matched_ = 0;      // characters of "<w:t" matched so far
  size_t raw_chars_ = 0;    // characters of the closed runs and their spaces
  size_t run_raw_chars_ = 0;
  std::string entity_;      // the start of what may be an entity reference
  std::string char_;        // bytes of the decoded character being completed
  std::string run_;
  std::string result_;
  ExcerptWindow window_;
};

// Decodes &amp; &lt; &gt; &quot; &apos; in one left-to-right pass; every
// other reference stays as written.
std::string decode_xml_entities(std::string_view text);

// A "word/document.xml" larger than this counts as unreadable.
inline constexpr uint64_t kWordEntryBound = uint64_t{256} << 20;

// The runs of the document's "word/document.xml" as the scanner gives them.
// None when the file is no readable ZIP, the entry is missing, unreadable,
// above kWordEntryBound or not UTF-8 anywhere, or holds no run text. The
// whole entry is read, in pieces.
std::optional<std::string> extract_docx_text_preview(const std::string& path);

}  // namespace stash::preview
