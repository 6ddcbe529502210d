#include "modules/persistence/store.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <fmt/format.h>

#include "common/file.h"
#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/private_dir.h"
#include "common/uuid.h"

namespace persistence {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kFileMode = 0600;
// A file text from which on the memory it took is given back after a save.
constexpr size_t kLargeText = size_t{1} << 20;

// The bytes of a regular file of at most kMaxFileBytes. A FIFO, a device
// (also through a link) or a larger file is never read: the type is checked
// before the open, which cannot block (O_NONBLOCK), and again on the open file.
std::optional<std::string> read_regular(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  const bool linked = S_ISLNK(st.st_mode);
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Files of earlier versions were readable by everyone; a linked file is
  // the user's own choice and keeps its mode.
  if (!linked && (st.st_mode & 077) != 0) ::fchmod(fd->get(), kFileMode);
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return std::nullopt;
  auto text = common::read_all(fd->get(), kMaxFileBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Reads the top-level keys; anything but a JSON object gives none.
std::pair<nlohmann::json, FileState> read_keys(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return {nlohmann::json::object(), FileState::Missing};
  auto text = read_regular(path);
  if (!text) return {nlohmann::json::object(), FileState::Unreadable};
  auto value = common::parse_json(*text);
  if (!value || !value->is_object()) return {nlohmann::json::object(), FileState::Unreadable};
  return {std::move(*value), FileState::Read};
}

std::string utc_stamp(std::chrono::system_clock::time_point at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// ".<name>.tmp-<uuid>": the atomic writer's temporary of `name`.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  const std::string prefix = "." + std::string(name) + ".tmp-";
  return entry.size() > prefix.size() && entry.substr(0, prefix.size()) == prefix &&
         common::is_uuid(entry.substr(prefix.size()));
}

// Removes what a save killed between creating and renaming its temporary
// left; only regular files of that exact name.
void remove_left_temporaries(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_temporary_of(it->path().filename().native(), name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

}  // namespace

common::Result<std::string, std::string> render(const nlohmann::json& value) {
  try {
    return common::json_text(value, 2);
  } catch (const nlohmann::json::exception& e) {
    return common::err(std::string(e.what()));
  }
}

StoreFile::StoreFile(fs::path path, nlohmann::json keys, FileState state)
    : path_(std::move(path)), state_(state), keys_(std::move(keys)) {}

std::optional<nlohmann::json> StoreFile::written_value(const ValueWriter& write) {
  std::string text;
  try {
    write(text, 0);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  auto value = common::parse_json(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<nlohmann::json> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(mu_);
  if (auto w = written_.find(key); w != written_.end()) return written_value(w->second);
  auto it = keys_.find(key);
  if (it == keys_.end()) return std::nullopt;
  return *it;
}

bool StoreFile::read(const std::string& key, const std::function<bool(const nlohmann::json&)>& fn) const {
  std::lock_guard lock(mu_);
  if (auto w = written_.find(key); w != written_.end()) {
    auto value = written_value(w->second);
    return value && fn(*value);
  }
  auto it = keys_.find(key);
  return it != keys_.end() && fn(*it);
}

void StoreFile::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mu_);
  written_.erase(key);
  keys_[key] = std::move(value);
}

void StoreFile::set_written(const std::string& key, ValueWriter write) {
  std::lock_guard lock(mu_);
  keys_.erase(key);
  written_[key] = std::move(write);
}

common::Status<std::string> StoreFile::save() {
  std::string bytes;
  {
    // Rendered from the kept keys and the writers themselves, not from
    // copies; keys sorted across both, as render() sorts them.
    std::lock_guard lock(mu_);
    if (written_.empty()) {
      bytes = TRY(render(keys_));
    } else {
      try {
        auto kept = keys_.cbegin();
        auto written = written_.cbegin();
        bytes = "{\n";
        bool first = true;
        while (kept != keys_.cend() || written != written_.cend()) {
          if (!first) bytes += ",\n";
          first = false;
          bytes += "  ";
          const bool from_kept = written == written_.cend() || (kept != keys_.cend() && kept.key() < written->first);
          bytes += common::json_text(nlohmann::json(from_kept ? kept.key() : written->first));
          bytes += ": ";
          if (from_kept) {
            common::append_json_text(bytes, *kept, 2, 2);
            ++kept;
          } else {
            written->second(bytes, 2);
            ++written;
          }
        }
        bytes += "\n}";
      } catch (const std::exception& e) {
        return common::err(std::string(e.what()));
      }
    }
  }
  if (auto dir = common::ensure_private_dir(path_.parent_path()); !dir) return common::err(dir.error().message);
  auto written = common::write_atomically(path_, bytes, kFileMode);
  const bool large = bytes.size() >= kLargeText;
  std::string().swap(bytes);
  // The text of a large file, and what rendering it left free, go back to
  // the system; the thread's heap would keep them otherwise.
  if (large) ::malloc_trim(0);
  if (!written) return common::err(written.error().message);
  return common::Unit{};
}

common::Result<std::string, common::IoError> StoreFile::move_aside(std::chrono::system_clock::time_point at) {
  std::string base = path_.filename().string() + ".unreadable-" + utc_stamp(at);
  std::string name = base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(path_.parent_path() / name, ec)); ++n)
    name = fmt::format("{}-{}", base, n);
  if (::rename(path_.c_str(), (path_.parent_path() / name).c_str()) != 0) return common::err(common::IoError::last());
  std::lock_guard lock(mu_);
  keys_ = nlohmann::json::object();
  written_.clear();
  return name;
}

Store::Store(std::optional<fs::path> folder) : folder_(std::move(folder)) {}

common::Result<std::shared_ptr<StoreFile>, std::string> Store::open(const std::string& name) {
  if (!folder_) return common::err(std::string("the application data folder could not be determined"));
  std::lock_guard lock(mu_);
  auto it = open_.find(name);
  if (it != open_.end()) return it->second;
  fs::path path = *folder_ / name;
  remove_left_temporaries(*folder_, name);
  auto [keys, state] = read_keys(path);
  auto file = std::make_shared<StoreFile>(path, std::move(keys), state);
  open_.emplace(name, file);
  return file;
}

}  // namespace persistence
