#pragma once
// Random UUIDs (version 4) in the lower-case hyphenated 36-character form.

#include <string>
#include <string_view>

namespace common {

std::string uuid_v4();

// True for a hyphenated 8-4-4-4-12 hex UUID in either case, or the 32-digit
// simple form. Only the text form is checked, not the version.
bool is_uuid(std::string_view text);

}  // namespace common
