/*
 * Checks how the dock's context menus are built and how a clicked label is turned back into an
 * action. Rows are plain strings: one function lists the labels for an item, another picks the
 * rows for whichever menu is open, and a third parses a label into a kind, an action id and a
 * preset name. The two directions meet only in the label text, so a changed word, capital or
 * ellipsis has to be changed on both sides. Expected lists are compared whole, which fixes the
 * order of rows as well as their presence.
 */
#include "modules/native_dock/menu/menu.h"

#include <gtest/gtest.h>

#include "modules/native_dock/dock_fixtures.h"

namespace {

using native_dock::menu::build_item_menu;
using native_dock::menu::build_menu_labels;
using native_dock::menu::dispatch_label;
using native_dock::menu::MenuDispatch;
using native_dock::render::OpenMenu;
using preferences::ContextMenuActionId;
using Labels = std::vector<std::string>;

// The source path decides some rows: Pack.ZIP gets Extract and Delete File with a path, and
// neither without one.
stash::StashItem with_path(stash::StashItem it) {
  it.path = "/home/me/" + it.name;
  return it;
}

// The conversion itself is the same for every preset made here, since the menu cases differ only
// in label and extensions.
augment::QuickConvertPreset preset(std::string label, std::vector<std::string> exts) {
  augment::QuickConvertPreset p;
  p.label = std::move(label);
  p.kind = augment::ConversionKind::image(augment::ImageFormat::Webp, 80, std::nullopt);
  p.source_extensions = std::move(exts);
  return p;
}

TEST(ItemMenu, LabelTable) {
  preferences::Preferences defaults;
  preferences::Preferences no_more;
  no_more.context_menu.show_more = false;
  preferences::Preferences presets;
  // The three lists cover how a preset is matched: an empty list fits a.jpeg, ".png" does not, and
  // "JPEG" fits although the file's extension is in small letters.
  presets.conversion.quick_presets = {preset("Web small", {}), preset("PNG only", {".png"}),
                                      preset("For JPEG", {"jpg", "JPEG"})};
  auto png = with_path(dock_test::item("Shot.png"));
  auto folder = dock_test::item("Folder", 0, stash::StashItemKind::Folder);
  auto zip = with_path(dock_test::item("Pack.ZIP"));
  auto zip_no_path = dock_test::item("Pack.ZIP");
  auto snippet = dock_test::item("Text snippet", 0, stash::StashItemKind::Text);
  auto jpeg = with_path(dock_test::item("a.jpeg"));

  // Items and settings are held by reference, so the locals above must outlive the table.
  struct Case {
    const char* what;
    const stash::StashItem& item;
    const preferences::Preferences& prefs;
    // Position decides the move rows: 0 of 3 gives Move right, 2 of 3 Move left, 1 of 3 both, and
    // 0 of 1 neither.
    size_t index, count;
    bool expanded;
    Labels want;
  } cases[] = {
      {"png first of three", png, defaults, 0, 3, false,
       {"Open", "Convert...", "Move right", "Duplicate", "Release", "Delete File", "More\u2026"}},
      {"png expanded", png, defaults, 0, 3, true,
       {"Open", "Convert...", "Move right", "Duplicate", "Release", "Delete File", "Resize...", "Remove Metadata",
        "Reveal in File Manager", "Copy Path", "Share...", "Email..."}},
      {"png last of three", png, defaults, 2, 3, false,
       {"Open", "Convert...", "Move left", "Duplicate", "Release", "Delete File", "More\u2026"}},
      {"folder without a dot", folder, defaults, 0, 1, true,
       {"Open", "Duplicate", "Release", "Compress to ZIP", "Reveal in File Manager", "Copy Path", "Share...",
        "Email..."}},
      {"zip in capitals with a source", zip, defaults, 0, 1, false,
       {"Open", "Extract", "Duplicate", "Release", "Delete File", "More\u2026"}},
      {"zip without a source", zip_no_path, defaults, 0, 1, false, {"Open", "Duplicate", "Release", "More\u2026"}},
      {"snippet", snippet, defaults, 0, 1, false, {"Open", "Duplicate", "Release", "More\u2026"}},
      {"two presets fit a jpeg", jpeg, presets, 0, 1, false,
       {"Open", "Convert as Web small", "Convert as For JPEG", "Convert...", "Duplicate", "Release", "Delete File",
        "More\u2026"}},
      {"showMore off", png, no_more, 1, 3, false,
       {"Open", "Convert...", "Move left", "Move right", "Duplicate", "Release", "Delete File"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_item_menu(c.item, c.prefs, c.index, c.count, c.expanded), c.want) << c.what;
  }
}

TEST(ItemMenu, RepeatsAndUnknownsInTheSettings) {
  preferences::Preferences p;
  // A repeated action stays repeated, an unknown one is dropped, and Extract is left out because
  // the item is a png.
  p.context_menu.actions = {ContextMenuActionId::Release, ContextMenuActionId::Unknown, ContextMenuActionId::Release,
                            ContextMenuActionId::Extract};
  p.context_menu.show_more = false;
  auto png = dock_test::item("a.png");
  EXPECT_EQ(build_item_menu(png, p, 0, 1, false), (Labels{"Release", "Release"}));
  // A configured action that does not apply (extract) is not in the remainder either.
  auto expanded = build_item_menu(png, p, 0, 1, true);
  EXPECT_EQ(std::count(expanded.begin(), expanded.end(), "Extract"), 0);
  // Expanding still appends the remaining actions with show_more off: the two configured Release
  // rows take 0 and 1, so the remainder starts at 2.
  EXPECT_EQ(expanded[2], "Open");
}

TEST(DockMenu, RowsByStashSizeAndClosedMenu) {
  preferences::Preferences p;
  std::vector<stash::StashItem> none, one{dock_test::item("a.txt")};
  EXPECT_EQ(build_menu_labels(none, OpenMenu::dock(), p, false), (Labels{"Open Settings", "Hide"}));
  EXPECT_EQ(build_menu_labels(one, OpenMenu::dock(), p, false), (Labels{"Open Settings", "Clear All", "Hide"}));
  EXPECT_TRUE(build_menu_labels(one, OpenMenu::closed(), p, false).empty());
  // Index 1 is one past the single item, as when the item goes away under an open menu; the answer
  // is no rows.
  EXPECT_TRUE(build_menu_labels(one, OpenMenu::item(1), p, false).empty());
  EXPECT_EQ(build_menu_labels(one, OpenMenu::item(0), p, false).front(), "Open");
}

// Matching is exact for fixed labels: "open" and "More..." with three dots give the empty
// dispatch. The preset prefix needs its trailing space, and the name after it is trimmed, so
// "Convert as  Web small " yields "Web small" and "Convert as " an empty name.
TEST(DispatchLabel, Cases) {
  using K = MenuDispatch::Kind;
  // Fixed labels carry their meaning in the action id alone, so the preset name is empty.
  auto action = [](ContextMenuActionId a) { return MenuDispatch{K::Action, a, {}}; };
  struct Case {
    std::string label;
    MenuDispatch want;
  } cases[] = {
      {"Convert as  Web small ", {K::ConvertPreset, ContextMenuActionId::Unknown, "Web small"}},
      {"Convert as ", {K::ConvertPreset, ContextMenuActionId::Unknown, ""}},
      {"Convert as", {}},
      {"Convert...", {K::ConvertChooser, ContextMenuActionId::Unknown, {}}},
      {"More\u2026", {K::More, ContextMenuActionId::Unknown, {}}},
      {"More...", {}},
      {"Open", action(ContextMenuActionId::Open)},
      {"open", {}},
      {"Reveal in File Manager", action(ContextMenuActionId::RevealInFolder)},
      {"Reveal in Explorer", action(ContextMenuActionId::RevealInFolder)},
      {"Delete File", action(ContextMenuActionId::DeleteFile)},
      {"Move right", action(ContextMenuActionId::MoveRight)},
      {"Email...", action(ContextMenuActionId::Email)},
      {"Clear All", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch_label(c.label), c.want) << c.label;
}

}  // namespace
