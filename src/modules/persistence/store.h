#pragma once
// The key-value store files of the application data folder: each file is
// one JSON object of top-level keys, read once on its first open in the
// process and rewritten whole, atomically, on every save.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/sys_error.h"

namespace persistence {

// The largest store file read. A thumbnail's data URL is at most about
// 200 KB (a 256 x 256 picture of noise; a photo's is about 165 KB) and a
// text preview at most 9 KB, so 10,000 items of the largest kind fit in
// 2 GB; anything larger is not ours and is moved aside unread.
inline constexpr uint64_t kMaxFileBytes = uint64_t{2560} << 20;

// How the first open of a file in this process found it.
enum class FileState { Missing, Read, Unreadable };

// Appends one top-level key's value as the file holds it: pretty, two-space
// steps, its first line where the text ends and the others from `at`
// spaces in. Throws to fail the save (the JSON library's errors for
// invalid UTF-8).
using ValueWriter = std::function<void(std::string& out, unsigned at)>;

class StoreFile {
 public:
  StoreFile(std::filesystem::path path, nlohmann::json keys, FileState state);

  std::optional<nlohmann::json> get(const std::string& key) const;
  // Calls `fn` with the kept value of `key`, without copying it, and
  // answers what it answers; false when the key is not kept. The file is
  // locked meanwhile: `fn` must not use it.
  bool read(const std::string& key, const std::function<bool(const nlohmann::json&)>& fn) const;
  void set(const std::string& key, nlohmann::json value);
  // Keeps `write` as the value of `key`: each save renders the key from
  // what `write` reads then, without a key tree, and get and read parse
  // what it writes. The value kept before is let go.
  void set_written(const std::string& key, ValueWriter write);

  // Writes every kept key: two-space indent, keys sorted, no final newline;
  // through a temporary file in the same folder, synced, then renamed. The
  // folder is 0700 and the file 0600: they hold what the user stashed.
  // The error text is the failure's display text.
  common::Status<std::string> save();

  FileState first_state() const { return state_; }
  const std::filesystem::path& path() const { return path_; }

  // Moves the file on disk to "<name>.unreadable-<UTC date_time>" and forgets
  // its keys; answers the new file name.
  common::Result<std::string, common::IoError> move_aside(std::chrono::system_clock::time_point at);

 private:
  std::filesystem::path path_;
  FileState state_;
  // Under mu_: what a written key's writer writes, parsed.
  static std::optional<nlohmann::json> written_value(const ValueWriter& write);

  mutable std::mutex mu_;
  nlohmann::json keys_;  // always an object; no key of written_
  std::map<std::string, ValueWriter> written_;
};

// The open files of one folder. Without a folder (the application data
// folder could not be determined) every open fails.
class Store {
 public:
  explicit Store(std::optional<std::filesystem::path> folder);

  // The first open removes the file's temporaries that a killed save left
  // behind and reads the file: only a regular file (a link to one is
  // followed) of at most kMaxFileBytes, made 0600 unless linked; anything
  // else counts as unreadable. Later opens answer the same file.
  common::Result<std::shared_ptr<StoreFile>, std::string> open(const std::string& name);

  const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  std::optional<std::filesystem::path> folder_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<StoreFile>> open_;
};

// The file's bytes as they are written: pretty-printed with two spaces, no
// final newline. Throws nothing; a value that cannot be written (invalid
// UTF-8) gives the JSON error's text.
common::Result<std::string, std::string> render(const nlohmann::json& value);

}  // namespace persistence
