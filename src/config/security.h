#pragma once

#include <string>

#include "framework/context.h"

namespace config {

// The policy every served page runs under (the served "script-src" also
// carries the module script's hash).
std::string content_security_policy();

framework::SecuritySettings security_settings();

}  // namespace config
