/*
 * Takes items out of the stash, one by id or all that have outlived a time limit, and tries to put
 * each staged copy back where it came from. Both paths remove items from the list under items_mu_,
 * do the file work after the lock is released, and then signal the change. The outcome and report
 * types carry the result to callers.
 */
#include "modules/stash/release.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "modules/stash/staged_copy.h"

namespace stash {
namespace fs = std::filesystem;
using common::IoError;

ReleaseOutcome ReleaseOutcome::released(std::string name, std::string path) {
  return {Kind::Released, std::move(name), std::move(path), {}};
}
ReleaseOutcome ReleaseOutcome::removed_only(std::string name) {
  return {Kind::RemovedOnly, std::move(name), {}, {}};
}
ReleaseOutcome ReleaseOutcome::restore_failed(std::string name, std::string error) {
  return {Kind::RestoreFailed, std::move(name), {}, std::move(error)};
}
// The default member values already describe this case.
ReleaseOutcome ReleaseOutcome::not_found() { return {}; }

nlohmann::ordered_json ReleaseOutcome::to_json() const {
  nlohmann::ordered_json j;
  switch (kind) {
    case Kind::Released:
      j["kind"] = "released";
      j["name"] = name;
      j["path"] = path;
      break;
    case Kind::RemovedOnly:
      j["kind"] = "removedOnly";
      j["name"] = name;
      break;
    case Kind::RestoreFailed:
      j["kind"] = "restoreFailed";
      j["name"] = name;
      j["error"] = error;
      break;
    case Kind::NotFound:
      j["kind"] = "notFound";
      break;
  }
  return j;
}

namespace manager {

common::Result<std::optional<std::string>, IoError> try_restore_to_source(const StashItem& item) {
  // None here means the source path is missing, empty, or related to the staging root, where
  // nothing may be written back.
  const auto changeable = changeable_source(item, augment::staging::get_staging_root());
  if (!changeable || !item.staged_path) return std::optional<std::string>{};
  const fs::path source(*changeable);
  struct stat st{};
  // stat follows links, so a dangling link counts as absent here; for a folder, the mkdir below
  // then fails on it.
  if (::stat(source.c_str(), &st) == 0) return std::optional<std::string>{};
  const fs::path staged(*item.staged_path);
  if (item.kind == StashItemKind::Folder) {
    std::error_code ec;
    if (source.has_parent_path()) fs::create_directories(source.parent_path(), ec);
    // ec stays clear when the path has no parent or the parent already exists.
    if (ec) return common::err(IoError::from(ec));
    // Our own new folder: fails when anything, a link included, is there.
    if (::mkdir(source.c_str(), 0777) != 0) return common::err(IoError::last());
    TRY(augment::staging::copy_dir_tree(staged, source));
  } else {
    TRY(augment::staging::copy_new_file(staged, source));
  }
  return std::optional<std::string>(*item.path);
}

}  // namespace manager

ReleaseOutcome StashManager::release_item(std::string_view id) {
  std::optional<StashItem> item;
  {
    // The lock covers only the list, so a slow copy doesn't hold up other users of it.
    std::unique_lock lock(items_mu_);
    item = take_item(id);
  }
  if (!item) return ReleaseOutcome::not_found();
  auto restored = manager::try_restore_to_source(*item);
  // Two layers are unwrapped: the Result tells failure from success, and the optional inside tells
  // a written path from nothing to do.
  ReleaseOutcome outcome = !restored   ? ReleaseOutcome::restore_failed(item->name, restored.error().message)
                           : *restored ? ReleaseOutcome::released(item->name, **restored)
                                       : ReleaseOutcome::removed_only(item->name);
  // This moves the item away, so it must follow the outcome, which copies the name.
  archive(std::move(*item));
  emit_change();
  return outcome;
}

SweepReport StashManager::sweep_expired(uint64_t ttl_secs) {
  return sweep_expired(ttl_secs, types::current_unix_seconds());
}

SweepReport StashManager::sweep_expired(uint64_t ttl_secs, uint64_t now_unix_secs) {
  SweepReport report;
  // A limit of 0 switches expiry off.
  if (ttl_secs == 0) return report;
  auto expired_at = [&](const StashItem& i) {
    // A staging time in the future, as after a clock change, counts as age 0 instead of wrapping
    // to a huge number.
    const uint64_t age = now_unix_secs > i.staged_at ? now_unix_secs - i.staged_at : 0;
    // With a limit of 60 and staged_at 100, the item stays at 160 and expires at 161. An item with
    // staged_at 0 has no known age and is kept.
    return i.staged_at != 0 && age > ttl_secs;
  };
  List expired;
  {
    std::unique_lock lock(items_mu_);
    // With nothing expired the list is left untouched and no change is signalled.
    if (std::none_of(items_->list.begin(), items_->list.end(), expired_at)) return report;
    std::unordered_set<std::string> ids;
    for (const StashItem& i : items_->list) {
      if (expired_at(i)) {
        // Copied because the erase below destroys the list's own element, while the restore still
        // needs its paths.
        expired.push_back(i);
        ids.insert(i.id);
      }
    }
    List& list = writable_list();
    std::erase_if(list, [&](const StashItem& i) { return ids.count(i.id) != 0; });
  }
  for (const StashItem& item : expired) {
    auto restored = manager::try_restore_to_source(item);
    if (!restored) {
      ++report.restore_failed;
    } else if (*restored) {
      // An item with nothing to put back raises neither counter, so expired can exceed the sum of
      // the other two.
      ++report.restored;
    }
    delete_staged_copy(item);
  }
  report.expired = expired.size();
  emit_change();
  return report;
}

}  // namespace stash
