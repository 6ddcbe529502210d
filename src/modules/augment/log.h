#pragma once
// Log lines of the augmentation code, in one place so they can move onto the
// program's logging facade with one edit.

#include <string_view>

namespace augment::log {

enum class Level { Debug, Info, Warn };

void write(Level level, std::string_view line);

inline void debug(std::string_view line) { write(Level::Debug, line); }
inline void info(std::string_view line) { write(Level::Info, line); }
inline void warn(std::string_view line) { write(Level::Warn, line); }

}  // namespace augment::log
