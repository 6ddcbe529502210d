#pragma once
// libzip's error codes as the texts the archive operations answer.

#include <string>

#include <zip.h>

namespace augment::archive {

// "i/o error: {}", "invalid Zip archive: {}" or "unsupported Zip archive: {}".
std::string zip_error_text(const zip_error_t* error);
std::string zip_error_text(int code);

}  // namespace augment::archive
