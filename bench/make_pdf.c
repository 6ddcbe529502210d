// Writes a PDF of PAGES pages set as a word processor would: pango text in
// three embedded, subset TrueType faces (regular, bold, italic) with accents,
// 450 words a page. For bench/compare_pdftext.sh.
// Usage: make_pdf <out.pdf> <pages>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_pdf <out.pdf> <pages>\n");
    return 2;
  }
  const int pages = atoi(argv[2]);
  static const char* const words[] = {"the",   "quick", "brown",        "fox",          "jumps",  "over",
                                      "lazy",  "dog",   "café",         "naïve",        "Größe",  "<b>bold</b>",
                                      "façade", "1,234.5", "<i>italic</i>", "(note)"};
  const int word_count = (int)(sizeof words / sizeof words[0]);
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], 595, 842);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_width(layout, 495 * PANGO_SCALE);
  GString* markup = g_string_new(NULL);
  srand(1);
  for (int p = 0; p < pages; ++p) {
    g_string_printf(markup, "<span font='DejaVu Serif 10'><b>Page %d</b>\n", p + 1);
    for (int w = 0; w < 450; ++w) {
      g_string_append(markup, words[rand() % word_count]);
      g_string_append(markup, w % 90 == 89 ? "\n\n" : " ");
    }
    g_string_append(markup, "</span>");
    pango_layout_set_markup(layout, markup->str, -1);
    cairo_move_to(cr, 50, 50);
    pango_cairo_show_layout(cr, layout);
    cairo_show_page(cr);
  }
  g_string_free(markup, TRUE);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const int ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}
