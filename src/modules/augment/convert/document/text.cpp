/*
 * Converts between plain text and HTML by scanning bytes and swapping a fixed set of entities.
 * Escaping needs no parsing. The way back drops tags first, then decodes entities, then rebuilds
 * the text line by line with for_each_line and trim_end_ws.
 */
#include "modules/augment/convert/document/text.h"

#include "modules/augment/convert/document/unicode.h"

namespace augment::document {

namespace {

// Builds the result aside in one pass, so inserted text is not searched again. `from` must not be
// empty: the search would then hit the same place for ever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out(text);
  // The ampersand goes first. Done later, it would turn an "&lt;" just written into "&amp;lt;".
  replace_all(out, "&", "&amp;");
  replace_all(out, "<", "&lt;");
  replace_all(out, ">", "&gt;");
  replace_all(out, "\"", "&quot;");
  return out;
}

std::string plain_to_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 32);
  out += "<!DOCTYPE html>\n<html>\n<body>\n<pre>\n";
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  out += "\n</pre>\n</body>\n</html>\n";
  return out;
}

std::string html_to_plain(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  bool skipping = false;
  for (char c : html) {
    if (c == '<') {
      skipping = true;
    } else if (c == '>') {
      skipping = false;
    } else if (!skipping) {
      text += c;
    }
  }
  // Decoding waits until the tags are gone, so "&lt;b&gt;" survives as the text "<b>".
  replace_all(text, "&nbsp;", " ");
  replace_all(text, "&amp;", "&");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&apos;", "'");

  std::string out;
  out.reserve(text.size());
  int empty_run = 0;
  for_each_line(text, [&](std::string_view line) {
    line = trim_end_ws(line);
    if (!line.empty()) {
      out += line;
      out += '\n';
      empty_run = 0;
    } else if (++empty_run <= 2) {
      out += '\n';
    }
  });
  out.resize(trim_end_ws(out).size());
  return out;
}

}  // namespace augment::document
