/*
 * Holds the process-wide logger and sends lines to it. init opens a file sink and installs it with
 * its level and clock; write copies what it needs from that shared state under a shared lock and
 * does the output after releasing it. Without an installed sink, write formats the line itself and
 * prints it to standard output. The two name and line formatters here also serve the sink, so
 * stamps and rotated names both come out in UTC.
 */
#include "common/log.h"

#include <unistd.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/log_sink.h"
#include "common/private_dir.h"

namespace common::log {
namespace {

struct Installed {
  std::shared_ptr<KeepAllFileSink> sink;
  Level level = Level::Info;
  KeepAllFileSink::Clock clock;
};

std::shared_mutex g_lock;
Installed g_log;  // guarded by g_lock; empty sink before init()

const char* level_name(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::trace;
}

std::tm utc(std::chrono::system_clock::time_point at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string format_line(Level level, std::string_view target, std::chrono::system_clock::time_point at,
                        std::string_view message) {
  std::tm tm = utc(at);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target, level_name(level), message);
}

std::string rotated_file_name(std::string_view stem, std::chrono::system_clock::time_point at) {
  std::tm tm = utc(at);
  return fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", stem, tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

common::Status<common::IoError> init(Config config) {
  TRY(common::ensure_private_dir(config.folder));
  // One clock goes both to the sink, for rotated names, and into g_log, for line stamps, so a
  // pinned clock governs both.
  auto clock = config.clock ? config.clock : [] { return std::chrono::system_clock::now(); };
  auto sink = std::make_shared<KeepAllFileSink>(config.folder / (config.stem + ".log"), config.stem,
                                                config.max_file_size, config.to_stdout, clock);
  if (auto opened = sink->open(); !opened.ok()) return opened;
  // Taken only once the file is open: a failed init leaves the earlier logger in place, and other
  // threads can log meanwhile.
  std::unique_lock lock(g_lock);
  g_log = Installed{std::move(sink), config.level, std::move(clock)};
  return common::Unit{};
}

void shutdown() {
  std::unique_lock lock(g_lock);
  g_log = Installed{};
}

bool enabled(Level level) {
  std::shared_lock lock(g_lock);
  // Levels are declared from Error to Trace, so a smaller value is more severe: at Info, Warn
  // passes and Debug doesn't.
  return level <= g_log.level;
}

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<KeepAllFileSink> sink;
  KeepAllFileSink::Clock clock;
  {
    std::shared_lock lock(g_lock);
    if (level > g_log.level) return;
    // The copied pointer keeps the sink alive until this write ends, even if shutdown or another
    // init replaces g_log in between.
    sink = g_log.sink;
    clock = g_log.clock;
  }
  if (!sink) {
    std::string line = format_line(level, target, std::chrono::system_clock::now(), message);
    (void)!::write(STDOUT_FILENO, line.data(), line.size());
    return;
  }
  spdlog::details::log_msg msg(clock(), spdlog::source_loc{},
                               spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                               spdlog::string_view_t(message.data(), message.size()));
  sink->log(msg);
}

}  // namespace common::log
