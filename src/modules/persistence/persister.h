#pragma once
// Debounced, versioned saving of whole records, one store file each. A
// queued record is written once 250 ms pass without a newer save of the
// same file; flush_now writes everything at once.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "modules/persistence/store.h"

namespace persistence {

inline constexpr uint32_t kSchemaVersion = 1;
inline constexpr const char* kFlusherThreadName = "pebblecove-flusher";

// One queued save: the whole envelope, frozen when queued, or the writer of
// the envelope, which writes what it reads when the save is written.
struct PendingKey {
  nlohmann::json value;
  ValueWriter write;
  std::string file;
  std::chrono::steady_clock::time_point deadline;
};

// How a load went. `unreadable` is set when the file exists but gave no
// record; such a file has been moved aside (or that was tried and logged).
template <class T>
struct Loaded {
  std::optional<T> record;
  bool unreadable = false;
};

class Persister {
 public:
  static constexpr std::chrono::milliseconds kDebounce{250};
  static constexpr std::chrono::milliseconds kBusyWake{50};
  static constexpr std::chrono::milliseconds kIdleWake{1000};

  // Starts the flusher thread, which runs while the Persister lives.
  static std::shared_ptr<Persister> create(std::shared_ptr<Store> store);

  // Queues {"data": data, "schemaVersion": 1} for `file`, replacing any
  // queued save of it and restarting its quiet period.
  common::Status<std::string> queue_save(const std::string& file, nlohmann::json data);
  // The same with the record turned into JSON by `make_data`; its JSON
  // error's text is answered and nothing is queued.
  common::Status<std::string> queue_save(const std::string& file, const std::function<nlohmann::json()>& make_data);
  // The same with the record written by `write_data` when the save is
  // written, on the thread that writes it, from what it reads then; it
  // stays the file's record (as adopt makes it). A throw fails that save.
  void queue_written(const std::string& file, ValueWriter write_data);

  // Makes what `write_data` writes the record of `file` from now on, without
  // a save: the record kept since it was read is let go.
  static common::Status<std::string> adopt(Store& store, const std::string& file, ValueWriter write_data);

  // Writes every queued save, due or not.
  void flush_now();

  // Writes the queued save of `file` at once, without its quiet period, and
  // answers whether the file on disk (written and synced) now holds every
  // save of it queued before this call. A caller that finds its save already
  // written by an earlier pass writes nothing, so callers arriving together
  // share one write.
  common::Status<std::string> write_through(const std::string& file);

  // Loads one record with `read`: an envelope of version 1 gives its data,
  // a bare record (no envelope) is read whole, another version is logged
  // and gives none.
  template <class T>
  static Loaded<T> load(Store& store, const std::string& file,
                        const std::function<common::Result<T, std::string>(const nlohmann::json&)>& read) {
    std::optional<T> out;
    bool unreadable = load_with(store, file, [&](const nlohmann::json& v) {
      auto r = read(v);
      if (!r) return false;
      out = std::move(*r);
      return true;
    });
    return {std::move(out), unreadable};
  }

  size_t pending_count() const;

  // Use create(); a Persister made directly has no flusher.
  explicit Persister(std::shared_ptr<Store> store);

 private:
  // Answers whether the file existed but gave no record.
  static bool load_with(Store& store, const std::string& file, const std::function<bool(const nlohmann::json&)>& read);
  static void spawn_flusher(std::weak_ptr<Persister> self);
  // One flusher pass; answers whether saves remain queued.
  bool flush_due();
  common::Status<std::string> write_one(PendingKey key);

  std::shared_ptr<Store> store_;
  std::chrono::milliseconds debounce_ = kDebounce;
  mutable std::mutex pending_mu_;
  std::map<std::string, PendingKey> pending_;
  std::mutex pass_mu_;  // one pass writes at a time; taken before pending_mu_
  // Under pass_mu_: the error of each file's last write, while it failed.
  std::map<std::string, std::string> failed_;
};

}  // namespace persistence
