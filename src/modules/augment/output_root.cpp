#include "modules/augment/output_root.h"

#include <system_error>

#include "common/paths.h"

namespace augment {

std::filesystem::path output_root() {
  // Until the staging folder module is in: "pebblecove" in the temporary folder.
  std::filesystem::path root = common::temp_dir() / "pebblecove";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

}  // namespace augment
