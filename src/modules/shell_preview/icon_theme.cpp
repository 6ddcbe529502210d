/*
 * Turns a content type into candidate icon names through GIO, then looks for such names as files
 * in the icon folders of the user and the system. The order of the names matters, since the search
 * tries a name in all folders before it goes on to the next one.
 */
#include "modules/shell_preview/icon_theme.h"

#include <cstdlib>
#include <system_error>

#include <gio/gio.h>

#include "common/paths.h"

namespace shell_preview::icon_theme {

namespace stdfs = std::filesystem;

std::vector<std::string> icon_names(const std::string& content_type) {
  std::vector<std::string> names;
  // Keeps the first place of a repeated name and skips null or empty ones, so the callers below
  // need no checks of their own.
  auto add = [&](const char* name) {
    if (name == nullptr || *name == '\0') return;
    for (const std::string& n : names)
      if (n == name) return;
    names.emplace_back(name);
  };
  if (GIcon* icon = g_content_type_get_icon(content_type.c_str())) {
    if (G_IS_THEMED_ICON(icon)) {
      // The names belong to the icon, so they are copied before the unref below.
      for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n) add(*n);
    }
    g_object_unref(icon);
  }
  gchar* generic = g_content_type_get_generic_icon_name(content_type.c_str());
  add(generic);
  g_free(generic);
  add("text-x-generic");
  add("application-x-generic");
  return names;
}

namespace {

// User folders come before system ones, so a user's icon wins over a system icon of the same name.
std::vector<stdfs::path> icon_bases() {
  std::vector<stdfs::path> bases;
  if (auto data = common::data_home()) bases.push_back(*data / "icons");
  if (auto home = common::home_dir()) bases.push_back(*home / ".icons");
  for (const stdfs::path& dir : common::system_data_dirs()) bases.push_back(dir / "icons");
  return bases;
}

// Must stay in ascending order: find_icon keeps the first size that is large enough, so a request
// for 40 tries 32, then settles on 48.
constexpr uint32_t kSizes[] = {8, 16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
constexpr const char* kContexts[] = {"mimetypes", "places", "devices", "apps"};
constexpr const char* kThemes[] = {"Adwaita", "hicolor"};

}  // namespace

std::optional<stdfs::path> find_icon(const std::vector<std::string>& names, uint32_t size) {
  const std::vector<stdfs::path> bases = icon_bases();
  std::error_code ec;
  for (const std::string& name : names) {
    std::optional<stdfs::path> best_png, largest_png, svg;
    for (const stdfs::path& base : bases) {
      for (const char* theme : kThemes) {
        const stdfs::path root = base / theme;
        // The error code overload keeps a missing or unreadable folder from throwing; it just
        // counts as absent.
        if (!stdfs::is_directory(root, ec)) continue;
        for (const char* context : kContexts) {
          for (uint32_t s : kSizes) {
            const stdfs::path png = root / (std::to_string(s) + "x" + std::to_string(s)) / context / (name + ".png");
            if (!stdfs::is_regular_file(png, ec)) continue;
            largest_png = png;
            if (s >= size && !best_png) best_png = png;
          }
          const stdfs::path scalable = root / "scalable" / context / (name + ".svg");
          if (!svg && stdfs::is_regular_file(scalable, ec)) svg = scalable;
        }
        // The choice is made inside one theme folder before the next is opened, so a small PNG
        // here wins over a better fit in a later folder.
        if (best_png) return best_png;
        if (svg) return svg;
        if (largest_png) return largest_png;
      }
    }
  }
  return std::nullopt;
}

}  // namespace shell_preview::icon_theme
