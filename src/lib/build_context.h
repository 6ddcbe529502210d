#pragma once
// The compile-time application context: configuration, package details,
// permission table and the embedded front end.

#include "framework/assets.h"
#include "framework/context.h"

namespace pebblecove_lib {

using AppContext = framework::Context;

// Reads nothing from disk; the same every time. The assets are kept as given.
AppContext build_context(const framework::AssetSet& assets);

}  // namespace pebblecove_lib
