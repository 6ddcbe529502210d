// Build step: decodes the default window icon (a 32 x 32 PNG) into the
// straight RGBA bytes the executable keeps as constant data.
//
//   pebblecove_window_icon <icon .png> <output .cpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

// A system header: its own warnings stay out of the build's.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pebblecove_window_icon <icon.png> <out.cpp>\n";
    return 2;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* rgba = stbi_load(argv[1], &w, &h, &channels, 4);
  if (rgba == nullptr || w != 32 || h != 32) {
    std::cerr << argv[1] << ": not a 32 x 32 PNG (" << (rgba ? "wrong size" : stbi_failure_reason()) << ")\n";
    return 1;
  }
  std::ostringstream out;
  out << "// Generated from the icons/ folder; do not edit.\n#include \"config/window_icon.h\"\n\nnamespace config {\n"
      << "namespace {\nconst unsigned char kRgba[] = {";
  for (int i = 0; i < w * h * 4; ++i) out << (i % 16 == 0 ? "\n  " : " ") << static_cast<int>(rgba[i]) << ",";
  out << "\n};\n}  // namespace\n\nconst std::span<const unsigned char, kWindowIconBytes> kDefaultWindowIcon(kRgba);\n\n"
      << "}  // namespace config\n";
  stbi_image_free(rgba);
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  return file ? 0 : 1;
}
