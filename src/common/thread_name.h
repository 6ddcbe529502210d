#pragma once
// Names the calling thread, cut to the 15 characters Linux keeps; logs use
// the full name.

#include <string_view>

namespace common {

inline constexpr size_t kThreadNameMax = 15;

void name_current_thread(std::string_view full_name);

}  // namespace common
