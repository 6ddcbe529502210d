#pragma once
// Files dropped on the dock: each path is staged on the dock's pool, the
// original removed in move mode, problems raised as notices.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

// One dropped path's work on a pool thread.
struct DropJob {
  std::shared_ptr<platform::Host> host;
  std::shared_ptr<platform::MainQueue> main;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<std::atomic<uint32_t>> pending_adds;
  std::filesystem::path staging_root;
  std::string path;
  bool remove_source = false;
};

void dock_drop_in_worker(const DropJob& job);

// Asks the main thread's dock to render.
void post_render(platform::MainQueue& main);

}  // namespace native_dock::drop
