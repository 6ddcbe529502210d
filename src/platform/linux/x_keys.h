#pragma once
// X key codes (evdev codes + 8, as X servers on Linux number them) to the
// engine's keys. Arrows, the keypad, punctuation and the other function
// keys map to none.

#include <optional>

#include "platform/input.h"

namespace platform::linux {

inline constexpr unsigned kCapsLockKeycode = 66;

std::optional<InputKey> keycode_to_key(unsigned keycode);

// The keys whose bits are set in an XQueryKeymap answer (32 bytes, one bit
// a key code); CapsLock is left out, its lock state is what counts.
KeySet keys_in_keymap(const char (&keymap)[32]);

}  // namespace platform::linux
