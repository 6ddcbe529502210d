#pragma once
// Files dropped on the dock: each path is staged on the dock's pool, the
// original removed in move mode once the stash listing its copy is on the
// disk, problems raised as notices.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/notices/announcer.h"
#include "modules/stash/manager.h"
#include "modules/stash/staged_copy.h"
#include "platform/dock_ports.h"

namespace native_dock::drop {

// The path's last component when it has one and it is valid UTF-8, else
// the whole path.
std::string file_name_of(const std::string& path);

// Where a dropped path lies against the staging root.
using stash::RootRelation;
using stash::relation_to_root;
using stash::resolved_relation_to_root;

// Removes the dropped entry itself: a directory with its contents, anything
// else (a link too) as one entry; the error text when it cannot.
std::optional<std::string> remove_source(const std::string& path);

// The originals of one move-mode drop whose copies are in the stash. Each
// is removed only after the staged copies were synced and then a stash file
// listing its item was written and synced, so a crash at any moment leaves
// every file either in place or listed with its copy. One worker at a time
// commits, taking every original queued meanwhile: a large drop writes the
// list a few times, not once a file.
class SourceRemovals {
 public:
  SourceRemovals(std::shared_ptr<notices::Announcer> announcer, std::shared_ptr<stash::StashManager> stash,
                 std::filesystem::path staging_root);

  // Queues the original; unless another worker is committing, commits until
  // nothing is queued.
  void remove_when_saved(std::string path);

 private:
  void commit(const std::vector<std::string>& paths);

  std::shared_ptr<notices::Announcer> announcer_;
  std::shared_ptr<stash::StashManager> stash_;
  std::filesystem::path staging_root_;
  std::mutex mu_;  // held only to queue or take
  std::vector<std::string> queued_;
  bool committing_ = false;
};

// One dropped path's work on a pool thread.
struct DropJob {
  std::shared_ptr<notices::Announcer> announcer;
  std::shared_ptr<platform::MainQueue> main;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<std::atomic<uint32_t>> pending_adds;
  std::filesystem::path staging_root;
  std::string path;
  // Move mode: the drop's originals, shared by its jobs; none in copy mode.
  std::shared_ptr<SourceRemovals> removals;
};

void dock_drop_in_worker(const DropJob& job);

// What a drop needs to start its jobs.
struct DropStart {
  std::shared_ptr<notices::Announcer> announcer;
  std::shared_ptr<platform::MainQueue> main;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<std::atomic<uint32_t>> pending_adds;
  std::shared_ptr<platform::Spawner> spawner;
  // Move mode: originals go once their copies are listed on the disk.
  bool move = false;
};

// Counts the paths as pending adds and stages each on the pool; true when
// any job started (the drop is accepted).
bool start_drop(std::vector<std::string> paths, const DropStart& start);

// Asks the main thread's dock to render.
void post_render(platform::MainQueue& main);

}  // namespace native_dock::drop
