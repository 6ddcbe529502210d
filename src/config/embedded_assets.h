#pragma once
// The front end's build output, generated into the executable at build time.

#include "framework/assets.h"

namespace config {

const framework::AssetSet& embedded_assets();

}  // namespace config
