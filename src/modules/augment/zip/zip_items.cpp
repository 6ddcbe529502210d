/*
 * Packs the files behind several items into one new zip under the staging root and describes it as
 * a new file item. zip_items makes the output folder, opens the writer and passes each item in
 * turn to add_item, which skips an item without a reachable source but ends the whole run on a
 * repeated name or an unreadable file. The new item is filled in only after finish has succeeded.
 */
#include "modules/augment/zip/zip_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include <fmt/format.h>

#include "common/file.h"
#include "common/uuid.h"
#include "modules/augment/archive/zip_errors.h"
#include "modules/augment/archive/zip_writer.h"
#include "modules/augment/fs_util.h"
#include "modules/augment/staging/staging.h"

namespace augment::zip {

namespace {

common::Status<AugmentError> add_item(archive::ZipWriter& archive, std::set<std::string>& names,
                                      const stash::StashItem& item) {
  // The staged copy is preferred; the original path serves only when there is none.
  const std::string* source = item.staged_path ? &*item.staged_path : item.path ? &*item.path : nullptr;
  struct stat st {};
  if (source == nullptr || ::stat(source->c_str(), &st) != 0) return common::Unit{};
  // The name is recorded only once the source is known to exist, so a skipped item does not block
  // a later one of the same name.
  if (!names.insert(item.name).second) return common::err(AugmentError::zip(archive::zip_error_text(ZIP_ER_EXISTS)));
  // Read the first byte so that a folder or an unreadable file fails here
  // with its system error.
  common::Fd fd = TRY(common::open_file(*source, O_RDONLY));
  char first = 0;
  while (::pread(fd.get(), &first, 1, 0) < 0) {
    if (errno != EINTR) return common::err(AugmentError::last_io());
  }
  return archive.add_file(std::move(fd), item.name);
}

}  // namespace

common::Result<stash::StashItem, AugmentError> zip_items(const std::vector<stash::StashItem>& items) {
  const uint64_t secs = stash::types::current_unix_seconds();
  const std::string name = fmt::format("archive_{}.zip", secs);
  const std::filesystem::path path = TRY(fs::make_output_dir(staging::get_staging_root())) / name;
  {
    // The writer lives in this inner block so that it is gone before size_or_zero measures the
    // file.
    std::unique_ptr<archive::ZipWriter> za = TRY(archive::ZipWriter::create(path));
    std::set<std::string> names;
    for (const stash::StashItem& item : items) TRY(add_item(*za, names, item));
    TRY(za->finish());
  }

  stash::StashItem out;
  out.id = common::uuid_v4();
  out.kind = stash::StashItemKind::File;
  out.name = name;
  out.size_bytes = common::size_or_zero(path);
  out.staged_path = fs::lossy(path);
  out.mime_type = "application/zip";
  out.staged_at = stash::types::current_unix_seconds();
  return out;
}

}  // namespace augment::zip
