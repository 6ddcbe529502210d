// The view's effects: what the rows of the dock menu and the item menu do,
// at once on the main thread (the longer jobs are only started here, they
// run in jobs/), the drag-out and the drop-in.

#include <string_view>

#include "modules/augment/staging/staging.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/drag/drag_out.h"
#include "modules/native_dock/drop/drop_in.h"
#include "modules/native_dock/menu/menu.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/view/dock_view.h"
#include "modules/notices/events.h"
#include "modules/stash/staged_copy.h"

namespace native_dock {

namespace {

using notices::Notice;
using preferences::ContextMenuActionId;

// The staged copy wins over the original path, so open, reveal, share, email and copy path act on
// the copy when there is one. An item with neither gives none, and those actions test for that
// before they use it.
std::optional<std::string> item_file(const stash::StashItem& item) {
  return item.staged_path ? item.staged_path : item.path;
}

// Gets a quick preset's name back from its menu label. The prefix is dropped as often as it
// repeats at the front, and a label without it is only trimmed; substr clips at the end, so a
// label shorter than the prefix is no error.
std::string preset_name(std::string_view label) {
  std::string_view prefix = menu::kConvertAs;
  while (label.substr(0, prefix.size()) == prefix) label.remove_prefix(prefix.size());
  return std::string(menu::trim_space(label));
}

}  // namespace

void DockView::emit_stash_changed() { shared_->announcer->stash_changed(); }

void DockView::notify(const notices::Notice& notice) { shared_->announcer->notice(notice); }

// The change is announced whatever release_item gave back, so an id that has already gone still
// leads to a refresh.
void DockView::release(const std::string& id) {
  notices::announce_release(*shared_->announcer, shared_->stash->release_item(id));
  emit_stash_changed();
}

// What a row means depends on whether the stash is empty now. With items, rows 0, 1 and 2 are
// settings, clear and hide; without, clear drops out and row 1 is hide. Row 2 of an empty stash
// does nothing.
void DockView::run_dock_menu_row(size_t row) {
  bool empty = shared_->stash->is_empty();
  if (row == 0) {
    ports_.host->open_settings();
  } else if (row == 1 && !empty) {
    shared_->stash->clear();
    emit_stash_changed();
  } else if ((row == 1 && empty) || (row == 2 && !empty)) {
    with_dock_state([](MainDockState& dock) { dock.hide(); });
  }
}

// Works in two stages: the first switch finishes the kinds that are no plain action and returns,
// so only Kind::Action reaches the second switch, where d.action counts.
void DockView::run_item_dispatch(const std::string& label, const stash::StashItem& item, size_t tile) {
  using Kind = menu::MenuDispatch::Kind;
  menu::MenuDispatch d = menu::dispatch_label(label);
  platform::Host& host = *ports_.host;
  auto file = item_file(item);
  switch (d.kind) {
    case Kind::None: return;
    case Kind::More: {
      // The menu stays open on the same tile and grows. The hovered row is dropped because it was
      // an index into the rows shown before.
      std::lock_guard lock(state_mu_);
      state_.menu = OpenMenu::item(tile);
      state_.menu_expanded = true;
      state_.menu_hover.reset();
      return;
    }
    case Kind::ConvertChooser:
      {
        // The ids go as an array even for a single item. Resize below sends the same event and
        // differs only by its intent field.
        nlohmann::ordered_json payload;
        payload["itemIds"] = nlohmann::ordered_json::array({item.id});
        host.emit(notices::kDockOpenConvert, std::move(payload));
      }
      return;
    case Kind::ConvertPreset: {
      std::string name = preset_name(label);
      auto prefs = shared_->preferences();
      // The label is looked up in the presets as the preferences have them now. With two equal
      // labels the first wins, and a preset that is no longer there ends in no job.
      for (const auto& preset : prefs->conversion.quick_presets) {
        if (preset.label == name) {
          run_job(item, item_jobs::Job::convert(preset.kind));
          return;
        }
      }
      return;
    }
    case Kind::Action: break;
  }
  switch (d.action) {
    case ContextMenuActionId::Open:
      if (file) host.open_file(*file);
      return;
    case ContextMenuActionId::Resize: {
      nlohmann::ordered_json payload;
      payload["intent"] = "resize";
      payload["itemIds"] = nlohmann::ordered_json::array({item.id});
      host.emit(notices::kDockOpenConvert, std::move(payload));
      return;
    }
    case ContextMenuActionId::RemoveMetadata: run_job(item, item_jobs::Job::strip_metadata()); return;
    case ContextMenuActionId::Compress: run_job(item, item_jobs::Job::compress()); return;
    case ContextMenuActionId::Extract: run_job(item, item_jobs::Job::extract()); return;
    case ContextMenuActionId::Duplicate: run_duplicate(item); return;
    case ContextMenuActionId::Release: release(item.id); return;
    case ContextMenuActionId::DeleteFile: {
      // A source inside the staging root is another item's copy: only the
      // item goes.
      auto source = stash::changeable_source(item, augment::staging::get_staging_root());
      // The second argument tells the prompt whether a file goes along with the item. A refusal
      // returns before either is touched.
      if (!host.confirm_delete(item.name, source.has_value())) return;
      if (source) host.trash(*source);
      shared_->stash->remove_item(item.id);
      emit_stash_changed();
      return;
    }
    case ContextMenuActionId::RevealInFolder:
      if (!file) return;
      // The host answers with an error text, or none on success; share and email below follow the
      // same pattern.
      if (auto err = host.reveal(*file)) notify(Notice::warn("Reveal failed", *err));
      return;
    case ContextMenuActionId::CopyPath:
      if (!file) {
        notify(Notice::warn("Nothing to copy", "This item has no file path."));
      } else if (auto err = host.copy_text(*file)) {
        notify(Notice::warn("Couldn't copy path", *err));
      } else {
        notify(Notice::info("Path copied", *file));
      }
      return;
    case ContextMenuActionId::Share:
      if (!file) return;
      if (auto err = host.share(*file)) notify(Notice::warn("Share failed", *err));
      return;
    case ContextMenuActionId::Email:
      if (!file) return;
      if (auto err = host.email(*file, item.name)) notify(Notice::warn("Email failed", *err));
      return;
    case ContextMenuActionId::MoveLeft:
    case ContextMenuActionId::MoveRight:
      shared_->stash->reorder_item(item.id, d.action == ContextMenuActionId::MoveLeft ? -1 : 1);
      emit_stash_changed();
      return;
    // Nothing to do here: conversions arrive as the ConvertChooser and ConvertPreset kinds handled
    // above.
    case ContextMenuActionId::Convert:
    case ContextMenuActionId::Unknown: return;
  }
}

void DockView::run_job(const stash::StashItem& item, const item_jobs::Job& job) {
  jobs::start_item_job(*shared_->jobs, *shared_->announcer, job, item);
}

// pending_adds is the same counter the drawing code reads for its pending slots and for keeping
// the tick alive, so the job has to work on the shared one.
void DockView::run_duplicate(const stash::StashItem& item) {
  jobs::start_duplicate(shared_->announcer, ports_.main, shared_->stash, shared_->pending_adds, ports_.spawner.get(),
                        item);
}

// The ids are stored before the drag begins, because drag_ended takes them from the state to know
// what left. The lock is released before begin_drag, since a panel signal arriving from inside
// that call would need it.
void DockView::start_drag(size_t tile) {
  auto dragged = drag::dragged_for(*shared_->stash->items(), tile);
  if (dragged.files.empty()) return;
  {
    std::lock_guard lock(state_mu_);
    state_.drag_ids = dragged.ids;
  }
  // The panel refused the drag: without this the stored ids would be taken for dragged items at
  // the next drag end.
  if (!ports_.panel->begin_drag(dragged.files)) {
    std::lock_guard lock(state_mu_);
    state_.drag_ids.clear();
  }
}

void DockView::on_drag_end(bool none) { drag_ended(none); }

void DockView::drag_ended(bool none) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(state_mu_);
    ids = std::move(state_.drag_ids);
    // A moved-from vector may hold anything, so it is cleared explicitly. A second end signal then
    // finds no ids and only resyncs the pointer.
    state_.drag_ids.clear();
  }
  if (none || ids.empty()) {
    resync_pointer();
    return;
  }
  // The items leave the stash before the dock is measured again, so the new frame is sized for the
  // shorter list. The freed files are handed on last, for deletion after the grace.
  auto freed = drag::take_dragged(*shared_->stash, ids);
  emit_stash_changed();
  resync_and_redraw();
  // The drop's crossings went to the target: where the pointer is now
  // decides whether the dock was left.
  resync_pointer();
  drag::delete_after_grace(*ports_.scheduler, ports_.spawner, std::move(freed));
}

bool DockView::on_drop(std::vector<std::string> paths) {
  // The mode is read at the moment of the drop, so a change of the preference applies from the
  // next drop on.
  bool move = shared_->preferences()->drop_zone.drag_in_mode == preferences::DragInMode::Move;
  return drop::start_drop(std::move(paths),
                          {shared_->announcer, ports_.main, shared_->stash, shared_->pending_adds, ports_.spawner, move});
}

}  // namespace native_dock
