/*
 * Finds where a ZIP's entries lie by reading its records with pread: the end record leads to the
 * central directory, each directory record leads to a local header, and that header tells where
 * the data begins. read_zip_layout builds the list of spans; overlapping_entries and
 * declared_total work on that list alone and do not touch the file. Any record that cannot be read
 * in full fails the whole layout, so a caller never gets a partial list.
 */
#include "media/zip_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "common/file.h"

namespace media {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

// Little-endian: the bytes 34 12 give 0x1234. The caller makes sure that `at + bytes` lies within
// `b`, and `bytes` is at most 8.
uint64_t le(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

std::string bad(std::string_view what) { return fmt::format("the archive's {} cannot be read", what); }

// `size` bytes at `offset`, all of them, or none.
std::optional<std::string> read_at(int fd, uint64_t offset, size_t size) {
  std::string out(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    // 0 means the end of the file, so a range that runs past it gives none, not a short string.
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  return out;
}

struct Directory {
  uint64_t entries = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The end record, looked for backwards over the longest comment, and its
// 64-bit form when a field is saturated.
common::Result<Directory, std::string> find_directory(int fd, uint64_t file_size) {
  // 22 bytes is the record without its comment, and 0xFFFF the longest comment its 16-bit length
  // can state. A smaller file is taken whole.
  const uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 0xFFFF);
  auto tail = read_at(fd, file_size - tail_size, tail_size);
  if (!tail || tail_size < 22) return common::err(bad("end record"));
  // The last place where a whole record still fits. The loop tests for 0 before it steps back,
  // since an unsigned `at` would wrap.
  size_t at = tail_size - 22;
  for (;; --at) {
    if (le(*tail, at, 4) == kEndSignature) break;
    if (at == 0) return common::err(bad("end record"));
  }
  Directory d{le(*tail, at + 10, 2), le(*tail, at + 16, 4), le(*tail, at + 12, 4)};
  if (d.entries == 0xFFFF || d.offset == 0xFFFFFFFF || d.size == 0xFFFFFFFF) {
    // `at` counts from the start of the tail, and this turns it into a file position: with a file
    // of 100000 bytes and a tail of 65557, `at` 65535 is 99978. The 20-byte locator sits directly
    // before it, at 99958.
    const uint64_t end_at = file_size - tail_size + at;
    if (end_at < 20) return common::err(bad("64-bit end record"));
    auto locator = read_at(fd, end_at - 20, 20);
    if (!locator || le(*locator, 0, 4) != kEnd64LocatorSignature) return common::err(bad("64-bit end record"));
    auto end64 = read_at(fd, le(*locator, 8, 8), 56);
    if (!end64 || le(*end64, 0, 4) != kEnd64Signature) return common::err(bad("64-bit end record"));
    d = {le(*end64, 32, 8), le(*end64, 48, 8), le(*end64, 40, 8)};
  }
  // The size is compared with what remains after the offset because offset + size could overflow.
  // This also bounds the allocation that read_zip_layout makes for the directory.
  if (d.offset > file_size || d.size > file_size - d.offset) return common::err(bad("central directory"));
  return d;
}

}  // namespace

common::Result<std::vector<ZipEntrySpan>, std::string> read_zip_layout(const std::filesystem::path& path) {
  auto fd = common::open_file(path, O_RDONLY);
  if (!fd) return common::err(fd.error().message);
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return common::err(common::IoError::last().message);
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  const Directory dir = TRY(find_directory(fd->get(), file_size));
  auto cd = read_at(fd->get(), dir.offset, static_cast<size_t>(dir.size));
  if (!cd) return common::err(bad("central directory"));

  std::vector<ZipEntrySpan> spans;
  size_t at = 0;
  // 46 bytes is the fixed part of a directory record. The loop ends quietly at anything else; the
  // entry count checked after it tells a complete directory from one that broke off.
  while (at + 46 <= cd->size() && le(*cd, at, 4) == kCentralSignature) {
    uint64_t compressed = le(*cd, at + 20, 4);
    uint64_t size = le(*cd, at + 24, 4);
    const size_t name = le(*cd, at + 28, 2), extra = le(*cd, at + 30, 2), comment = le(*cd, at + 32, 2);
    uint64_t offset = le(*cd, at + 42, 4);
    // Also keeps the walk over the extra fields below inside the buffer.
    if (at + 46 + name + extra + comment > cd->size()) return common::err(bad("central directory"));
    // The 64-bit values, in this order, for the fields that are saturated.
    for (size_t x = at + 46 + name; x + 4 <= at + 46 + name + extra;) {
      const uint64_t id = le(*cd, x, 2), length = le(*cd, x + 2, 2);
      if (x + 4 + length > at + 46 + name + extra) break;
      if (id == 0x0001) {
        size_t v = x + 4;
        for (uint64_t* field : {&size, &compressed, &offset}) {
          // The block holds values for saturated fields only, so `v` advances only when one is
          // taken. If just the offset is saturated, its value is the first 8 bytes.
          if (*field != 0xFFFFFFFF) continue;
          if (v + 8 > x + 4 + length) break;
          *field = le(*cd, v, 8);
          v += 8;
        }
      }
      x += 4 + length;
    }
    auto local = offset <= file_size ? read_at(fd->get(), offset, 30) : std::nullopt;
    if (!local || le(*local, 0, 4) != kLocalSignature)
      return common::err(bad(fmt::format("local header of entry {}", spans.size())));
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's. Offset 100, a 5-byte name and no extra put the data at 135; 50
    // compressed bytes then end at 185.
    const uint64_t data = offset + 30 + le(*local, 26, 2) + le(*local, 28, 2);
    // Clamped, because a wrapped end could fall before the start and hide an overlap.
    const uint64_t end = compressed > UINT64_MAX - data ? UINT64_MAX : data + compressed;
    spans.push_back({offset, end, size});
    at += 46 + name + extra + comment;
  }
  if (spans.size() != dir.entries) return common::err(bad("central directory"));
  return spans;
}

std::optional<std::pair<size_t, size_t>> overlapping_entries(const std::vector<ZipEntrySpan>& spans) {
  std::vector<size_t> order(spans.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return spans[a].begin != spans[b].begin ? spans[a].begin < spans[b].begin : a < b;
  });
  // The span reaching furthest so far: any later start before its end overlaps it.
  size_t reach = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    // Spans that merely touch do not overlap. Those from read_zip_layout are at least 30 bytes
    // long, so two with the same start are always caught.
    if (spans[order[i]].begin < spans[order[reach]].end)
      return std::pair{std::min(order[reach], order[i]), std::max(order[reach], order[i])};
    if (spans[order[i]].end > spans[order[reach]].end) reach = i;
  }
  return std::nullopt;
}

uint64_t declared_total(const std::vector<ZipEntrySpan>& spans) {
  uint64_t total = 0;
  // The room left is tested before adding; a wrapped sum could look small.
  for (const ZipEntrySpan& s : spans) total = s.declared_size > UINT64_MAX - total ? UINT64_MAX : total + s.declared_size;
  return total;
}

}  // namespace media
