// Build step: the application icon as PNG files at the icon theme's sizes,
// for installing under share/icons/hicolor/.
//
//   pebblecove_icon_pngs <output folder>
//
// writes <folder>/<side>x<side>/apps/com.pebblecove.desktop.png for every
// window-icon side and the full 512.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "modules/theme_icon/assets.h"
#include "modules/theme_icon/images.h"

// Stops at the first size that fails, leaving the files already written in place. Returns 2 for
// wrong arguments and 1 when drawing or saving fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pebblecove_icon_pngs <output folder>\n";
    return 2;
  }
  namespace fs = std::filesystem;
  namespace ti = theme_icon;
  std::vector<uint32_t> sides(std::begin(ti::kWindowIconSizes), std::end(ti::kWindowIconSizes));
  sides.push_back(ti::APP_ICON_PX);
  for (uint32_t side : sides) {
    auto image = ti::rasterise_svg(ti::APP_ICON_SVG, side);
    // A failed drawing and a failed conversion both end as null, so one check covers them.
    GdkPixbuf* pb = image ? ti::to_pixbuf(*image) : nullptr;
    if (!pb) {
      std::cerr << "could not draw the application icon at " << side << " px\n";
      return 1;
    }
    std::string size = std::to_string(side) + "x" + std::to_string(side);
    fs::path dir = fs::path(argv[1]) / size / "apps";
    std::error_code ec;
    // The error code is not looked at here: without the folder the save below fails and reports
    // the reason.
    fs::create_directories(dir, ec);
    fs::path file = dir / (std::string(common::kBundleIdentifier) + ".png");
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pb, file.c_str(), "png", &error, nullptr);
    // Released before the result is checked, so both the success and the failure path free it.
    g_object_unref(pb);
    if (!saved) {
      std::cerr << file << ": " << (error ? error->message : "could not write") << "\n";
      g_clear_error(&error);
      return 1;
    }
  }
  return 0;
}
