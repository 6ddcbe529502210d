#include "modules/augment/staging/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "common/file.h"
#include "common/paths.h"
#include "common/private_dir.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "common/log.h"

namespace augment::staging {
namespace fs = std::filesystem;
using common::IoError;
using common::Result;

namespace {

constexpr const char* kLogTarget = "pebblecove_lib::modules::augment::staging";
constexpr const char* kRootName = "pebblecove";

// Set once, never freed: every thread may read it for the life of the process.
std::atomic<const fs::path*> g_root{nullptr};

// Per-item folders staged by this process. The orphan sweep leaves them
// alone: their item may be about to enter the list, and a live set taken
// just before that could not show it. Discarded items delete their own
// copies; anything else left over goes at the next start.
std::mutex g_staged_here_mu;
std::unordered_set<std::string> g_staged_here;

void mark_staged_here(const std::string& name, bool on) {
  std::lock_guard lock(g_staged_here_mu);
  if (on) {
    g_staged_here.insert(name);
  } else {
    g_staged_here.erase(name);
  }
}

bool staged_here(const std::string& name) {
  std::lock_guard lock(g_staged_here_mu);
  return g_staged_here.count(name) != 0;
}

bool exists_following_links(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

bool is_per_user_temp(const fs::path& p) { return p == legacy_root(); }

// Creates the root when absent. The per-user temporary root is created 0700
// and refused when someone else owns it.
common::Status<IoError> ensure_root(const fs::path& root) {
  if (is_per_user_temp(root)) {
    TRY(common::ensure_private_temp_dir(common::temp_dir(), kRootName));
    return common::Unit{};
  }
  if (exists_following_links(root)) return common::Unit{};
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return common::err(IoError::from(ec));
  return common::Unit{};
}

fs::path current_root() {
  const fs::path* set = g_root.load();
  return set ? *set : legacy_root();
}

// The root for writing: as get_staging_root, but a refused per-user
// temporary root is an error rather than a place to write into.
Result<fs::path, IoError> writable_root() {
  fs::path root = current_root();
  if (auto r = ensure_root(root); !r && is_per_user_temp(root)) return common::err(std::move(r).error());
  return root;
}

Result<fs::path, IoError> new_item_folder() {
  const std::string name = common::uuid_v4();
  fs::path folder = TRY(writable_root()) / name;
  mark_staged_here(name, true);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    IoError e = IoError::last();
    mark_staged_here(name, false);
    return common::err(std::move(e));
  }
  return folder;
}

}  // namespace

void note_item_folder(const fs::path& folder) {
  if (folder.parent_path() == get_staging_root()) mark_staged_here(folder.filename().string(), true);
}

namespace {

// The last named component, as a path's file name reads once "." parts and
// trailing separators are set aside; none for a root or a final "..".
std::optional<fs::path> final_name(const fs::path& p) {
  std::optional<fs::path> last;
  for (const auto& c : p) {
    if (c.empty() || c == ".") continue;
    last = c;
  }
  if (!last || *last == ".." || *last == p.root_directory() || *last == p.root_name()) {
    return std::nullopt;
  }
  return last;
}

}  // namespace

void init_staging_root(fs::path root) {
  if (auto r = ensure_root(root); !r) {
    common::log::warn(kLogTarget, "staging: could not create {}; staged files may be lost",
                         root.string());
  }
  auto* fresh = new fs::path(std::move(root));
  const fs::path* expected = nullptr;
  if (!g_root.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    common::log::debug(kLogTarget, "staging: init_staging_root called twice; ignoring");
  }
}

fs::path get_staging_root() {
  fs::path root = current_root();
  (void)ensure_root(root);
  return root;
}

fs::path legacy_root() {
  return common::temp_dir() / fmt::format("{}-{}", kRootName, ::getuid());
}

fs::path default_staging_root() {
  if (auto data = common::app_data_dir()) return *data / kRootName;
  return legacy_root();
}

Result<fs::path, IoError> stage_path(const fs::path& source) {
  if (!common::is_valid_utf8(source.native())) {
    return common::err(IoError::other(
        fmt::format("path is not valid UTF-8: {}", common::decode_utf8_lossy(source.native()))));
  }
  struct stat st{};
  if (::lstat(source.c_str(), &st) != 0) return common::err(IoError::last());
  const fs::path folder = TRY(new_item_folder());
  const fs::path dest = folder / final_name(source).value_or("unnamed");
  auto copied = S_ISDIR(st.st_mode) ? copy_dir_tree(source, dest) : copy_new_file(source, dest);
  if (!copied) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    mark_staged_here(folder.filename().string(), false);
    return common::err(std::move(copied).error());
  }
  return dest;
}

Result<fs::path, IoError> stage_text(std::string_view text) {
  const fs::path folder = TRY(new_item_folder());
  const fs::path file = folder / "snippet.txt";
  auto written = [&]() -> common::Status<IoError> {
    common::Fd fd = TRY(common::open_file(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    TRY(common::write_all(fd.get(), text));
    return fd.close();
  }();
  if (!written) {
    mark_staged_here(folder.filename().string(), false);  // the sweep may remove it
    return common::err(std::move(written).error());
  }
  return file;
}

std::optional<std::string> uuid_from_staged_path(const fs::path& staged) {
  if (!staged.has_parent_path()) return std::nullopt;
  fs::path name = staged.parent_path().filename();
  if (name.empty()) return std::nullopt;
  const std::string& text = name.native();
  if (!common::is_valid_utf8(text) || !common::is_uuid(text)) return std::nullopt;
  return text;
}

Result<uint64_t, IoError> sweep_orphans(const std::unordered_set<std::string>& live) {
  const fs::path root = TRY(writable_root());
  if (!exists_following_links(root)) return uint64_t{0};
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return common::err(IoError::from(ec));
  uint64_t removed = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->symlink_status(entry_ec).type() != fs::file_type::directory || entry_ec) continue;
    const std::string name = it->path().filename().native();
    if (!common::is_valid_utf8(name) || !common::is_uuid(name) || live.count(name) != 0 ||
        staged_here(name)) {
      continue;
    }
    fs::remove_all(it->path(), entry_ec);
    if (!entry_ec) ++removed;
  }
  return removed;
}

Result<uint64_t, IoError> migrate_from_legacy_root(const fs::path& root) {
  const fs::path legacy = legacy_root();
  if (!exists_following_links(legacy)) return uint64_t{0};
  if (legacy == root) return uint64_t{0};
  // Only our own private folder is read from; never one another user made.
  TRY(ensure_root(legacy));
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return common::err(IoError::from(ec));
  fs::directory_iterator it(legacy, ec);
  if (ec) return common::err(IoError::from(ec));
  uint64_t moved = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path from = it->path();
    const std::string name = from.filename().native();
    if (!common::is_valid_utf8(name)) continue;
    const fs::path target = root / name;
    std::error_code entry_ec;
    if (fs::exists(fs::symlink_status(target, entry_ec))) {
      fs::remove_all(from, entry_ec);
      continue;
    }
    fs::rename(from, target, entry_ec);
    if (!entry_ec) {
      ++moved;
    } else if (copy_dir_tree(from, target)) {
      fs::remove_all(from, entry_ec);
      ++moved;
    }
  }
  ::rmdir(legacy.c_str());
  return moved;
}

}  // namespace augment::staging
