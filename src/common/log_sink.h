#pragma once
// The spdlog sink behind the logging facade: keep-all size rotation of one
// file, then a copy of each line on standard output.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "common/file.h"
#include "common/result.h"
#include "common/sys_error.h"

namespace common::log {

class KeepAllFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  KeepAllFileSink(std::filesystem::path file, std::string stem, uint64_t max_size, bool to_stdout,
                  Clock clock);

  // Opens for appending; rotates at once when the file is already full.
  common::Status<common::IoError> open();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  void rotate();
  bool reopen();
  void write_file(const std::string& line);

  std::filesystem::path file_;
  std::string stem_;
  uint64_t max_size_;
  bool to_stdout_;
  Clock clock_;
  common::Fd fd_;
  uint64_t size_ = 0;
};

}  // namespace common::log
