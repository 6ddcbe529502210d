#pragma once
// The default window icon: icons/32x32.png, decoded when the program is
// built, as 32 x 32 pixels of straight (not premultiplied) RGBA, rows top to
// bottom. The framework keeps it; the menu-bar icon falls back to it.

#include <cstddef>
#include <span>

namespace config {

inline constexpr unsigned kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;

extern const std::span<const unsigned char, kWindowIconBytes> kDefaultWindowIcon;

}  // namespace config
