#pragma once
// The extension that picks a preview route.

#include <optional>
#include <string>
#include <string_view>

namespace stash::preview {

// The part of the path's last component after its last ".", ASCII lowered.
// None when that component has no ".", or only a leading one (".profile"),
// or the extension is not UTF-8. "report." gives the empty extension.
std::optional<std::string> file_extension(std::string_view path);

}  // namespace stash::preview
