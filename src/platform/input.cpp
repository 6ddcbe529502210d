/*
 * Finds a key's name by using its enum value as the table index, so ControlLeft, value 4, reads
 * entry 4.
 */
#include "platform/input.h"

namespace platform {

const char* key_name(InputKey key) {
  // Order must match InputKey: a name left out still compiles, shifts the later ones and leaves a
  // null last entry.
  static constexpr std::array<const char*, kInputKeyCount> kNames = {
      "AltLeft", "AltRight", "MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight",
      "CapsLock", "Enter", "Tab", "Space", "Escape", "Backspace",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
      "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
      "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
  };
  return kNames[bit(key)];
}

}  // namespace platform
