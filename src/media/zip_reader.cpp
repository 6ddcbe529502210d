/*
 * Puts libzip handles into owning objects: ZipReader holds the archive, and each ZipEntryStream it
 * hands out holds one open entry. Reading a whole entry by name goes through the same streams,
 * with a size limit applied as the chunks arrive. A stream reads through the archive it came from,
 * so the reader must outlive those reads.
 */
#include "media/zip_reader.h"

#include <zip.h>

namespace media {

// Unlike zip_close, zip_discard cannot fail and leave the handle allocated.
void ZipReader::Close::operator()(zip* archive) const { zip_discard(archive); }
void ZipEntryStream::Close::operator()(zip_file* file) const { zip_fclose(file); }

common::Result<ZipReader, int> ZipReader::open(const std::filesystem::path& path) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return common::err(error);
  return ZipReader(archive);
}

uint64_t ZipReader::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(archive_.get(), 0);
  // libzip answers -1 for a null archive, which is what a moved-from reader holds; it counts as
  // having no entries.
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::optional<ZipReader::Entry> ZipReader::entry(uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // Flags 0: the name's encoding is guessed.
  if (zip_stat_index(archive_.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) return std::nullopt;
  // An entry whose encryption method libzip does not report counts as not encrypted.
  const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  return Entry{st.name, encrypted};
}

std::optional<uint64_t> ZipReader::declared_size(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive_.get(), name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return st.size;
}

std::optional<ZipEntryStream> ZipReader::open_entry(const std::string& name) const {
  // Flags 0: the exact, case-sensitive name.
  zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
  if (index < 0) return std::nullopt;
  return open_entry(static_cast<uint64_t>(index));
}

std::optional<ZipEntryStream> ZipReader::open_entry(uint64_t index) const {
  zip_file* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return std::nullopt;
  return ZipEntryStream(file);
}

std::optional<std::string> ZipReader::read_entry(const std::string& name, size_t max_bytes) const {
  auto stream = open_entry(name);
  if (!stream) return std::nullopt;
  std::string bytes;
  char buf[64 * 1024];
  while (true) {
    auto n = stream->read(buf, sizeof buf);
    if (!n) return std::nullopt;
    if (*n == 0) return bytes;
    // The limit applies to bytes actually unpacked, not to the declared size. `bytes` never
    // exceeds it, so the subtraction cannot wrap: with a limit of 100000 and 65536 held, the next
    // chunk may bring 34464.
    if (*n > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buf, *n);
  }
}

const zip_error* ZipReader::error() const { return zip_get_error(archive_.get()); }

std::optional<size_t> ZipEntryStream::read(char* out, size_t size) {
  zip_int64_t n = zip_fread(file_.get(), out, size);
  if (n < 0) return std::nullopt;
  return static_cast<size_t>(n);
}

const zip_error* ZipEntryStream::error() const { return zip_file_get_error(file_.get()); }

}  // namespace media
