// Renders an SVG document to a size x size PNG (used by scripts/regenerate-icons).
#include <librsvg/rsvg.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>
// Exits 2 on a wrong argument count, 1 with librsvg's message when the SVG can't be read or drawn,
// and 0 once cairo has written the PNG.
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int size = atoi(argv[2]);
  GError* e = NULL;
  RsvgHandle* h = rsvg_handle_new_from_file(argv[1], &e);
  if (!h) { fprintf(stderr, "%s\n", e->message); return 1; }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  RsvgRectangle vp = {0, 0, size, size};
  // The same e serves again: it is still NULL after a successful load.
  if (!rsvg_handle_render_document(h, cr, &vp, &e)) { fprintf(stderr, "%s\n", e->message); return 1; }
  cairo_destroy(cr);
  return cairo_surface_write_to_png(s, argv[3]) == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
