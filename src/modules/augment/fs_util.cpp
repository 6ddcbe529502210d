/*
 * Derives display names from paths, creates the output folders of conversions and builds the items
 * that replace converted ones. Names pass through lossy, so they are valid UTF-8 even where the
 * path is not.
 */
#include "modules/augment/fs_util.h"

#include <sys/stat.h>

#include <system_error>

#include "common/utf8.h"
#include "common/uuid.h"
#include "modules/augment/staging/staging.h"

namespace augment::fs {

std::string lossy(const stdfs::path& path) { return common::decode_utf8_lossy(path.native()); }

static bool has_final_component(const stdfs::path& path) {
  // "a/b/" has an empty filename, so it gets the fallback just as "." and ".." do.
  const stdfs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::string file_stem_or(const stdfs::path& path, std::string_view fallback) {
  if (!has_final_component(path)) return std::string(fallback);
  return lossy(path.filename().stem());
}

std::string file_name_or(const stdfs::path& path, std::string_view fallback) {
  if (!has_final_component(path)) return std::string(fallback);
  return lossy(path.filename());
}

common::Result<stdfs::path, AugmentError> make_output_dir(const stdfs::path& root) {
  stdfs::path dir = root / common::uuid_v4();
  std::error_code ec;
  // The error is dropped because a missing root makes the mkdir below fail, and that failure is
  // reported.
  stdfs::create_directories(root, ec);
  // Noted before the folder exists, so that an orphan sweep on another thread cannot find it
  // unmarked.
  staging::note_item_folder(dir);
  if (::mkdir(dir.c_str(), 0700) != 0) return common::err(AugmentError::last_io());
  return dir;
}

stash::StashItem replacement_item(const stash::StashItem& from, stash::StashItemKind kind, std::string name,
                                  const stdfs::path& staged, uint64_t size_bytes) {
  stash::StashItem out;
  out.id = from.id;
  out.kind = kind;
  out.name = std::move(name);
  out.size_bytes = size_bytes;
  out.staged_path = lossy(staged);
  out.selected = from.selected;
  out.staged_at = from.staged_at;
  return out;
}

void remove_all_quietly(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
}

}  // namespace augment::fs
