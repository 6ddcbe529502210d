/*
 * Appends log lines to a file, moves the file aside when it is full, and can echo each line to
 * standard output. open prepares the file; after that sink_it_ formats each message and hands it
 * to write_file, which reopens or rotates first when needed. fd_ and size_ carry the state between
 * lines. Failures while logging are reported on stderr and don't reach the caller.
 */
#include "common/log_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/file.h"

#include "common/log.h"

namespace common::log {
namespace {

Level from_spdlog(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::err:
    case spdlog::level::critical: return Level::Error;
    case spdlog::level::warn: return Level::Warn;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::debug: return Level::Debug;
    default: return Level::Trace;
  }
}

}  // namespace

KeepAllFileSink::KeepAllFileSink(std::filesystem::path file, std::string stem, uint64_t max_size,
                                 bool to_stdout, Clock clock)
    : file_(std::move(file)), stem_(std::move(stem)), max_size_(max_size), to_stdout_(to_stdout),
      clock_(std::move(clock)) {}

common::Status<common::IoError> KeepAllFileSink::open() {
  // reopen and rotate change fd_ and size_ without locking, so the lock must be held around both.
  std::lock_guard lock(mutex_);
  if (!reopen()) return common::err(common::IoError::last());
  if (size_ >= max_size_) rotate();
  return common::Unit{};
}

bool KeepAllFileSink::reopen() {
  // The log names the user's files: theirs only, also a file of an earlier
  // version that everyone could read.
  auto opened = common::open_file(file_, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (!opened) return false;
  fd_ = std::move(*opened);
  struct stat st{};
  const bool known = ::fstat(fd_.get(), &st) == 0;
  // The mode given to open_file counts only for a newly created file; an existing one with group
  // or other permissions is narrowed here.
  if (known && (st.st_mode & 077) != 0) ::fchmod(fd_.get(), 0600);
  size_ = known ? static_cast<uint64_t>(st.st_size) : 0;
  return true;
}

void KeepAllFileSink::rotate() {
  // With fd_ emptied first, write_file can tell a failed reopen from a usable file.
  fd_ = common::Fd();
  std::error_code ec;
  if (std::filesystem::exists(file_, ec)) {
    auto target = file_.parent_path() / rotated_file_name(stem_, clock_());
    if (std::filesystem::exists(target, ec)) {
      std::filesystem::rename(target, target.string() + ".bak", ec);
    }
    std::filesystem::rename(file_, target, ec);
    if (ec) {
      // Keep writing to the old file rather than lose it.
      std::fprintf(stderr, "log: could not rotate %s: %s\n", file_.c_str(),
                   common::IoError::from(ec).to_string().c_str());
    }
  }
  // This also runs after a failed rename; the old file's size is then read again, so a later line
  // retries the rotation.
  if (!reopen()) {
    std::fprintf(stderr, "log: could not open %s: %s\n", file_.c_str(),
                 common::IoError::last().to_string().c_str());
  }
}

void KeepAllFileSink::write_file(const std::string& line) {
  if (!fd_.valid() && !reopen()) {
    std::fprintf(stderr, "log: could not open %s: %s\n", file_.c_str(),
                 common::IoError::last().to_string().c_str());
    return;
  }
  // Reaching max_size_ exactly is allowed: with a limit of 100 and 90 bytes written, 10 more fit
  // and 11 rotate. An empty file takes even an oversized line, since rotating it would gain no
  // room.
  if (size_ != 0 && size_ + line.size() > max_size_) {
    rotate();
    if (!fd_.valid()) return;
  }
  if (!common::write_all(fd_.get(), line)) {
    std::fprintf(stderr, "log: could not write to %s: %s\n", file_.c_str(),
                 common::IoError::last().to_string().c_str());
    return;
  }
  size_ += line.size();
}

void KeepAllFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  std::string line = format_line(from_spdlog(msg.level), {msg.logger_name.data(), msg.logger_name.size()},
                                 msg.time, {msg.payload.data(), msg.payload.size()});
  // write_file returns normally after a failure, so the line can still reach standard output.
  write_file(line);
  if (to_stdout_) (void)common::write_all(STDOUT_FILENO, line);
}

}  // namespace common::log
