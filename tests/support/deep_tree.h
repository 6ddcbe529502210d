#pragma once
// A chain of folders deeper than one path can name, made, read and removed
// through folder descriptors (path-based helpers cannot reach its end).

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct DeepTree {
  std::string level = std::string(40, 'n');  // each folder's name
  int depth = 160;                           // 6,400 characters of path

  // Makes the chain below `top` (created) with `leaf_text` in leaf.txt at its end.
  bool make(const std::filesystem::path& top, const std::string& leaf_text) const {
    std::filesystem::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
      const int next = ::mkdirat(fd, level.c_str(), 0755) == 0 ? ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY) : -1;
      ::close(fd);
      fd = next;
    }
    if (fd < 0) return false;
    const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    const bool ok = file >= 0 && ::write(file, leaf_text.data(), leaf_text.size()) == static_cast<ssize_t>(leaf_text.size());
    if (file >= 0) ::close(file);
    ::close(fd);
    return ok;
  }

  // The text of leaf.txt at the end of the chain below `top`.
  std::optional<std::string> leaf(const std::filesystem::path& top) const {
    std::vector<int> fds = descend(top);
    std::optional<std::string> text;
    if (static_cast<int>(fds.size()) == depth + 1) {
      const int file = ::openat(fds.back(), "leaf.txt", O_RDONLY | O_CLOEXEC);
      char buf[256];
      const ssize_t n = file >= 0 ? ::read(file, buf, sizeof buf) : -1;
      if (n >= 0) text = std::string(buf, static_cast<size_t>(n));
      if (file >= 0) ::close(file);
    }
    for (int fd : fds) ::close(fd);
    return text;
  }

  // Removes the chain below `top` (and `top`'s other contents by path).
  void remove(const std::filesystem::path& top) const {
    std::vector<int> fds = descend(top);
    if (!fds.empty()) ::unlinkat(fds.back(), "leaf.txt", 0);
    for (size_t i = fds.size(); i-- > 1;) {
      ::close(fds[i]);
      ::unlinkat(fds[i - 1], level.c_str(), AT_REMOVEDIR);
    }
    if (!fds.empty()) ::close(fds[0]);
    std::error_code ec;
    std::filesystem::remove_all(top, ec);
  }

 private:
  std::vector<int> descend(const std::filesystem::path& top) const {
    std::vector<int> fds;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0) {
      fds.push_back(fd);
      if (static_cast<int>(fds.size()) > depth) break;
      fd = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fds;
  }
};

}  // namespace test_support
