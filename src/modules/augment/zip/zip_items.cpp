#include "modules/augment/zip/zip_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/file.h"
#include "common/uuid.h"
#include "modules/augment/archive/zip_writer.h"
#include "modules/augment/fs_util.h"
#include "modules/augment/staging/staging.h"

namespace augment::zip {

namespace {

// Open the source and read its first byte so that a folder or an unreadable
// file fails here with its system error.
common::Status<AugmentError> check_readable(const std::string& path) {
  common::Fd fd = TRY(common::open_file(path, O_RDONLY));
  TRY(common::read_up_to(fd.get(), 1));
  return common::Unit{};
}

common::Status<AugmentError> add_item(zip_t* archive, const stash::StashItem& item) {
  const std::string* source = item.staged_path ? &*item.staged_path : item.path ? &*item.path : nullptr;
  struct stat st {};
  if (source == nullptr || ::stat(source->c_str(), &st) != 0) return common::Unit{};
  if (zip_name_locate(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0)
    return common::err(AugmentError::zip(archive::zip_error_text(ZIP_ER_EXISTS)));
  TRY(check_readable(*source));
  zip_source_t* data = zip_source_file_create(source->c_str(), 0, -1, nullptr);
  if (data == nullptr) return common::err(archive::zip_error(archive));
  const zip_int64_t index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(data);
    return common::err(archive::zip_error(archive));
  }
  return archive::apply_entry_settings(archive, index, false);
}

}  // namespace

common::Result<stash::StashItem, AugmentError> zip_items(const std::vector<stash::StashItem>& items) {
  const uint64_t secs = stash::types::current_unix_seconds();
  const std::string name = fmt::format("archive_{}.zip", secs);
  const std::filesystem::path path = TRY(fs::make_output_dir(staging::get_staging_root())) / name;
  zip_t* za = TRY(archive::create_archive(path));
  for (const stash::StashItem& item : items) {
    if (auto s = add_item(za, item); !s) {
      zip_discard(za);
      return common::err(std::move(s).error());
    }
  }
  TRY(archive::finish_archive(za, path));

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
