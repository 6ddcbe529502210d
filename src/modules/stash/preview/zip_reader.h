#pragma once
// Read-only access to the entries of a ZIP archive (libzip).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct zip;
struct zip_file;

namespace stash::preview {

class ZipEntryStream;

class ZipReader {
 public:
  // None when the file cannot be opened or read as a ZIP archive.
  static std::optional<ZipReader> open(const std::string& path);

  // The entry's bytes, read to its end. None when the archive has no entry
  // of exactly that name (case counts), it cannot be read, or it holds more
  // than `max_bytes`.
  std::optional<std::string> read_entry(const std::string& name, size_t max_bytes) const;

  // A stream over the entry's bytes, or none as for read_entry.
  std::optional<ZipEntryStream> open_entry(const std::string& name) const;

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

 private:
  friend class ZipReader;
  struct Close {
    void operator()(zip_file* file) const;
  };
  explicit ZipEntryStream(zip_file* file) : file_(file) {}
  std::unique_ptr<zip_file, Close> file_;
};

}  // namespace stash::preview
