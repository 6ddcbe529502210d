#pragma once
// The rows of the dock's own menus, by label, and what a clicked label
// means. The label text is the key an action is recognised by.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modules/native_dock/render/hit_rect.h"
#include "modules/preferences/conversion_types.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/types.h"

namespace native_dock::menu {

using preferences::ContextMenuActionId;

inline constexpr const char* kMore = "More\u2026";
inline constexpr const char* kConvertAs = "Convert as ";

// The label of every action but convert (and unknown, which has none).
const char* action_label(ContextMenuActionId action);

// Whether the item menu of tile `index` (of `count`) offers the action.
bool applies(ContextMenuActionId action, const stash::StashItem& item, size_t index, size_t count);

void push_action_label(std::vector<std::string>& labels, ContextMenuActionId action,
                       const std::vector<augment::QuickConvertPreset>& presets, const stash::StashItem& item);

std::vector<std::string> build_item_menu(const stash::StashItem& item, const preferences::Preferences& prefs,
                                         size_t index, size_t count, bool expanded);

// Rows of the open menu: none when closed or the tile has no item.
std::vector<std::string> build_menu_labels(const std::vector<stash::StashItem>& items, const render::OpenMenu& menu,
                                           const preferences::Preferences& prefs, bool expanded);

struct MenuDispatch {
  enum class Kind { Action, ConvertPreset, ConvertChooser, More, None };
  Kind kind = Kind::None;
  ContextMenuActionId action = ContextMenuActionId::Unknown;
  std::string preset;
  friend bool operator==(const MenuDispatch&, const MenuDispatch&) = default;
};

MenuDispatch dispatch_label(std::string_view label);

// The text without white space at either end.
std::string_view trim_space(std::string_view s);

}  // namespace native_dock::menu
