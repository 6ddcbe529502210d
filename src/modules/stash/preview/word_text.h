#pragma once
// The text runs of a Word document (word/document.xml), read as a stream.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stash::preview {

// Collection stops once this many characters are gathered.
inline constexpr size_t kWordTextChars = 6000;

// Collects the text of the <w:t> runs from XML fed in pieces of any size,
// each run followed by one space. Stops once more than kWordTextChars - 1
// characters are gathered; a run that would pass kWordTextChars is cut there.
// Expects valid UTF-8 split at character boundaries.
class WordRunScanner {
 public:
  void feed(std::string_view bytes);
  bool done() const { return state_ == State::Done; }
  // The gathered runs, entity references not yet decoded.
  const std::string& text() const { return result_; }

 private:
  enum class State { Search, AfterTag, InTag, InRun, Done };
  void step(char c);
  void finish_run();

  State state_ = State::Search;
  size_t matched_ = 0;  // characters of "<w:t" matched so far
  std::string run_;
  size_t run_chars_ = 0;
  std::string result_;
  size_t result_chars_ = 0;
};

// Decodes &amp; &lt; &gt; &quot; &apos; in one left-to-right pass; every
// other reference stays as written.
std::string decode_xml_entities(std::string_view text);

// The runs of the document's "word/document.xml", joined by spaces (the last
// space kept), entities decoded. None when the file is no readable ZIP, the
// entry is missing, unreadable or not UTF-8, or holds no run text. Reads the
// entry only as far as the collection needs.
std::optional<std::string> extract_docx_text_preview(const std::string& path);

}  // namespace stash::preview
