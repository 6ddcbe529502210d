#pragma once
// Read-only access to the entries of a ZIP archive (libzip), the one
// wrapper every reader of archives goes through.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

struct zip;
struct zip_file;
struct zip_error;

namespace media {

class ZipEntryStream;

class ZipReader {
 public:
  // The archive, or libzip's error code (ZIP_ER_*) when it cannot be opened
  // or read as a ZIP archive.
  static common::Result<ZipReader, int> open(const std::filesystem::path& path);

  uint64_t entry_count() const;

  struct Entry {
    std::string name;  // as stored, its encoding guessed
    bool encrypted = false;
  };
  // None when the entry cannot be read; error() says why.
  std::optional<Entry> entry(uint64_t index) const;

  // The entry's bytes, read to its end. None when the archive has no entry
  // of exactly that name (case counts), it cannot be read, or it holds more
  // than `max_bytes`.
  std::optional<std::string> read_entry(const std::string& name, size_t max_bytes) const;

  // The unpacked size the archive declares for the entry of exactly that
  // name; none when there is no such entry.
  std::optional<uint64_t> declared_size(const std::string& name) const;

  // A stream over an entry's bytes, or none as for read_entry.
  std::optional<ZipEntryStream> open_entry(const std::string& name) const;
  std::optional<ZipEntryStream> open_entry(uint64_t index) const;

  // The archive's last error, for its display text.
  const zip_error* error() const;

 private:
  struct Close {
    void operator()(zip* archive) const;
  };
  explicit ZipReader(zip* archive) : archive_(archive) {}
  std::unique_ptr<zip, Close> archive_;
};

class ZipEntryStream {
 public:
  // Up to `size` bytes into `out`: the count, 0 at the end, or none on error.
  std::optional<size_t> read(char* out, size_t size);

  // The stream's last error, for its display text.
  const zip_error* error() const;

 private:
  friend class ZipReader;
  struct Close {
    void operator()(zip_file* file) const;
  };
  explicit ZipEntryStream(zip_file* file) : file_(file) {}
  std::unique_ptr<zip_file, Close> file_;
};

}  // namespace media
