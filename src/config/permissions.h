#pragma once

#include "framework/acl.h"

namespace config {

// The window labels the grants name.
inline constexpr const char* kGrantedWindows[] = {"dropzone", "main", "notifications", "quick-preview",
                                                  "stash-search"};

// The framework and plug-in commands the windows may call, for pages of the
// embedded front end only.
framework::PermissionTable permission_table();

}  // namespace config
