#include "modules/native_dock/drop/drop_in.h"

#include <fmt/format.h>

#include <system_error>

#include "common/sys_error.h"
#include "common/utf8.h"
#include "modules/augment/staging/staging.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/view/dock_view.h"

namespace native_dock {

namespace drop {

namespace fs = std::filesystem;

std::string file_name_of(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (name.empty() || !common::is_valid_utf8(name)) return path;
  return name;
}

std::optional<std::string> remove_source(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return common::IoError::from(ec).message;
  if (fs::is_directory(st)) {
    fs::remove_all(path, ec);
  } else {
    fs::remove(path, ec);
  }
  if (ec) return common::IoError::from(ec).message;
  return std::nullopt;
}

void post_render(platform::MainQueue& main) {
  main.post([] { with_dock_state([](MainDockState& dock) { dock.render(); }); });
}

void dock_drop_in_worker(const DropJob& job) {
  const std::string name = file_name_of(job.path);
  RootRelation where = resolved_relation_to_root(job.path, job.staging_root);
  if (where == RootRelation::HoldsRoot) {
    job.host->notify(platform::DockNotice::warn(
        "Couldn't stash that file", fmt::format("\"{}\" holds PebbleCove's staging folder.", name)));
  } else if (!job.stash->add_from_path(job.path)) {
    job.host->notify(platform::DockNotice::warn(
        "Couldn't stash that file",
        fmt::format("PebbleCove couldn't read \"{}\". Permission denied or the file is gone.", name)));
  } else if (job.remove_source && where == RootRelation::Outside) {
    if (auto err = remove_source(job.path)) {
      job.host->notify(platform::DockNotice::warn(
          "Couldn't remove source", fmt::format("Kept a copy of \"{}\" -- couldn't remove the original ({}).", name, *err)));
    }
  }
  emit_stash_changed(*job.host, *job.stash);
  job.pending_adds->fetch_sub(1);
  post_render(*job.main);
}

}  // namespace drop

bool DockView::perform_drop(std::vector<std::string> paths) {
  if (paths.empty()) return false;
  shared->pending_adds->fetch_add(static_cast<uint32_t>(paths.size()));
  bool move = shared->preferences()->drop_zone.drag_in_mode == preferences::DragInMode::Move;
  std::filesystem::path root = augment::staging::get_staging_root();
  size_t started = 0;
  for (auto& path : paths) {
    drop::DropJob job{ports.host, ports.main, shared->stash, shared->pending_adds, root, std::move(path), move};
    if (!ports.spawner || !ports.spawner->pool([job = std::move(job)] { drop::dock_drop_in_worker(job); })) {
      shared->pending_adds->fetch_sub(1);
      continue;
    }
    ++started;
  }
  return started > 0;
}

}  // namespace native_dock
