/*
 * Lays out the text of a PDF as a Markdown or HTML document, with a section of image links at the
 * end. Both builders go through the text line by line and use is_likely_heading to guess headings
 * from capitals. Markdown keeps the line structure and judges each line alone, whereas HTML first
 * joins the lines between blank ones into a paragraph and judges that as a whole.
 */
#include "modules/augment/convert/document/pdf_builders.h"

#include <fmt/format.h>

#include "modules/augment/convert/document/text.h"
#include "modules/augment/convert/document/unicode.h"

namespace augment::document {

bool is_likely_heading(std::string_view s) {
  if (s.size() < 3 || s.size() > 60) return false;
  const char last = s.back();
  if (last == ',' || last == '.' || last == ':' || last == ';') return false;
  const LetterCounts counts = count_letters(s);
  // This is the 80 % test in integers: 4 capitals of 5 letters pass (20 >= 20), 3 of 4 do not (15
  // < 16).
  return counts.letters >= 3 && counts.uppercase * 5 >= counts.letters * 4;
}

std::string pdf_text_to_markdown(std::string_view title, std::string_view text,
                                 const std::vector<std::string>& links) {
  std::string out;
  out.reserve(text.size() + 64);
  out += fmt::format("# {}\n\n", title);
  // True once a blank line or a heading has just been written, so that a run of blank lines
  // shrinks to one: "a", "", "", "b" becomes "a\n\nb\n".
  bool after_break = false;
  for_each_line(text, [&](std::string_view raw) {
    const std::string_view line = trim_end_ws(raw);
    if (line.empty()) {
      if (!after_break) {
        out += '\n';
        after_break = true;
      }
    } else if (const std::string_view trimmed = trim_ws(line); is_likely_heading(trimmed)) {
      out += fmt::format("## {}\n\n", trimmed);
      after_break = true;
    } else {
      out += line;
      out += '\n';
      after_break = false;
    }
  });
  if (!links.empty()) {
    // Brings the text to exactly the blank line a heading needs: "a\n" gets one more newline,
    // "a\n\n" none.
    if (out.empty() || out.back() != '\n') out += "\n\n";
    else if (out.size() < 2 || out[out.size() - 2] != '\n') out += '\n';
    out += "## Images\n\n";
    for (size_t n = 0; n < links.size(); ++n) out += fmt::format("![Image {}]({})\n\n", n + 1, links[n]);
  }
  out.resize(trim_end_ws(out).size());
  return out;
}

std::string pdf_text_to_html(std::string_view title, std::string_view text, const std::vector<std::string>& links) {
  std::string body;
  body.reserve(text.size() + 256);
  body += fmt::format("<h1>{}</h1>\n", html_escape(title));
  // The views are kept beyond the callback that received them, so the text behind them must stay
  // in place until flush has joined them.
  std::vector<std::string_view> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    std::string joined;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (i) joined += ' ';
      joined += pending[i];
    }
    pending.clear();
    const std::string_view para = trim_ws(joined);
    if (para.empty()) return;
    // The test runs on the unescaped text, as escaping lengthens it and could push a heading past
    // the 60-byte limit.
    const char* tag = is_likely_heading(para) ? "h2" : "p";
    body += fmt::format("<{0}>{1}</{0}>\n", tag, html_escape(para));
  };
  for_each_line(text, [&](std::string_view line) {
    if (trim_ws(line).empty()) flush();
    else pending.push_back(trim_end_ws(line));
  });
  // The last paragraph may have no blank line after it and would be lost without this call.
  flush();
  // Written even for an empty list, so callers should have at least one link;
  // convert_pdf_with_images turns to text-only output before it gets here with none.
  body += "<h2>Images</h2>\n";
  for (size_t n = 0; n < links.size(); ++n)
    body += fmt::format("<figure><img src=\"{}\" alt=\"Image {}\"/></figure>\n", html_escape(links[n]), n + 1);

  std::string out;
  out.reserve(body.size() + 256);
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  out += fmt::format("<title>{}</title>\n", html_escape(title));
  out += "</head>\n<body>\n";
  out += body;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace augment::document
