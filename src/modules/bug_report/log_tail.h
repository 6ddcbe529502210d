#pragma once
// The end of a log file, for a bug report.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "common/sys_error.h"

namespace bug_report {

inline constexpr uint64_t kLogTailBytes = 16384;

// Reads from `max_bytes` before the end (from the start when the file is
// shorter) to the end, decodes it as UTF-8 with U+FFFD for invalid bytes
// and drops everything up to and including the first line feed, so the
// text starts with a whole line. A file that grows meanwhile yields more.
common::Result<std::string, common::IoError> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace bug_report
