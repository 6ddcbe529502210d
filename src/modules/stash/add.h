#pragma once
// Adding files, folders and text to the stash: the helpers behind
// StashManager::add_from_path and StashManager::add_text (manager.h).

#include <string>
#include <string_view>

namespace stash {

// Name of every text item, and its MIME type.
inline constexpr std::string_view kSnippetName = "Text snippet";
inline constexpr std::string_view kSnippetMimeType = "text/plain";
inline constexpr std::string_view kFolderMimeType = "inode/directory";
inline constexpr std::string_view kBundleMimeType = "application/x-apple-application-bundle";

// The last component of a source path (bytes that are not UTF-8 replaced by
// U+FFFD); the whole path when it has none (a root, or a path ending in "..").
std::string item_name_for_path(std::string_view source);

// The bundle type for a name ending in ".app" (ASCII case ignored), else the
// folder type.
std::string_view folder_mime_type(std::string_view name);

}  // namespace stash
