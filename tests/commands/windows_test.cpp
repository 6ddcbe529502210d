// The window commands without a display: the id check, and the build
// failure's text.

#include "command_fixture.h"
#include "commands/windows.h"

namespace command_test {
namespace {

// Checks the id rule of the preview command and the definitions of both windows without opening
// one. No application has started here, so a request that passes its argument checks ends in an
// error saying so; that text is the proof that the id was accepted. The definitions are plain
// values and are compared directly, apart from the dispatcher.
class WindowCommands : public CommandTest {};

TEST_F(WindowCommands, QuickPreviewRefusesBadIdsBeforeLookingForItsWindow) {
  // Empty, one character over the limit of 64, and characters outside letters, digits, "-" and
  // "_". The accented letter is refused although it is valid UTF-8.
  for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("a.b"), std::string("caf\xc3\xa9"),
                                 std::string("a b"), std::string("a/b")}) {
    EXPECT_EQ(text_of("open_quick_preview", {{"itemId", bad}}), "error: invalid item id") << bad;
  }
  EXPECT_TRUE(events.empty());
  // 30 + 30 + 4 = 64 characters, the longest id allowed, with both letter cases, digits and the
  // two signs.
  const std::string longest = std::string(30, 'A') + std::string(30, 'z') + "09-_";
  EXPECT_EQ(text_of("open_quick_preview", {{"itemId", longest}}),
            "error: quick-preview window build: the application has not started")
      << "64 allowed characters pass the check";
  EXPECT_EQ(text_of("open_stash_search"), "error: the application has not started") << "no prefix";
  EXPECT_EQ(text_of("open_quick_preview", json::object()),
            "error: invalid args `itemId` for command `open_quick_preview`: command open_quick_preview missing required "
            "key itemId");
}

TEST(WindowDefinitions, TheTwoWindowsAsBuilt) {
  auto preview = commands::quick_preview_definition("abc");
  EXPECT_EQ(preview.label, "quick-preview");
  EXPECT_EQ(preview.url, "index.html#preview/abc");
  EXPECT_EQ(preview.title, "PebbleCove Preview");
  EXPECT_EQ((std::tuple{preview.width, preview.height, *preview.min_width, *preview.min_height}),
            (std::tuple{720, 540, 360, 280}));
  EXPECT_TRUE(preview.resizable && preview.transparent && preview.always_on_top && preview.center && preview.focus);
  EXPECT_FALSE(preview.decorations || preview.shadow || preview.create);
  EXPECT_FALSE(preview.visible) << "its page shows it once drawn";
  EXPECT_EQ((std::pair{preview.card_inset, preview.card_radius}), (std::pair{0, 16}));

  auto search = commands::stash_search_definition();
  EXPECT_EQ(search.label, "stash-search");
  EXPECT_EQ(search.url, "index.html#search");
  EXPECT_EQ(search.title, "PebbleCove Search");
  EXPECT_EQ((std::tuple{search.width, search.height}), (std::tuple{560, 440}));
  // The search window cannot be resized and has no minimum width, unlike the preview.
  EXPECT_FALSE(search.min_width.has_value());
  EXPECT_TRUE(search.transparent && search.always_on_top && search.center && search.focus);
  EXPECT_FALSE(search.resizable || search.decorations || search.shadow);
  EXPECT_FALSE(search.visible) << "its page shows it once drawn";
  EXPECT_EQ((std::pair{search.card_inset, search.card_radius}), (std::pair{20, 22}));
}

}  // namespace
}  // namespace command_test
