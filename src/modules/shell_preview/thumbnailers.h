#pragma once
// Freedesktop thumbnailers (".thumbnailer" files) run for a file's type.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell_preview::thumbnailers {

struct Thumbnailer {
  std::string exec;                    // the Exec line, not yet expanded
  std::vector<std::string> mime_types;
};

// Installed thumbnailers whose TryExec exists, from $XDG_DATA_HOME and
// $XDG_DATA_DIRS, first found first.
std::vector<Thumbnailer> installed();

// Exec split into words with %i %u %o %s %% expanded; nothing when it does
// not parse.
std::optional<std::vector<std::string>> expand(const std::string& exec, const std::string& input,
                                               const std::string& output, uint32_t size);

// Runs the first thumbnailer for `content_type` on `path` (an argument
// vector, no shell), waiting at most `timeout`; the PNG it wrote is read
// back and its temporary file removed. Nothing when none applies or fails.
std::optional<std::string> run_for(const std::string& path, const std::string& content_type, uint32_t size,
                                   std::chrono::milliseconds timeout);

}  // namespace shell_preview::thumbnailers
