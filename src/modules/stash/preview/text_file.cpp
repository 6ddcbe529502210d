#include "modules/stash/preview/text_file.h"

#include <fcntl.h>

#include "common/file.h"
#include "common/utf8.h"
#include "modules/stash/preview/excerpt.h"

namespace stash::preview {
namespace {

// Enough bytes for kExcerptChars characters of four bytes each.
constexpr size_t kJudgedBytes = 4 * kExcerptChars;
// A character that starts in the judged bytes may end up to 3 bytes later.
constexpr size_t kWindowBytes = kJudgedBytes + 3;

}  // namespace

std::optional<std::string> text_file_excerpt(const std::string& path) {
  auto fd = common::open_file(path, O_RDONLY);
  if (!fd) return std::nullopt;
  // One byte past the window tells whether the file goes on.
  auto head = common::read_up_to(fd->get(), kWindowBytes + 1);
  if (!head || head->empty()) return std::nullopt;
  bool whole = head->size() <= kWindowBytes;
  if (!whole) head->resize(kWindowBytes);

  size_t valid = common::valid_utf8_prefix(*head);
  // The whole file must be valid; of a longer file every character that
  // starts in the judged bytes.
  if (whole ? valid != head->size() : valid < kJudgedBytes) return std::nullopt;
  return std::string(common::first_chars(std::string_view(*head).substr(0, valid), kExcerptChars));
}

}  // namespace stash::preview
