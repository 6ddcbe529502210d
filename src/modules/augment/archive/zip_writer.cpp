#include "modules/augment/archive/zip_writer.h"

#include <fcntl.h>

#include <fmt/format.h>

#include "common/file.h"

namespace augment::archive {

std::string zip_error_text(const zip_error_t* error) {
  zip_error_t copy = *error;
  const int code = zip_error_code_zip(&copy);
  switch (code) {
    case ZIP_ER_EXISTS: return "invalid Zip archive: Duplicate filename";
    case ZIP_ER_NOPASSWD: return "unsupported Zip archive: Password required to decrypt file";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP: return fmt::format("unsupported Zip archive: {}", zip_error_strerror(&copy));
    default: break;
  }
  if (zip_error_system_type(&copy) == ZIP_ET_SYS) return fmt::format("i/o error: {}", zip_error_strerror(&copy));
  return fmt::format("invalid Zip archive: {}", zip_error_strerror(&copy));
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_text(&error);
  zip_error_fini(&error);
  return text;
}

AugmentError zip_error(zip_t* archive) { return AugmentError::zip(zip_error_text(zip_get_error(archive))); }

common::Status<AugmentError> apply_entry_settings(zip_t* archive, zip_int64_t index, bool is_dir) {
  const auto idx = static_cast<zip_uint64_t>(index);
  const zip_int32_t method = is_dir ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  const zip_uint32_t level = is_dir ? 0 : 6;
  const zip_uint32_t mode = is_dir ? 040755 : 0100644;
  if (zip_set_file_compression(archive, idx, method, level) != 0 ||
      zip_file_set_dostime(archive, idx, 0x0000, 0x0021, 0) != 0 ||
      zip_file_set_external_attributes(archive, idx, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
    return common::err(zip_error(archive));
  }
  return common::Unit{};
}

common::Result<zip_t*, AugmentError> create_archive(const std::filesystem::path& path) {
  TRY(common::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return common::err(AugmentError::zip(zip_error_text(code)));
  return archive;
}

common::Status<AugmentError> finish_archive(zip_t* archive, const std::filesystem::path& path) {
  const bool empty = zip_get_num_entries(archive, 0) == 0;
  if (zip_close(archive) != 0) {
    AugmentError e = zip_error(archive);
    zip_discard(archive);
    return common::err(std::move(e));
  }
  if (empty) {
    // End of central directory record alone: a valid archive with no entries.
    static constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};
    TRY(common::write_file(path, std::string_view(kEmptyZip, sizeof kEmptyZip)));
  }
  return common::Unit{};
}

}  // namespace augment::archive
