#pragma once
// The process-wide logging facade: one logger at Info, writing each line
// first to the log file, then to standard output, as
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" in UTC. The file is moved
// aside under a dated name before a line would take it past its maximum
// size; rotated files are kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/result.h"
#include "common/sys_error.h"

namespace common::log {

enum class Level { Error, Warn, Info, Debug, Trace };

inline constexpr uint64_t kMaxFileSize = 10u * 1024 * 1024;

struct Config {
  std::filesystem::path folder;     // created with its parents
  std::string stem = "pebblecove";  // file is stem + ".log"
  uint64_t max_file_size = kMaxFileSize;
  Level level = Level::Info;
  bool to_stdout = true;
  // Time source for line stamps and rotated names (tests pin it).
  std::function<std::chrono::system_clock::time_point()> clock;
};

// Opens the log file (rotating it at once when already full) and installs
// the process-wide logger. Before this, lines go to standard output only.
common::Status<common::IoError> init(Config config);

// Drops the installed logger and closes its file.
void shutdown();

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

// "[2025-03-01][08:15:42][target][INFO] message\n"
std::string format_line(Level level, std::string_view target, std::chrono::system_clock::time_point at,
                        std::string_view message);

// "pebblecove_2025-03-01_08-15-42.log"
std::string rotated_file_name(std::string_view stem, std::chrono::system_clock::time_point at);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Error)) write(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Warn)) write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Info)) write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Debug)) write(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace common::log
