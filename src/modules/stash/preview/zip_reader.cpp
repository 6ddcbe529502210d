/*
 * Wraps libzip handles in owning objects so that archives and entries are closed on every return
 * path. A reader opens the archive, finds entries by name and hands out streams; read_entry drains
 * such a stream into memory under a size limit.
 */
#include "modules/stash/preview/zip_reader.h"

#include <zip.h>

namespace stash::preview {

// zip_discard closes the archive without writing anything back.
void ZipReader::Close::operator()(zip* archive) const { zip_discard(archive); }
void ZipEntryStream::Close::operator()(zip_file* file) const { zip_fclose(file); }

std::optional<ZipReader> ZipReader::open(const std::string& path) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return std::nullopt;
  return ZipReader(archive);
}

std::optional<ZipEntryStream> ZipReader::open_entry(const std::string& name) const {
  // Flags 0: the exact, case-sensitive name.
  zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
  // zip_name_locate reports a missing name as -1, so this test must come before the cast to
  // unsigned.
  if (index < 0) return std::nullopt;
  zip_file* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return std::nullopt;
  return ZipEntryStream(file);
}

std::optional<std::string> ZipReader::read_entry(const std::string& name,
                                                 size_t max_bytes) const {
  auto stream = open_entry(name);
  if (!stream) return std::nullopt;
  std::string bytes;
  char buf[64 * 1024];
  while (true) {
    auto n = stream->read(buf, sizeof buf);
    if (!n) return std::nullopt;
    if (*n == 0) return bytes;
    // bytes never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 90
    // held, a chunk of 10 fits and 11 gives none.
    if (*n > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buf, *n);
  }
}

std::optional<size_t> ZipEntryStream::read(char* out, size_t size) {
  zip_int64_t n = zip_fread(file_.get(), out, size);
  if (n < 0) return std::nullopt;
  return static_cast<size_t>(n);
}

}  // namespace stash::preview
