#pragma once
// The icon of a file type, found by reading the icon theme folders (no GTK,
// so it may run on any thread).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell_preview::icon_theme {

// Icon names for a content type, most specific first, ending with the
// generic file icon.
std::vector<std::string> icon_names(const std::string& content_type);

// The file of the first name found in the Adwaita or hicolor theme: the
// smallest PNG at least `size` pixels, else the scalable SVG, else the
// largest PNG.
std::optional<std::filesystem::path> find_icon(const std::vector<std::string>& names, uint32_t size);

}  // namespace shell_preview::icon_theme
