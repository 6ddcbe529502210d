#pragma once
// Input as the activation engine sees it: the keys it knows (named after
// the code values of keyboard events, which are also the tokens of key
// combinations) and one observed mouse or key event.

#include <array>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class InputKey : uint8_t {
  AltLeft, AltRight, MetaLeft, MetaRight, ControlLeft, ControlRight, ShiftLeft, ShiftRight, CapsLock,
  Enter, Tab, Space, Escape, Backspace,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
};
inline constexpr size_t kInputKeyCount = static_cast<size_t>(InputKey::KeyZ) + 1;

// A set of keys, one bit per key.
using KeySet = std::bitset<kInputKeyCount>;
inline size_t bit(InputKey k) { return static_cast<size_t>(k); }

// The key's name ("ShiftLeft", "KeyA", ...).
const char* key_name(InputKey key);

enum class MouseButton : uint8_t { Left };

struct InputEvent {
  enum class Kind : uint8_t { KeyPress, KeyRelease, ButtonPress, ButtonRelease, MouseMove };
  Kind kind = Kind::MouseMove;
  InputKey key = InputKey::AltLeft;           // KeyPress, KeyRelease
  MouseButton button = MouseButton::Left;     // ButtonPress, ButtonRelease
  double x = 0, y = 0;                        // MouseMove: top-left origin of the primary monitor
  std::chrono::system_clock::time_point time;  // when it was captured

  static InputEvent key_press(InputKey k) { return of(Kind::KeyPress, k); }
  static InputEvent key_release(InputKey k) { return of(Kind::KeyRelease, k); }
  static InputEvent button_press() { return of(Kind::ButtonPress); }
  static InputEvent button_release() { return of(Kind::ButtonRelease); }
  static InputEvent mouse_move(double x, double y) {
    InputEvent e = of(Kind::MouseMove);
    e.x = x;
    e.y = y;
    return e;
  }

 private:
  static InputEvent of(Kind kind, InputKey key = InputKey::AltLeft) {
    InputEvent e;
    e.kind = kind;
    e.key = key;
    return e;
  }
};

}  // namespace platform
