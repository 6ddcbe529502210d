#include "modules/augment/log.h"

#include <cstdio>

#include <fmt/format.h>

namespace augment::log {

void write(Level level, std::string_view line) {
  // Info and above, like the program's logging.
  if (level == Level::Debug) return;
  fmt::print(stderr, "{} {}\n", level == Level::Warn ? "WARN" : "INFO", line);
}

}  // namespace augment::log
