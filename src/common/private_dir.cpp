#include "common/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace common {

Result<std::filesystem::path, IoError> ensure_private_temp_dir(const std::filesystem::path& temp,
                                                               const char* prefix) {
  std::error_code ec;
  std::filesystem::create_directories(temp, ec);
  auto dir = temp / fmt::format("{}-{}", prefix, getuid());
  if (mkdir(dir.c_str(), 0700) == 0) return dir;
  if (errno != EEXIST) return err(IoError::last());
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return err(IoError::last());
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return err(IoError::other(fmt::format(
        "refusing {}: it is not a folder owned by this user", dir.string())));
  }
  if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) return err(IoError::last());
  return dir;
}

}  // namespace common
