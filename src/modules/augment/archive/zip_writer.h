#pragma once
// Writing ZIP archives with the fixed entry settings: entries are deflated
// on a bounded pool of threads (large files in chunks that join into one
// deflate stream) and written by minizip, raw, in the order they were added.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/result.h"
#include "modules/augment/error.h"

namespace augment::archive {

inline constexpr const char* kZipWriterThreadName = "pebblecove-zip";

// Folder entries are stored, file entries DEFLATE level 6; every entry is
// dated 1980-01-01 00:00:00 with Unix mode 0o40755 (folders) or 0o100644.
class ZipWriter {
 public:
  // Creates or truncates the archive file (0666 before the umask) and starts
  // the deflate threads.
  static common::Result<std::unique_ptr<ZipWriter>, AugmentError> create(const std::filesystem::path& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // `name` ends in "/".
  common::Status<AugmentError> add_folder(const std::string& name);
  // Reads the open regular file to its end, in reads of at most 64 KiB.
  common::Status<AugmentError> add_file(common::Fd file, const std::string& name);
  // Writes what is still pending and the central directory, and closes.
  common::Status<AugmentError> finish();

  struct State;

 private:
  explicit ZipWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace augment::archive
