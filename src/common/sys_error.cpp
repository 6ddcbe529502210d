/*
 * Turns errno values and std::error_code into IoError, building the display text at construction.
 * OS codes all pass through from_errno and so share one form, while other carries free text under
 * code 0.
 */
#include "common/sys_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace common {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, code);
}

IoError IoError::from_errno(int code) { return IoError{code, os_error_text(code)}; }

// Call this straight after the failure, since later calls may overwrite errno.
IoError IoError::last() { return from_errno(errno); }

IoError IoError::from(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return from_errno(ec.value());
  }
  return other(ec.message());
}

IoError IoError::other(std::string message) { return IoError{0, std::move(message)}; }

}  // namespace common
