/*
 * Resolves per-user and system folders from environment variables, with fixed defaults behind
 * them. The per-user base folders go through xdg_base, which asks home_dir only when its variable
 * is unset or relative, and the application folders append the bundle identifier to such a base.
 * No folder is created and no result is cached, so each call reads the environment again, and a
 * missing home folder travels up as an empty optional.
 */
#include "common/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace common {
namespace fs = std::filesystem;

namespace {

// An XDG base folder: the variable when it holds an absolute path (the
// base-directory rules say relative values are ignored), else home/fallback.
std::optional<fs::path> xdg_base(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && v[0] == '/') return fs::path(v);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') return fs::path(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, so 16384 bytes are used instead.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] != '\0') {
    // The path is copied here because pw_dir points into buf, which is gone after the return.
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> data_home() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

std::vector<fs::path> system_data_dirs() {
  const char* list = std::getenv("XDG_DATA_DIRS");
  const std::string all = (list && *list) ? list : "/usr/local/share:/usr/share";
  std::vector<fs::path> dirs;
  size_t start = 0;
  // Empty entries are dropped: "/a::/b" yields /a and /b. After the last entry start is one past
  // all.size(), which ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) dirs.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

std::optional<fs::path> app_data_dir() {
  auto base = data_home();
  if (!base) return std::nullopt;
  return *base / kBundleIdentifier;
}

std::optional<fs::path> log_dir() {
  auto base = xdg_base("XDG_STATE_HOME", ".local/state");
  if (!base) return std::nullopt;
  return *base / kBundleIdentifier;
}

std::optional<fs::path> config_home() { return xdg_base("XDG_CONFIG_HOME", ".config"); }

fs::path temp_dir() {
  if (const char* t = std::getenv("TMPDIR"); t && t[0] != '\0') return fs::path(t);
  return fs::path("/tmp");
}

bool session_bus_present() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || rt[0] != '/') return false;
  // With an error_code, exists does not throw on a failed lookup; it returns false, which counts
  // as no bus.
  std::error_code ec;
  return fs::exists(fs::path(rt) / "bus", ec);
}

}  // namespace common
