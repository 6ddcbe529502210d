#pragma once
// The platform's I/O error: an errno value shown as "{strerror} (os error N)".

#include <string>
#include <system_error>

namespace common {

std::string os_error_text(int code);

struct IoError {
  int code = 0;           // errno value; 0 when the error has no OS code
  std::string message;    // display text

  static IoError from_errno(int code);
  static IoError last();  // from the current errno
  static IoError from(const std::error_code& ec);
  static IoError other(std::string message);

  const std::string& to_string() const { return message; }
};

}  // namespace common
