#pragma once
// Why the dock is asked up: the activation gesture or a manual show.

#include <cstdint>

namespace native_dock {

enum class ShowReason : uint8_t { Activation = 0, Manual = 1 };

}  // namespace native_dock
