/*
 * Queues records per file, wraps each in a versioned envelope and writes it through the Store once
 * its quiet period is over. A background thread polls for due saves, while flush_now() and
 * write_through() write on the calling thread. All three take pass_mu_ for the whole pass and
 * pending_mu_ only while moving entries out of the queue, so queueing never waits for the disk.
 * Loading goes the other way: it unwraps the envelope, and a file that yields no record is moved
 * aside.
 */
#include "modules/persistence/persister.h"

#include <thread>
#include <vector>

#include "common/log.h"
#include "common/thread.h"

namespace persistence {
namespace {

constexpr const char* kTarget = "pebblecove_lib::modules::persistence";

nlohmann::json envelope(nlohmann::json data) {
  nlohmann::json v = nlohmann::json::object();
  v["data"] = std::move(data);
  v["schemaVersion"] = kSchemaVersion;
  return v;
}

// The envelope of envelope(), written around the record `data` writes.
ValueWriter envelope_writer(ValueWriter data) {
  // `at` is the indentation of the line the object starts on. StoreFile::save() passes 2, so the
  // members are indented by 4 and the closing brace by 2. The keys come in sorted order, as the
  // JSON library would put those of envelope().
  return [data = std::move(data)](std::string& out, unsigned at) {
    out += "{\n";
    out.append(at + 2, ' ');
    out += "\"data\": ";
    data(out, at + 2);
    out += ",\n";
    out.append(at + 2, ' ');
    out += "\"schemaVersion\": ";
    out += std::to_string(kSchemaVersion);
    out += '\n';
    out.append(at, ' ');
    out += '}';
  };
}

// {"schemaVersion": <u32>, "data": <any>}; other keys are ignored.
std::optional<std::pair<uint64_t, const nlohmann::json*>> as_envelope(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto version = payload.find("schemaVersion");
  auto data = payload.find("data");
  if (version == payload.end() || data == payload.end()) return std::nullopt;
  // A version of -1 or 4294967296 does not make an envelope, so such an object is read as a bare
  // record instead of being refused as another version.
  if (!version->is_number_integer() || (!version->is_number_unsigned() && version->get<int64_t>() < 0))
    return std::nullopt;
  uint64_t v = version->get<uint64_t>();
  if (v > UINT32_MAX) return std::nullopt;
  return std::make_pair(v, &*data);
}

// Reads the payload; answers whether a record came out of it.
bool read_payload(const std::string& file, const nlohmann::json& payload,
                  const std::function<bool(const nlohmann::json&)>& read) {
  auto env = as_envelope(payload);
  if (!env) return read(payload);
  if (env->first != kSchemaVersion) {
    common::log::warn(kTarget, "persistence: {} schemaVersion={} (current={}); using defaults", file, env->first,
                         kSchemaVersion);
    // To load_with() this counts as no record, so the file is moved aside before a later save
    // could overwrite it.
    return false;
  }
  return read(*env->second);
}

}  // namespace

Persister::Persister(std::shared_ptr<Store> store) : store_(std::move(store)) {}

std::shared_ptr<Persister> Persister::create(std::shared_ptr<Store> store) {
  auto p = std::make_shared<Persister>(std::move(store));
  spawn_flusher(p);
  return p;
}

common::Status<std::string> Persister::queue_save(const std::string& file, nlohmann::json data) {
  nlohmann::json value = envelope(std::move(data));
  std::lock_guard lock(pending_mu_);
  // Each save restarts the wait: saves at 0 ms and 200 ms lead to one write, due at 450 ms, with
  // the later data.
  auto deadline = std::chrono::steady_clock::now() + debounce_;
  pending_.insert_or_assign(file, PendingKey{std::move(value), nullptr, file, deadline});
  return common::Unit{};
}

common::Status<std::string> Persister::queue_save(const std::string& file,
                                                  const std::function<nlohmann::json()>& make_data) {
  nlohmann::json data;
  try {
    // Runs before pending_mu_ is taken, so building a large record holds up no one. Only JSON
    // exceptions become an error; others pass to the caller.
    data = make_data();
  } catch (const nlohmann::json::exception& e) {
    return common::err(std::string(e.what()));
  }
  return queue_save(file, std::move(data));
}

void Persister::queue_written(const std::string& file, ValueWriter write_data) {
  ValueWriter write = envelope_writer(std::move(write_data));
  std::lock_guard lock(pending_mu_);
  auto deadline = std::chrono::steady_clock::now() + debounce_;
  // The null JSON is a placeholder: write_one() goes by whether a writer is set.
  pending_.insert_or_assign(file, PendingKey{nlohmann::json(), std::move(write), file, deadline});
}

common::Status<std::string> Persister::adopt(Store& store, const std::string& file, ValueWriter write_data) {
  auto opened = store.open(file);
  if (!opened) return common::err(opened.error());
  (*opened)->set_written("payload", envelope_writer(std::move(write_data)));
  return common::Unit{};
}

size_t Persister::pending_count() const {
  std::lock_guard lock(pending_mu_);
  return pending_.size();
}

void Persister::spawn_flusher(std::weak_ptr<Persister> self) {
  common::spawn_thread(kFlusherThreadName, [self = std::move(self)] {
    for (;;) {
      std::chrono::milliseconds wake = kIdleWake;
      {
        // The strong reference lasts for one pass and is dropped before the sleep. Held longer, it
        // would keep the Persister alive and the thread would never end.
        auto p = self.lock();
        if (!p) return;
        // Polls every 50 ms while saves are queued, else once a second, so a save queued during an
        // idle sleep can wait up to about a second for its first pass.
        if (p->flush_due()) wake = kBusyWake;
      }
      std::this_thread::sleep_for(wake);
    }
  });
}

bool Persister::flush_due() {
  std::lock_guard pass(pass_mu_);
  std::vector<PendingKey> due;
  bool remaining = false;
  {
    std::lock_guard lock(pending_mu_);
    auto now = std::chrono::steady_clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.deadline <= now) {
        due.push_back(std::move(it->second));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    remaining = !pending_.empty();
  }
  // The result can be dropped because write_one() logs a failure and keeps it in failed_ for
  // write_through().
  for (PendingKey& key : due) (void)write_one(std::move(key));
  return remaining;
}

void Persister::flush_now() {
  std::lock_guard pass(pass_mu_);
  std::map<std::string, PendingKey> all;
  {
    std::lock_guard lock(pending_mu_);
    all.swap(pending_);
  }
  for (auto& [file, key] : all) (void)write_one(std::move(key));
}

common::Status<std::string> Persister::write_through(const std::string& file) {
  // Waits for any running pass. A save that pass had already taken from the queue is therefore
  // finished, and failed_ tells how it went.
  std::lock_guard pass(pass_mu_);
  std::optional<PendingKey> key;
  {
    std::lock_guard lock(pending_mu_);
    if (auto it = pending_.find(file); it != pending_.end()) {
      key = std::move(it->second);
      pending_.erase(it);
    }
  }
  if (key) return write_one(std::move(*key));
  // Nothing queued: an earlier pass wrote it, or failed to.
  if (auto it = failed_.find(file); it != failed_.end()) return common::err(it->second);
  return common::Unit{};
}

// Needs pass_mu_ held, which guards failed_. A failed save is not queued again; its error stays
// until a later write of the same file succeeds.
common::Status<std::string> Persister::write_one(PendingKey key) {
  auto opened = store_->open(key.file);
  if (!opened) {
    common::log::error(kTarget, "persistence: failed to open {}: {}", key.file, opened.error());
    failed_[key.file] = opened.error();
    return common::err(opened.error());
  }
  if (key.write) {
    (*opened)->set_written("payload", std::move(key.write));
  } else {
    (*opened)->set("payload", std::move(key.value));
  }
  if (auto saved = (*opened)->save(); !saved) {
    common::log::error(kTarget, "persistence: failed to save {}: {}", key.file, saved.error());
    failed_[key.file] = saved.error();
    return saved;
  }
  failed_.erase(key.file);
  return common::Unit{};
}

bool Persister::load_with(Store& store, const std::string& file,
                          const std::function<bool(const nlohmann::json&)>& read) {
  auto opened = store.open(file);
  // A store that cannot be opened looks like a missing file to the caller: no record, and not
  // unreadable.
  if (!opened) return false;
  StoreFile& f = **opened;
  if (f.first_state() == FileState::Missing) return false;
  if (f.first_state() == FileState::Read) {
    // The file's lock is held while `read` runs, so `read` must not use the same StoreFile.
    if (f.read("payload", [&](const nlohmann::json& payload) { return read_payload(file, payload, read); }))
      return false;
  }
  // The file is there but gave no record: keep it out of the way of the
  // next save.
  auto moved = f.move_aside(std::chrono::system_clock::now());
  if (moved) {
    common::log::warn(kTarget, "persistence: {} could not be read; moved aside as {}", file, *moved);
  } else {
    common::log::error(kTarget, "persistence: {} could not be read and could not be moved aside: {}", file,
                          moved.error().message);
  }
  return true;
}

}  // namespace persistence
