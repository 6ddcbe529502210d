/*
 * Turns a stash item and the preferences into a list of row labels, and turns a clicked label back
 * into an action. Nothing but the text links the two directions, so a label changed on one side
 * must change on the other. Rows pass the applies filter first, then expand into one or more
 * labels. The result depends only on the arguments, so rebuilding with equal arguments gives the
 * same rows at the same positions.
 */
#include "modules/native_dock/menu/menu.h"

#include <algorithm>

#include "modules/augment/archive/archive.h"
#include "modules/augment/convert/classify.h"

namespace native_dock::menu {

namespace {

using A = ContextMenuActionId;
using augment::convert::ItemConvertClass;

// Gives the order of the rows that the preferences leave out, and is also the table dispatch_label
// searches. An action missing here would not be listed after the configured ones, nor matched from
// its label there.
constexpr A kOrdered[] = {A::Open,      A::Convert,  A::Resize,  A::RemoveMetadata, A::Compress,
                          A::Extract,   A::Duplicate, A::Release, A::DeleteFile,     A::RevealInFolder,
                          A::CopyPath,  A::Share,    A::Email,   A::MoveLeft,       A::MoveRight};

}  // namespace

const char* action_label(A action) {
  switch (action) {
    case A::Open: return "Open";
    case A::Convert: return "Convert...";
    case A::Resize: return "Resize...";
    case A::RemoveMetadata: return "Remove Metadata";
    case A::Compress: return "Compress to ZIP";
    case A::Extract: return "Extract";
    case A::Duplicate: return "Duplicate";
    case A::Release: return "Release";
    case A::DeleteFile: return "Delete File";
    case A::RevealInFolder: return "Reveal in File Manager";
    case A::CopyPath: return "Copy Path";
    case A::Share: return "Share...";
    case A::Email: return "Email...";
    case A::MoveLeft: return "Move left";
    case A::MoveRight: return "Move right";
    case A::Unknown: return "";
  }
  return "";
}

bool applies(A action, const stash::StashItem& item, size_t index, size_t count) {
  ItemConvertClass cls = augment::convert::classify_item(item);
  bool folder = item.kind == stash::StashItemKind::Folder;
  bool zip = augment::archive::is_zip_archive(item);
  bool source = item.path.has_value();
  switch (action) {
    case A::Convert: return cls != ItemConvertClass::Unsupported;
    case A::Resize:
    case A::RemoveMetadata: return cls == ItemConvertClass::Image;
    case A::Compress: return folder && !zip;
    case A::Extract: return source && zip;
    case A::DeleteFile: return source;
    case A::MoveLeft: return index > 0;
    // Adding to index instead of subtracting from count keeps a count of 0 from wrapping. With 3
    // tiles, index 1 gives 2 < 3 and may move, while index 2 gives 3 < 3 and may not.
    case A::MoveRight: return index + 1 < count;
    case A::Unknown: return false;
    // The actions not named above, such as Open, Share and Copy Path, are offered for every item,
    // even one without a path.
    default: return true;
  }
}

void push_action_label(std::vector<std::string>& labels, A action,
                       const std::vector<augment::QuickConvertPreset>& presets, const stash::StashItem& item) {
  if (action == A::Unknown) return;
  if (action == A::Convert) {
    // Presets that fit the item come before the chooser row: one labelled "PNG" yields "Convert as
    // PNG", then "Convert...". Convert can therefore add several rows, so a row number is not an
    // action number.
    for (const auto& preset : presets) {
      if (augment::convert::preset_applies(item, preset)) labels.push_back(kConvertAs + preset.label);
    }
  }
  labels.emplace_back(action_label(action));
}

std::vector<std::string> build_item_menu(const stash::StashItem& item, const preferences::Preferences& prefs,
                                         size_t index, size_t count, bool expanded) {
  const auto& configured = prefs.context_menu.actions;
  const auto& presets = prefs.conversion.quick_presets;
  std::vector<std::string> labels;
  for (A action : configured) {
    if (applies(action, item, index, count)) push_action_label(labels, action, presets, item);
  }
  // Gathered even when the menu is not expanded, because whether it is empty decides if the More
  // row is worth showing. Once expanded, these rows take the place of More.
  std::vector<A> rest;
  for (A action : kOrdered) {
    if (!applies(action, item, index, count)) continue;
    if (std::find(configured.begin(), configured.end(), action) != configured.end()) continue;
    rest.push_back(action);
  }
  if (expanded) {
    for (A action : rest) push_action_label(labels, action, presets, item);
  } else if (prefs.context_menu.show_more && !rest.empty()) {
    labels.emplace_back(kMore);
  }
  return labels;
}

std::vector<std::string> build_menu_labels(const std::vector<stash::StashItem>& items, const render::OpenMenu& menu,
                                           const preferences::Preferences& prefs, bool expanded) {
  using Tag = render::OpenMenu::Tag;
  switch (menu.tag) {
    case Tag::Closed: return {};
    case Tag::Dock:
      if (items.empty()) return {"Open Settings", "Hide"};
      return {"Open Settings", "Clear All", "Hide"};
    case Tag::Item:
      // The open menu holds only a tile index, so it is checked against the current list: tile 3
      // with 3 items gives no rows.
      if (menu.tile >= items.size()) return {};
      return build_item_menu(items[menu.tile], prefs, menu.tile, items.size(), expanded);
  }
  return {};
}

std::string_view trim_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

MenuDispatch dispatch_label(std::string_view label) {
  std::string_view prefix = kConvertAs;
  // Tested before the fixed labels, since preset names are free text. "Convert as PNG " yields the
  // preset "PNG", trimmed at both ends.
  if (label.size() >= prefix.size() && label.substr(0, prefix.size()) == prefix) {
    return {MenuDispatch::Kind::ConvertPreset, A::Unknown, std::string(trim_space(label.substr(prefix.size())))};
  }
  for (A action : kOrdered) {
    // Skipped so that "Convert..." reaches the chooser case below instead of coming back as a
    // plain action.
    if (action == A::Convert) continue;
    if (label == action_label(action)) return {MenuDispatch::Kind::Action, action, {}};
  }
  if (label == "Reveal in Explorer") return {MenuDispatch::Kind::Action, A::RevealInFolder, {}};
  if (label == "Convert...") return {MenuDispatch::Kind::ConvertChooser, A::Unknown, {}};
  if (label == kMore) return {MenuDispatch::Kind::More, A::Unknown, {}};
  // Unrecognised text gives the default dispatch, whose kind is None.
  return {};
}

}  // namespace native_dock::menu
