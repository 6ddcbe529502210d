// X key codes (evdev + 8) to keys, and the keymap a resync reads.

#include <gtest/gtest.h>

#include "platform/linux/x_keys.h"

namespace platform::linux {
namespace {

// Codes that have no key in the table's type must give nullopt, not a neighbouring key. The last
// row covers the edges: 0 lies below the offset of 8, 8 is evdev code 0, 255 is the highest X key
// code and 1000 lies beyond the range.
TEST(XKeys, KeycodesToKeys) {
  struct Case {
    unsigned code;
    std::optional<InputKey> key;
  } cases[] = {
      {38, InputKey::KeyA},      {39, InputKey::KeyS},       {52, InputKey::KeyZ},       {58, InputKey::KeyM},
      {50, InputKey::ShiftLeft}, {62, InputKey::ShiftRight}, {37, InputKey::ControlLeft}, {105, InputKey::ControlRight},
      {64, InputKey::AltLeft},   {108, InputKey::AltRight},  {133, InputKey::MetaLeft},  {134, InputKey::MetaRight},
      {66, InputKey::CapsLock},  {65, InputKey::Space},      {36, InputKey::Enter},      {23, InputKey::Tab},
      {9, InputKey::Escape},     {22, InputKey::Backspace},  {10, InputKey::Digit1},     {19, InputKey::Digit0},
      {67, InputKey::F1},        {76, InputKey::F10},        {95, InputKey::F11},        {96, InputKey::F12},
      {104, std::nullopt},  // keypad Enter
      {111, std::nullopt},  // Up
      {20, std::nullopt},   // minus
      {0, std::nullopt},    {8, std::nullopt},  {255, std::nullopt}, {1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keycode_to_key(c.code), c.key) << c.code;
}

TEST(XKeys, KeymapBitsLeaveCapsLockToItsLock) {
  char map[32] = {};
  // The keymap has one bit for each key code, 32 * 8 = 256 in all: code 50 is bit 2 of byte 6,
  // code 38 is bit 6 of byte 4. Code 66 (Caps Lock) and 111 (Up) are set too, yet must be absent
  // from the result.
  for (unsigned code : {50u, 38u, 66u, 111u}) map[code / 8] = static_cast<char>(map[code / 8] | (1 << (code % 8)));
  KeySet want;
  want.set(bit(InputKey::ShiftLeft));
  want.set(bit(InputKey::KeyA));
  EXPECT_EQ(keys_in_keymap(map), want);
}

}  // namespace
}  // namespace platform::linux
