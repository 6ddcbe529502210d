#pragma once
// The check every file-system path from a window passes before the
// program copies or opens it: bounded text, resolved to its canonical
// form, and refused inside the system's own folders unless it lies in the
// temporary folder or the application data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace commands {

inline constexpr size_t kMaxUserPathBytes = 32768;

// The folder's canonical path (the folder unchanged when it cannot be
// resolved) in comparison form: lossy UTF-8 with ASCII letters lowered.
std::string canonical_allow_prefix(const std::filesystem::path& folder);

// The canonical path, or "Path is too long", "Path contains NUL",
// "Path not accessible: {system error}", "Rejected system path: {path}".
// `data_dir` is the application data folder, when it can be determined.
common::Result<std::filesystem::path, std::string> validate_user_path(
    std::string_view text, const std::optional<std::filesystem::path>& data_dir);

// The same with the program's application data folder.
common::Result<std::filesystem::path, std::string> validate_user_path(std::string_view text);

}  // namespace commands
