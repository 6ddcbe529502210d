/*
 * Turns combination text into keys, matching each piece against the aliases first and the
 * platform's key names after them.
 */
#include "modules/activation/keys.h"

namespace activation {

std::optional<InputKey> parse_key_token(std::string_view token) {
  if (token == "Alt") return InputKey::AltLeft;
  if (token == "AltGr") return InputKey::AltRight;
  if (token == "Return") return InputKey::Enter;
  for (size_t i = 0; i < platform::kInputKeyCount; ++i) {
    auto key = static_cast<InputKey>(i);
    if (key != InputKey::Backspace && token == platform::key_name(key)) return key;
  }
  return std::nullopt;
}

std::vector<InputKey> parse_combination(std::string_view text) {
  std::vector<InputKey> keys;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    // In "Alt+Return" the plus is at 3, so the pieces are "Alt" and, from 4 on, "Return", giving
    // AltLeft and Enter.
    auto piece = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (auto key = parse_key_token(piece)) keys.push_back(*key);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return keys;
}

}  // namespace activation
