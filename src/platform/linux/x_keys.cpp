/*
 * Translates X key codes into the engine's keys through one constant table, scanned from the top
 * for a single code and once for each set bit of a whole keymap. It keeps no mutable state and
 * makes no X call itself.
 */
#include "platform/linux/x_keys.h"

#include <utility>

namespace platform::linux {
namespace {

using K = InputKey;

constexpr std::pair<unsigned, InputKey> kKeys[] = {
    {9, K::Escape},      {10, K::Digit1},      {11, K::Digit2},    {12, K::Digit3},     {13, K::Digit4},
    {14, K::Digit5},     {15, K::Digit6},      {16, K::Digit7},    {17, K::Digit8},     {18, K::Digit9},
    {19, K::Digit0},     {22, K::Backspace},   {23, K::Tab},       {24, K::KeyQ},       {25, K::KeyW},
    {26, K::KeyE},       {27, K::KeyR},        {28, K::KeyT},      {29, K::KeyY},       {30, K::KeyU},
    {31, K::KeyI},       {32, K::KeyO},        {33, K::KeyP},      {36, K::Enter},      {37, K::ControlLeft},
    {38, K::KeyA},       {39, K::KeyS},        {40, K::KeyD},      {41, K::KeyF},       {42, K::KeyG},
    {43, K::KeyH},       {44, K::KeyJ},        {45, K::KeyK},      {46, K::KeyL},       {50, K::ShiftLeft},
    {52, K::KeyZ},       {53, K::KeyX},        {54, K::KeyC},      {55, K::KeyV},       {56, K::KeyB},
    {57, K::KeyN},       {58, K::KeyM},        {62, K::ShiftRight}, {64, K::AltLeft},   {65, K::Space},
    {66, K::CapsLock},   {67, K::F1},          {68, K::F2},        {69, K::F3},         {70, K::F4},
    {71, K::F5},         {72, K::F6},          {73, K::F7},        {74, K::F8},         {75, K::F9},
    {76, K::F10},        {95, K::F11},         {96, K::F12},       {105, K::ControlRight}, {108, K::AltRight},
    {133, K::MetaLeft},  {134, K::MetaRight},
};

}  // namespace

std::optional<InputKey> keycode_to_key(unsigned keycode) {
  for (const auto& [code, key] : kKeys) {
    if (code == keycode) return key;
  }
  return std::nullopt;
}

KeySet keys_in_keymap(const char (&keymap)[32]) {
  KeySet keys;
  // X key codes start at 8, so byte 0 is skipped. A code's bit is number code % 8 of byte code /
  // 8: code 38 is bit 6 of byte 4 and gives KeyA.
  for (unsigned code = 8; code < 256; ++code) {
    if (!(static_cast<unsigned char>(keymap[code / 8]) & (1u << (code % 8)))) continue;
    auto key = keycode_to_key(code);
    // A set CapsLock bit says the key is held, not that the lock is on, so callers add the lock
    // state themselves.
    if (key && *key != InputKey::CapsLock) keys.set(bit(*key));
  }
  return keys;
}

}  // namespace platform::linux
