/*
 * Runs Markdown through cmark-gfm and produces either bare text or HTML. Both conversions fill a
 * Parsed through parse, which registers the extensions once per process and attaches the ones
 * asked for. The plain version then walks the tree and collects literals and line breaks, while
 * the HTML version leaves the output to the library's renderer.
 */
#include "modules/augment/convert/document/markdown.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "modules/augment/convert/document/unicode.h"

namespace augment::document {

namespace {

// Owns parser and tree together, because rendering still needs the parser's extension list after
// parsing is done. Copying one would make both copies free the same pointers, so it is passed by
// reference.
struct Parsed {
  cmark_parser* parser = nullptr;
  cmark_node* doc = nullptr;
  ~Parsed() {
    if (doc) cmark_node_free(doc);
    if (parser) cmark_parser_free(parser);
  }
};

void parse(Parsed& out, std::string_view markdown, int options, std::initializer_list<const char*> extensions) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  out.parser = cmark_parser_new(options);
  for (const char* name : extensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(out.parser, ext);
  }
  cmark_parser_feed(out.parser, markdown.data(), markdown.size());
  out.doc = cmark_parser_finish(out.parser);
}

// Table, row and cell nodes have types registered at run time and fall to the default, so they add
// no line break of their own.
bool ends_block(cmark_node_type type) {
  switch (type) {
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_LIST:
    case CMARK_NODE_ITEM: return true;
    default: return false;
  }
}

// Items of a tight list hold their text without a paragraph break.
bool in_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list != nullptr && cmark_node_get_list_tight(list);
}

// Adds one newline unless a blank line is already there, so nested blocks closing together do not
// pile up. A paragraph "a" gives "a\n"; a list closing after "a\n" makes it "a\n\n", and further
// closings add nothing.
void end_block(std::string& out) {
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\n\n") != 0) out += '\n';
}

}  // namespace

std::string markdown_to_plain(std::string_view markdown) {
  Parsed parsed;
  parse(parsed, markdown, CMARK_OPT_DEFAULT, {"table", "strikethrough"});
  std::string out;
  out.reserve(markdown.size());
  cmark_iter* iter = cmark_iter_new(parsed.doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    const cmark_node_type type = cmark_node_get_type(node);
    if (ev == CMARK_EVENT_ENTER) {
      switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_CODE_BLOCK:
          if (const char* literal = cmark_node_get_literal(node)) out += literal;
          break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        default: break;
      }
      // Leaves get no exit event.
      if (type == CMARK_NODE_CODE_BLOCK) end_block(out);
    } else if (ev == CMARK_EVENT_EXIT && ends_block(type)) {
      // For the tight list "- a", "- b" the paragraphs are passed over and only the items end
      // lines, giving "a\nb\n\n" after the list closes. A loose list gets both breaks and so a
      // blank line between items.
      if (type != CMARK_NODE_PARAGRAPH || !in_tight_item(node)) end_block(out);
    }
  }
  cmark_iter_free(iter);
  out.resize(trim_end_ws(out).size());
  return out;
}

std::string markdown_to_html(std::string_view markdown) {
  Parsed parsed;
  // The same flags serve both steps: footnotes are recognised while parsing, and the unsafe flag
  // acts in the renderer, which would otherwise leave raw HTML out.
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
  parse(parsed, markdown, options, {"table", "strikethrough", "tasklist"});
  // The extension list belongs to the parser, which must still be alive here. The returned buffer
  // comes from the C allocator, hence std::free after the copy.
  char* html = cmark_render_html(parsed.doc, options, cmark_parser_get_syntax_extensions(parsed.parser));
  std::string out;
  out.reserve(markdown.size() + markdown.size() / 2);
  out += html;
  std::free(html);
  return out;
}

}  // namespace augment::document
