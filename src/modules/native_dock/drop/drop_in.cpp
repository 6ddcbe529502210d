/*
 * Adds dropped paths to the stash on pool threads and, for a move, removes the sources afterwards.
 * start_drop counts the paths as pending and gives each its own job, and dock_drop_in_worker adds
 * the path, reports a failure and lowers the count. The jobs of one move share a SourceRemovals,
 * which deletes a source only once the staging file system is synced and the stash is saved.
 */
#include "modules/native_dock/drop/drop_in.h"

#include <fmt/format.h>

#include <system_error>

#include "common/file.h"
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
  // A path ending in a slash, such as "/a/b/", has an empty filename and is shown whole.
  if (name.empty() || !common::is_valid_utf8(name)) return path;
  return name;
}

std::optional<std::string> remove_source(const std::string& path) {
  std::error_code ec;
  // Does not follow links, so a link to a folder is itself removed and the folder's contents stay.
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

namespace {

notices::Notice kept_copy_notice(const std::string& path, const std::string& reason) {
  return notices::Notice::warn(
      "Couldn't remove source",
      fmt::format("Kept a copy of \"{}\" -- couldn't remove the original ({}).", file_name_of(path), reason));
}

}  // namespace

SourceRemovals::SourceRemovals(std::shared_ptr<notices::Announcer> announcer,
                               std::shared_ptr<stash::StashManager> stash, fs::path staging_root)
    : announcer_(std::move(announcer)), stash_(std::move(stash)), staging_root_(std::move(staging_root)) {}

// The first caller becomes the one that commits, and callers arriving meanwhile only queue their
// path and return. If B and C arrive while A is being committed, one further sync and save covers
// both.
void SourceRemovals::remove_when_saved(std::string path) {
  {
    std::lock_guard lock(mu_);
    queued_.push_back(std::move(path));
    if (committing_) return;
    committing_ = true;
  }
  for (;;) {
    std::vector<std::string> paths;
    {
      std::lock_guard lock(mu_);
      // Taken out under the lock but committed outside it, so other workers can queue during the
      // slow disk work.
      paths.swap(queued_);
      if (paths.empty()) {
        // Cleared under the same lock as the empty check. Otherwise a path queued between the two
        // would find committing_ still set and be left with nobody to commit it.
        committing_ = false;
        return;
      }
    }
    commit(paths);
  }
}

void SourceRemovals::commit(const std::vector<std::string>& paths) {
  // The copies first: the list must never name a copy the disk has not kept.
  std::string failure;
  if (auto synced = common::sync_file_system(staging_root_); !synced) {
    failure = "the staged copies could not be synced: " + synced.error().message;
  } else if (auto saved = stash_->persist_now(); !saved) {
    failure = "the stash could not be saved: " + saved.error();
  }
  // A failed sync or save applies to the whole batch: each source stays and gets its own notice. A
  // failed removal affects only its own path.
  for (const std::string& path : paths) {
    if (!failure.empty()) {
      announcer_->notice(kept_copy_notice(path, failure));
    } else if (auto err = remove_source(path)) {
      announcer_->notice(kept_copy_notice(path, *err));
    }
  }
}

void post_render(platform::MainQueue& main) {
  main.post([] { with_dock_state([](MainDockState& dock) { dock.render(); }); });
}

void dock_drop_in_worker(const DropJob& job) {
  const std::string name = file_name_of(job.path);
  RootRelation where = resolved_relation_to_root(job.path, job.staging_root);
  if (where == RootRelation::HoldsRoot) {
    job.announcer->notice(notices::Notice::warn(
        "Couldn't stash that file", fmt::format("\"{}\" holds PebbleCove's staging folder.", name)));
  } else if (!job.stash->add_from_path(job.path)) {
    job.announcer->notice(notices::Notice::warn(
        "Couldn't stash that file",
        fmt::format("PebbleCove couldn't read \"{}\". Permission denied or the file is gone.", name)));
  } else if (job.removals && where == RootRelation::Outside) {
    // Only a source outside the staging root is queued for removal. One inside it is added but
    // left in place, even in a move.
    job.removals->remove_when_saved(job.path);
  }
  job.announcer->stash_changed();
  // Reached on failure as well, so each job gives back its one count. It comes before the render
  // is posted, so that render finds the lowered number.
  job.pending_adds->fetch_sub(1);
  post_render(*job.main);
}

bool start_drop(std::vector<std::string> paths, const DropStart& d) {
  if (paths.empty()) return false;
  // The full number is added before a job can start. Counting up one by one would let a quick
  // worker subtract too early and wrap the unsigned counter.
  d.pending_adds->fetch_add(static_cast<uint32_t>(paths.size()));
  std::filesystem::path root = augment::staging::get_staging_root();
  // Null for a copy, which is how the workers know to leave the sources alone.
  auto removals = d.move ? std::make_shared<SourceRemovals>(d.announcer, d.stash, root) : nullptr;
  size_t started = 0;
  for (auto& path : paths) {
    DropJob job{d.announcer, d.main, d.stash, d.pending_adds, root, std::move(path), removals};
    if (!d.spawner || !d.spawner->pool([job = std::move(job)] { dock_drop_in_worker(job); })) {
      // A refused job has no worker to lower the count, so it is done here: with 3 paths and one
      // refusal, 2 stay pending.
      d.pending_adds->fetch_sub(1);
      continue;
    }
    ++started;
  }
  return started > 0;
}

}  // namespace drop

}  // namespace native_dock
