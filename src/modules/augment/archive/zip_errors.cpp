/*
 * Sorts libzip errors into unsupported, I/O and invalid-archive messages, the overload for a bare
 * code wrapping it in a temporary error first.
 */
#include "modules/augment/archive/zip_errors.h"

#include <fmt/format.h>

namespace augment::archive {

std::string zip_error_text(const zip_error_t* error) {
  // libzip may store the message inside the error it describes, so the calls get a copy.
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
  // The text is an own string, so it survives the release of the error below.
  std::string text = zip_error_text(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace augment::archive
