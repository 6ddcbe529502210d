/*
 * Holds the program's name, version and descriptive texts as compile-time constants, taking the
 * identifier from common so that it matches the folder name used for data and logs.
 */
#pragma once
// Who the program is.

#include <string_view>

#include "common/paths.h"

namespace config {

inline constexpr std::string_view kProductName = "PebbleCove";
inline constexpr std::string_view kVersion = "0.3.1";
inline constexpr std::string_view kIdentifier = common::kBundleIdentifier;
inline constexpr std::string_view kPackageName = "pebblecove";
inline constexpr std::string_view kAuthors = "PebbleCove";
inline constexpr std::string_view kDescription = "A drag shelf for files, folders and text";

}  // namespace config
