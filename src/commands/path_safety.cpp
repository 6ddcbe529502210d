/*
 * Decides whether a path given as text may be used, and returns its canonical form. The text is
 * bounded, resolved by realpath and brought to a comparison form, which is matched against the
 * denied folders. A match is still accepted when the path lies in the temporary folder or the data
 * folder, whose own canonical forms are matched in the same way.
 */
#include "commands/path_safety.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "common/paths.h"
#include "common/sys_error.h"
#include "common/utf8.h"

namespace commands {

namespace {

namespace fs = std::filesystem;

// Checked in this order; each ends with a slash, so the folder itself
// passes ("/usr") while what lies in it does not.
constexpr std::string_view kDenied[] = {"/etc/",  "/usr/",  "/bin/", "/sbin/", "/lib/",
                                        "/lib32/", "/lib64/", "/libx32/", "/boot/", "/proc/",
                                        "/sys/", "/dev/", "/root/", "/var/lib/", "/run/"};
// Removable disks mount here, under a denied folder.
constexpr std::string_view kNotDenied[] = {"/run/media/"};

// This form is for comparing; validate_user_path returns the resolved path with its own case and
// bytes.
std::string comparison_form(std::string_view text) {
  std::string s = common::decode_utf8_lossy(text);
  if (s.starts_with(R"(\\?\UNC\)")) {
    s = R"(\\)" + s.substr(8);
  } else if (s.starts_with(R"(\\?\)")) {
    s.erase(0, 4);
  }
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Given a null buffer, realpath allocates the result, which is freed here once the path has copied
// it.
common::Result<fs::path, int> real_path(const char* text) {
  char* resolved = ::realpath(text, nullptr);
  if (!resolved) return common::err(errno);
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

// The folder itself or anything inside it, whole components only.
bool within(std::string_view s, std::string_view folder) {
  if (folder.empty() || !s.starts_with(folder)) return false;
  // The character after the folder must be a slash: "/tmp/app" contains "/tmp/app/x" but not
  // "/tmp/apple".
  return s.size() == folder.size() || folder.back() == '/' || s[folder.size()] == '/';
}

bool denied(std::string_view s) {
  // Tested first, because "/run/media/disk/a" also starts with the denied "/run/".
  for (std::string_view keep : kNotDenied) {
    if (s.starts_with(keep)) return false;
  }
  for (std::string_view prefix : kDenied) {
    if (s.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string canonical_allow_prefix(const fs::path& folder) {
  auto resolved = real_path(folder.c_str());
  return comparison_form(resolved ? resolved->native() : folder.native());
}

common::Result<fs::path, std::string> validate_user_path(std::string_view text,
                                                         const std::optional<fs::path>& data_dir) {
  if (text.size() > kMaxUserPathBytes) return common::err(std::string("Path is too long"));
  // This must come before c_str(), which would end at the NUL and have a shorter path resolved
  // than the one given.
  if (text.find('\0') != std::string_view::npos) return common::err(std::string("Path contains NUL"));
  auto canonical = real_path(std::string(text).c_str());
  if (!canonical) return common::err(fmt::format("Path not accessible: {}", common::os_error_text(canonical.error())));
  const std::string s = comparison_form(canonical->native());
  if (denied(s)) {
    // The allowed folders matter just for a denied path: with the data folder at "/root/data",
    // "/root/data/x" passes although "/root/" is denied.
    const bool allowed = within(s, canonical_allow_prefix(common::temp_dir())) ||
                         (data_dir && within(s, canonical_allow_prefix(*data_dir)));
    if (!allowed) {
      return common::err(fmt::format("Rejected system path: {}", common::decode_utf8_lossy(canonical->native())));
    }
  }
  return std::move(*canonical);
}

common::Result<fs::path, std::string> validate_user_path(std::string_view text) {
  return validate_user_path(text, common::app_data_dir());
}

}  // namespace commands
