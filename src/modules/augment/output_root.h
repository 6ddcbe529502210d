#pragma once
// The folder under which augmentation outputs get their own UUID folders.

#include <filesystem>

namespace augment {

// The staging root.
std::filesystem::path output_root();

}  // namespace augment
