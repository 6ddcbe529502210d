#pragma once
// Key combinations ("toggleHotkey", "clutchKey"): tokens joined by "+".

#include <optional>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace activation {

using platform::InputKey;

// One token, compared exactly: the key names, and "Alt", "AltGr", "Return".
// Backspace has no token.
std::optional<InputKey> parse_key_token(std::string_view token);

// Split at every "+"; pieces that name no key are dropped.
std::vector<InputKey> parse_combination(std::string_view text);

}  // namespace activation
