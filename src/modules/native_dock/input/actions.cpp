// What the rows of the dock menu and the item menu do, at once on the main
// thread; the longer jobs are only started here (jobs/).

#include <string_view>

#include "modules/augment/staging/staging.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/menu/menu.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/view/dock_view.h"
#include "modules/stash/staged_copy.h"

namespace native_dock {

namespace {

using notices::Notice;
using preferences::ContextMenuActionId;

// The staged copy wins over the item's path; the result is empty only when the item has neither.
std::optional<std::string> item_file(const stash::StashItem& item) {
  return item.staged_path ? item.staged_path : item.path;
}

std::string preset_name(std::string_view label) {
  // The prefix is removed as often as it is repeated. substr cuts its length to what is left, so a
  // label shorter than the prefix simply doesn't match.
  std::string_view prefix = menu::kConvertAs;
  while (label.substr(0, prefix.size()) == prefix) label.remove_prefix(prefix.size());
  return std::string(menu::trim_space(label));
}

}  // namespace

void DockView::emit_stash_changed() { shared->announcer->stash_changed(); }

void DockView::notify(const notices::Notice& notice) { shared->announcer->notice(notice); }

// The result of the release is announced first, then the changed list.
void DockView::release(const std::string& id) {
  notices::announce_release(*shared->announcer, shared->stash->release_item(id));
  emit_stash_changed();
}

void DockView::run_dock_menu_row(size_t row) {
  // The rows shift with the stash: settings, clear, hide when it has items, but settings, hide
  // when it is empty. Row 1 therefore means clear or hide depending on this test, and the menu's
  // rows have to keep the same order. Other rows do nothing.
  bool empty = shared->stash->is_empty();
  if (row == 0) {
    ports.host->open_settings();
  } else if (row == 1 && !empty) {
    shared->stash->clear();
    emit_stash_changed();
  } else if ((row == 1 && empty) || (row == 2 && !empty)) {
    with_dock_state([](MainDockState& dock) { dock.hide(); });
  }
}

// Works in two steps: the label is turned into a dispatch, whose special kinds are finished in the
// first switch, and only Kind::Action goes on to the second, which acts on d.action.
void DockView::run_item_dispatch(const std::string& label, const stash::StashItem& item, size_t tile) {
  using Kind = menu::MenuDispatch::Kind;
  menu::MenuDispatch d = menu::dispatch_label(label);
  platform::Host& host = *ports.host;
  auto file = item_file(item);
  switch (d.kind) {
    case Kind::None: return;
    case Kind::More: {
      // The menu state changes under state_mu, held until the return. The menu stays on the same
      // tile but expanded, and the hovered row is cleared because it was chosen among the earlier
      // rows.
      std::lock_guard lock(state_mu);
      state.menu = OpenMenu::item(tile);
      state.menu_expanded = true;
      state.menu_hover.reset();
      return;
    }
    case Kind::ConvertChooser:
      {
        nlohmann::ordered_json payload;
        // The event takes a list of ids, so a single item is sent as an array of one. Resize sends
        // the same event with an added intent.
        payload["itemIds"] = nlohmann::ordered_json::array({item.id});
        host.emit("dock-open-convert", std::move(payload));
      }
      return;
    case Kind::ConvertPreset: {
      std::string name = preset_name(label);
      auto prefs = shared->preferences();
      // Presets are found by the label shown in the menu, and the first exact match runs. If no
      // preset has that name now, the click does nothing.
      for (const auto& preset : prefs->conversion.quick_presets) {
        if (preset.label == name) {
          run_convert_preset(item, preset.kind);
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
      host.emit("dock-open-convert", std::move(payload));
      return;
    }
    case ContextMenuActionId::RemoveMetadata: run_strip_metadata(item); return;
    case ContextMenuActionId::Compress: run_compress(item); return;
    case ContextMenuActionId::Extract: run_extract(item); return;
    case ContextMenuActionId::Duplicate: run_duplicate(item); return;
    case ContextMenuActionId::Release: release(item.id); return;
    case ContextMenuActionId::DeleteFile: {
      // A source inside the staging root is another item's copy: only the
      // item goes.
      auto source = stash::changeable_source(item, augment::staging::get_staging_root());
      // Asked before anything is touched, so a refusal leaves both the file and the item. The
      // second argument tells the dialog whether a file would go too.
      if (!host.confirm_delete(item.name, source.has_value())) return;
      if (source) host.trash(*source);
      shared->stash->remove_item(item.id);
      emit_stash_changed();
      return;
    }
    case ContextMenuActionId::RevealInFolder:
      if (!file) return;
      // The host returns a text only on failure, so success is silent here and for Share and
      // Email; CopyPath also reports success.
      if (auto err = host.reveal(*file)) notify(Notice::warn("Reveal failed", *err));
      return;
    case ContextMenuActionId::CopyPath:
      // Unlike the other file actions, this one tells the user when the item has no file.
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
      // The offset is one place: -1 towards the front, 1 towards the end.
      shared->stash->reorder_item(item.id, d.action == ContextMenuActionId::MoveLeft ? -1 : 1);
      emit_stash_changed();
      return;
    // Conversion is handled by the chooser and preset kinds above, so nothing is left to do for it
    // here.
    case ContextMenuActionId::Convert:
    case ContextMenuActionId::Unknown: return;
  }
}

}  // namespace native_dock
