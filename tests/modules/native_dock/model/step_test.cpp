// The dock's step, driven by timed sequences of pointer events: the effects
// it asks for, in order, and the state it leaves. The layout is the one of
// the input tests: tile i at x = 20 + 60 i (52 x 52 at y 112), the bar from
// y 100 to 180, the menu button at x 350, menu row k at y 10 + 20 k.

#include "modules/native_dock/model/step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "modules/native_dock/menu/menu.h"

namespace native_dock::model {
namespace {

using namespace std::chrono_literals;
using render::HitRect;
using render::OpenMenu;

// Lies well after the clock's zero, so that cases can place earlier moments such as kT0 - 4600ms.
const Instant kT0 = Instant{} + std::chrono::hours(3);

// Everything one sequence runs against: the interaction state that the steps rewrite, the geometry
// they hit-test, and the surroundings they read. A case's setup edits it before the first event
// and its final check reads it afterwards.
struct World {
  Interaction s;
  std::vector<HitRect> tiles, rows;
  // Covers x 350 to 386 and y 122 to 158, so the click at (360, 130) lands on it.
  HitRect menu_button{350, 122, 36, 36};
  // Ends at y 180: a click at (300, 150) is on the bar and one at (300, 190) is below it.
  HitRect bar{10, 100, 380, 80};
  // Empty means that there is no overflow tile; the case that needs one sets it.
  std::optional<HitRect> search;
  bool peeked = false;
  float tooltip_alpha = 0;
  // Setups change the items here and not in the snapshot, whose list is replaced for every event.
  std::vector<stash::StashItem> items;
  // A template for each event's snapshot. Values set for now or items are overwritten before step
  // sees them; the other fields pass through.
  Snapshot w;

  // Tiles cover x 20 to 72, 80 to 132 and 140 to 192, which puts x = 74 in the first gap. They are
  // built once, so a setup that shortens the item list still leaves three tiles, and a click can
  // name an index past the list.
  World() {
    for (size_t i = 0; i < 3; ++i) {
      tiles.push_back({20.0f + 60.0f * static_cast<float>(i), 112, 52, 52});
      stash::StashItem it;
      it.id = fmt::format("id{}", i);
      it.name = fmt::format("f{}.png", i);
      it.path = "/src/" + it.name;
      it.staged_path = "/staged/" + it.name;
      items.push_back(it);
    }
    // The settings pointer is dereferenced by the test of the More row, so it has to be set even
    // when a case needs only defaults.
    w.prefs = std::make_shared<const preferences::Preferences>();
  }
  // Opening a menu in the state does not lay out its rows. A case that clicks or hovers a row must
  // also call this, or the point falls off the rows.
  void menu_rows(size_t n) {
    rows.clear();
    for (size_t k = 0; k < n; ++k) rows.push_back({40, 10.0f + 20.0f * static_cast<float>(k), 160, 20});
  }
};

// The middle of tile i: 20 + 26 = 46 for the first and 106 for the second.
float tx(size_t i) { return 46.0f + 60.0f * static_cast<float>(i); }
// The middle of menu row k: row 0 spans y 10 to 30, so its middle is 20, and that of row 2 is 60.
float ry(size_t k) { return 20.0f + 20.0f * static_cast<float>(k); }

// The time counts from kT0 and not from the event before: mv(200, ...) followed by reveal(300)
// leaves 100 ms between them.
struct At {
  int ms;
  Event event;
};
At click(int t, float x, float y, int clicks = 1) { return {t, ButtonDown{x, y, false, clicks}}; }
At right(int t, float x, float y) { return {t, ButtonDown{x, y, true, 1}}; }
At up(int t) { return {t, ButtonUp{}}; }
At mv(int t, float x, float y) { return {t, Move{x, y}}; }
At enter(int t, float x, float y) { return {t, Enter{x, y}}; }
At leave(int t) { return {t, Exit{}}; }
At reveal(int t) { return {t, RevealTooltip{}}; }
At check(int t) { return {t, AutohideCheck{}}; }

// Turns an effect into a short string, so that a whole sequence compares as one list and a failure
// prints readably. Only the fields that matter to a kind are written out; a wrong value in another
// field goes unnoticed.
std::string text(const Effect& e) {
  using K = Effect::Kind;
  // The delay is cut to whole milliseconds, so a fraction of one would not show in the comparison.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.delay).count();
  switch (e.kind) {
    case K::Redraw: return "redraw";
    case K::OpenFile: return "open " + e.text;
    case K::OpenSearch: return "search";
    case K::Release: return "release " + e.text;
    case K::ToggleSelection: return "toggle " + e.text;
    case K::ClearSelection: return "clear selection";
    case K::EmptyHint: return "hint";
    case K::DockRow: return fmt::format("dock row {}", e.index);
    // The item travels with the effect; "?" in a failure means that the row was asked for without
    // one.
    case K::ItemRow: return fmt::format("item row {} of {}", e.text, e.item ? e.item->id : "?");
    case K::StartDrag: return fmt::format("drag {}", e.index);
    case K::ExpandPeek: return fmt::format("expand {},{}", e.x, e.y);
    case K::ScheduleReveal: return fmt::format("reveal in {}", ms);
    case K::ScheduleAutohide: return fmt::format("autohide in {}", ms);
    case K::Hide: return "hide";
  }
  // Reached only by a value outside the listed kinds, as each case returns.
  return "?";
}

// Feeds the events through step one after another and returns the effects of all of them in a
// single list. The list has no marks between events, so an expected {"redraw", "redraw"} does not
// tell which event asked for which. The final state stays in the world for the caller to look at.
std::vector<std::string> play(World& world, const std::vector<At>& seq) {
  std::vector<std::string> out;
  // The list is copied once for the whole sequence. Effects are recorded and not carried out, so
  // an item stays in the list after its "release".
  auto items = std::make_shared<const std::vector<stash::StashItem>>(world.items);
  for (const auto& at : seq) {
    Snapshot w = world.w;
    w.now = kT0 + std::chrono::milliseconds(at.ms);
    w.items = items;
    // The layout points into the world's vectors and is rebuilt for each event, so it must not be
    // kept beyond the step.
    Layout l{&world.tiles, &world.rows, world.menu_button, world.bar, world.search, world.peeked, world.tooltip_alpha};
    Step r = step(at.event, world.s, l, w);
    // Storing the new state is what lets a later event see an earlier one, such as a press that a
    // move then turns into a drag.
    world.s = r.next;
    for (const auto& e : r.effects) out.push_back(text(e));
  }
  return out;
}

// One scripted run. A null setup keeps the default world, and a null final check means that the
// effects alone are compared.
struct Case {
  const char* name;
  std::function<void(World&)> setup;
  std::vector<At> seq;
  std::vector<std::string> want;
  std::function<void(const World&)> then = nullptr;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world per case keeps a hover, an open menu or an armed timer from leaking into the
    // next.
    World world;
    // Calling an empty std::function throws, so both optional hooks are tested first.
    if (c.setup) c.setup(world);
    EXPECT_EQ(play(world, c.seq), c.want);
    if (c.then) c.then(world);
  }
}

auto hovering(size_t i) {
  // The index is captured by value because the returned function outlives this call.
  return [i](World& w) { w.s.hover = i; };
}

// The badge cases rest on the hovered tile 0, whose right edge is x = 72. The badge square reaches
// 4 further, corner included: (76, 126) releases the item, while 76.5 is outside it. That point is
// also in the gap, so the click goes to the tile last hovered and arms a press.
TEST(DockStep, Clicks) {
  // A single click at x = 74, in a gap, falls back on the hovered tile, but a double-click there
  // does not, so it opens no file. Clicks that select, release, or meet a converting item leave no
  // press behind, and so cannot grow into a drag.
  run({
      {"a right click on a tile opens its menu", nullptr, {right(0, tx(1), 138)}, {"redraw"},
       [](const World& w) { EXPECT_EQ(w.s.menu, OpenMenu::item(1)); }},
      {"a right click off the tiles opens the dock menu", nullptr, {right(0, 5, 5)}, {"redraw"},
       [](const World& w) { EXPECT_EQ(w.s.menu, OpenMenu::dock()); }},
      {"a right click with a menu open only closes it", [](World& w) { w.s.menu = OpenMenu::dock(); },
       {right(0, tx(1), 138)}, {"redraw"}, [](const World& w) { EXPECT_EQ(w.s.menu, OpenMenu::closed()); }},
      {"every click engages", nullptr, {click(0, 5, 5)}, {},
       [](const World& w) { EXPECT_EQ(w.s.autohide.engagement, EngagementLevel::Engaged); }},
      {"a double-click opens the staged copy, menu left open", [](World& w) { w.s.menu = OpenMenu::dock(); },
       {click(0, tx(2), 138, 2)}, {"open /staged/f2.png"},
       [](const World& w) { EXPECT_EQ(w.s.menu, OpenMenu::dock()); }},
      {"a double-click without a staged copy opens the source",
       [](World& w) { w.items[0].staged_path.reset(); }, {click(0, tx(0), 138, 2)}, {"open /src/f0.png"}},
      {"a double-click in a gap opens nothing", hovering(0), {click(0, 74, 138, 2)}, {}},
      {"the overflow tile opens the search and changes nothing",
       [](World& w) { w.search = HitRect{200, 100, 52, 80}; }, {click(0, 210, 138)}, {"search"},
       [](const World& w) { EXPECT_FALSE(w.s.press); }},
      {"the menu button opens the dock menu", nullptr, {click(0, 360, 130)}, {"redraw"},
       [](const World& w) { EXPECT_EQ(w.s.menu, OpenMenu::dock()); }},
      {"the badge square's corner releases the item and clears the hover", hovering(0), {click(0, 76, 126)},
       {"release id0", "redraw"}, [](const World& w) { EXPECT_FALSE(w.s.hover); }},
      {"just outside the badge square is a tile click", hovering(0), {click(0, 76.5f, 126)}, {},
       [](const World& w) { EXPECT_TRUE(w.s.press); }},
      {"a click in a gap acts on the last hovered tile", hovering(1), {click(0, 74, 138)}, {},
       [](const World& w) { EXPECT_EQ(w.s.press->tile, 1u); }},
      {"the multi-select modifier toggles and arms no press", [](World& w) { w.w.multi_select_held = true; },
       {click(0, tx(1), 138)}, {"toggle id1", "redraw"}, [](const World& w) { EXPECT_FALSE(w.s.press); }},
      {"a plain click on an unselected tile clears the selection", [](World& w) { w.items[2].selected = true; },
       {click(0, tx(1), 138)}, {"clear selection"}, [](const World& w) { EXPECT_TRUE(w.s.press); }},
      {"a plain click on a selected tile keeps it", [](World& w) { w.items[1].selected = w.items[2].selected = true; },
       {click(0, tx(1), 138)}, {}},
      {"a converting item arms no press", [](World& w) { w.w.converting = {"id1"}; }, {click(0, tx(1), 138)}, {},
       [](const World& w) { EXPECT_FALSE(w.s.press); }},
      {"a hovered index past the list only arms the press", [](World& w) { w.items.resize(1); },
       {click(0, tx(2), 138)}, {}, [](const World& w) { EXPECT_EQ(w.s.press->tile, 2u); }},
      {"the empty bar shows the hint", [](World& w) { w.items.clear(); }, {click(0, 300, 150)}, {"hint"}},
      {"not while a drop is staged", [](World& w) { w.items.clear(), w.w.pending_adds = 1; }, {click(0, 300, 150)},
       {}},
      {"nor off the bar", [](World& w) { w.items.clear(); }, {click(0, 300, 190)}, {}},
      {"a release of the button drops the press", hovering(1), {click(0, tx(1), 138), up(5)}, {},
       [](const World& w) { EXPECT_FALSE(w.s.press); }},
      {"with a menu open, a click off its rows only closes it",
       [](World& w) { w.s.menu = OpenMenu::item(1), w.s.menu_expanded = true, w.menu_rows(4); },
       {click(0, tx(0), 138)}, {"redraw"}, [](const World& w) {
         // The click is at the middle of tile 0, yet no press effect or selection follows: the
         // open menu uses the click up.
         EXPECT_EQ(w.s.menu, OpenMenu::closed());
         // Expansion is reset together with the menu, so it does not carry over to the next one.
         EXPECT_FALSE(w.s.menu_expanded);
       }},
      {"a dock menu row runs by index", [](World& w) { w.s.menu = OpenMenu::dock(), w.menu_rows(3); },
       {click(0, 100, ry(2))}, {"dock row 2", "redraw"}},
      {"an item row runs its label on the item now at the menu's index",
       [](World& w) { w.s.menu = OpenMenu::item(1), w.menu_rows(1); }, {click(0, 100, ry(0))},
       {fmt::format("item row {} of id1", menu::build_item_menu(World().items[1], preferences::Preferences(), 1, 3,
                                                                false)[0]),
        "redraw"}},
  });
}

// Takes the More row from the real label list rather than from a fixed number, so the test holds
// when default rows are added or moved.
TEST(DockStep, MoreRowExpandsTheItemMenu) {
  World w;
  w.s.menu = OpenMenu::item(1);
  // Index 1 and count 3 must match the world, because the move rows depend on them and shift the
  // rows below.
  auto labels = menu::build_item_menu(w.items[1], *w.w.prefs, 1, 3, false);
  auto more = std::find(labels.begin(), labels.end(), menu::kMore);
  // Without this stop, a missing More row would make the end iterator a row number.
  ASSERT_NE(more, labels.end());
  auto k = static_cast<size_t>(more - labels.begin());
  // As many rows as labels, so that the click at ry(k) lands on the row that was found.
  w.menu_rows(labels.size());
  // Set beforehand so that the final check can see it cleared.
  w.s.menu_hover = k;
  // No item row effect is expected: More changes the menu itself and asks for nothing else.
  EXPECT_EQ(play(w, {click(0, 100, ry(k))}), (std::vector<std::string>{"redraw"}));
  EXPECT_EQ(w.s.menu, OpenMenu::item(1));
  EXPECT_TRUE(w.s.menu_expanded);
  // After expanding, the place where More stood holds another action, so the old hover would mark
  // the wrong row.
  EXPECT_FALSE(w.s.menu_hover);
}

// A tooltip needs 300 ms on one tile, counted from the move onto it. With moves at 0 and 200, the
// timer at 300 finds tile 1 rested for only 100 ms and shows nothing, and the one at 500 finds 300
// ms and shows it. The second move schedules no second timer. Redraws for idle moves are held back
// through 15 ms after the last and resume at 16.
TEST(DockStep, HoverAndTooltip) {
  run({
      {"entering onto a tile hovers it, engages and times its tooltip", nullptr, {enter(0, tx(1), 138)},
       {"reveal in 300", "redraw"}, [](const World& w) {
         EXPECT_EQ(w.s.hover, 1u);
         // Landing on a tile counts as engaging; the case below, which meets no tile, stops at
         // Entered.
         EXPECT_EQ(w.s.autohide.engagement, EngagementLevel::Engaged);
         EXPECT_TRUE(w.s.tooltip_scheduled);
       }},
      {"entering onto the bar's background only enters", nullptr, {enter(0, 5, 150)}, {"redraw"},
       [](const World& w) { EXPECT_EQ(w.s.autohide.engagement, EngagementLevel::Entered); }},
      {"the tooltip shows when its timer finds the pointer resting long enough", nullptr,
       {mv(0, tx(1), 138), reveal(300)}, {"reveal in 300", "redraw", "redraw"},
       [](const World& w) { EXPECT_TRUE(w.s.tooltip_shown); }},
      {"a timer that comes early shows nothing", nullptr, {mv(0, tx(1), 138), reveal(299)},
       {"reveal in 300", "redraw"}, [](const World& w) {
         EXPECT_FALSE(w.s.tooltip_shown);
         // A timer that fires early still clears the flag, since that timer is now spent.
         EXPECT_FALSE(w.s.tooltip_scheduled);
       }},
      {"a move to the next tile restarts the wait, one timer at a time", nullptr,
       {mv(0, tx(0), 138), mv(200, tx(1), 138), reveal(300), reveal(500)},
       {"reveal in 300", "redraw", "redraw", "redraw"}, [](const World& w) { EXPECT_TRUE(w.s.tooltip_shown); }},
      {"the hover sticks across a gap", nullptr, {mv(0, tx(0), 138), mv(100, 74, 138)},
       {"reveal in 300", "redraw", "redraw"}, [](const World& w) { EXPECT_EQ(w.s.hover, 0u); }},
      {"moves within 15 ms of a redraw that change nothing draw nothing",
       [](World& w) { w.s.hover = 0, w.w.last_redraw_at = kT0; },
       {mv(10, tx(0), 138), mv(15, tx(0) + 1, 138), mv(16, tx(0) + 2, 138)}, {"redraw"}},
      {"a move over a menu row drops the tile hover",
       [](World& w) { w.s.hover = 0, w.s.menu = OpenMenu::dock(), w.menu_rows(3); }, {mv(0, 100, ry(1))},
       {"redraw"}, [](const World& w) {
         EXPECT_FALSE(w.s.hover);
         // ry(1) is y = 40, inside row 1, which spans 30 to 50.
         EXPECT_EQ(w.s.menu_hover, 1u);
       }},
      {"a press moved more than 5 points starts a drag, without moving the pointer", hovering(1),
       {click(0, tx(1), 138), mv(10, tx(1) + 3, 142), mv(20, tx(1) + 4, 142)}, {"redraw", "drag 1"},
       [](const World& w) {
         // The press is at (106, 138). The move to (109, 142) is 3 across and 4 down, exactly 5
         // points and not yet a drag; (110, 142) is about 5.7 away and starts it, using up the
         // press.
         EXPECT_FALSE(w.s.press);
         // The move that starts the drag is not stored, so the pointer stays at the position of
         // the one before.
         EXPECT_EQ(w.s.pointer.x, tx(1) + 3);
       }},
      {"a move on the peek pill expands it where the pointer is", [](World& w) { w.peeked = true; },
       {mv(0, 30, 20)}, {"expand 30,20"}},
  });
}

// Hiding takes two stages: an exit arms a grace period, and a later check hides, waits again or
// does nothing. The grace grows with engagement: 250 ms when just shown, 400 once entered, 700
// once a tile was hovered. Checks held up by work or an open menu ask to come back in 5 s, a
// pointer near the panel in 400 ms.
TEST(DockStep, AutoHide) {
  auto activated = [](EngagementLevel level) {
    return [level](World& w) {
      // The reason must be set, because a dock shown manually does not arm on exit.
      w.s.autohide.show_reason = ShowReason::Activation;
      w.s.autohide.engagement = level;
    };
  };
  // Starts with the timer already running from kT0, so a check at 399 is too early and one at 400
  // is due.
  auto armed = [](World& w) {
    w.s.autohide.show_reason = ShowReason::Activation;
    w.s.autohide.armed_at = kT0;
    w.s.autohide.delay = 400ms;
  };
  // Hiding also resets the reason to Manual, so an old activation cannot arm the next show.
  auto hidden = [](const World& w) {
    EXPECT_FALSE(w.s.autohide.armed_at);
    EXPECT_EQ(w.s.autohide.show_reason, ShowReason::Manual);
  };
  // The peek limit is exact: an expansion at -100 and an exit at 499 are 599 ms apart and do not
  // arm, while 600 ms does. For ended work, the check at 400 comes 1000 ms after -600, which still
  // holds the dock, and 5000 ms after -4600, which no longer does.
  run({
      {"an exit after a show the pointer never entered arms 250 ms", activated(EngagementLevel::Shown), {leave(0)},
       {"autohide in 250", "redraw"}},
      {"after entering, 400 ms", activated(EngagementLevel::Entered), {leave(0)}, {"autohide in 400", "redraw"}},
      {"after a tile was hovered, 700 ms", activated(EngagementLevel::Shown),
       {enter(0, tx(0), 138), leave(100)}, {"reveal in 300", "redraw", "autohide in 700", "redraw"}},
      {"a manual show never arms", nullptr, {enter(0, tx(0), 138), leave(100)},
       {"reveal in 300", "redraw", "redraw"}},
      {"nor an exit with a menu open",
       [&](World& w) { activated(EngagementLevel::Shown)(w), w.s.menu = OpenMenu::dock(); }, {leave(0)}, {"redraw"}},
      {"nor while a drop is staged", [&](World& w) { activated(EngagementLevel::Shown)(w), w.w.pending_adds = 2; },
       {leave(0)}, {"redraw"}},
      {"nor within 600 ms of a peek expansion",
       [&](World& w) { activated(EngagementLevel::Shown)(w), w.w.peek_exit_at = kT0 - 100ms; }, {leave(499)},
       {"redraw"}},
      {"but at 600 ms it does", [&](World& w) { activated(EngagementLevel::Shown)(w), w.w.peek_exit_at = kT0; },
       {leave(600)}, {"autohide in 250", "redraw"}},
      {"an exit clears the pointer state",
       [](World& w) { w.s.hover = 1, w.s.tooltip_shown = true, w.s.search_hover = true; }, {leave(0)}, {"redraw"},
       [](const World& w) {
         EXPECT_FALSE(w.s.hover);
         EXPECT_FALSE(w.s.tooltip_shown);
         // The stored position is dropped too, so later steps do not take the pointer to be over a
         // tile.
         EXPECT_FALSE(w.s.pointer.inside());
       }},
      {"entering disarms", armed, {enter(100, 5, 150), check(400)}, {"redraw"},
       [](const World& w) { EXPECT_FALSE(w.s.autohide.armed_at); }},
      {"a check before the grace does nothing", armed, {check(399)}, {}},
      {"a check after it hides", armed, {check(400)}, {"hide"}, hidden},
      {"a grace of none is 450 ms", [&](World& w) { armed(w), w.s.autohide.delay.reset(); }, {check(449), check(450)},
       {"hide"}},
      {"a recent peek expansion checks again in 450 ms", [&](World& w) { armed(w), w.w.peek_exit_at = kT0; },
       {check(400)}, {"autohide in 450"}},
      {"busy with a menu: again in 5 s", [&](World& w) { armed(w), w.s.menu = OpenMenu::dock(); }, {check(400)},
       {"autohide in 5000"}},
      {"busy converting: again in 5 s", [&](World& w) { armed(w), w.w.converting_any = true; }, {check(400)},
       {"autohide in 5000"}},
      {"an item added within 2 s: again in 5 s", [&](World& w) { armed(w), w.w.recently_added = true; },
       {check(400)}, {"autohide in 5000"}},
      {"a busy time that ended 1 s before: again in 5 s",
       [&](World& w) { armed(w), w.w.busy_ended_at = kT0 - 600ms; }, {check(400)}, {"autohide in 5000"}},
      {"one that ended 5 s before no longer holds it", [&](World& w) { armed(w), w.w.busy_ended_at = kT0 - 4600ms; },
       {check(400)}, {"hide"}, hidden},
      {"the pointer near the panel: again in 400 ms", [&](World& w) { armed(w), w.w.pointer_near = true; },
       {check(400)}, {"autohide in 400"}},
      {"an unarmed check does nothing", nullptr, {check(10000)}, {}},
  });
}

}  // namespace
}  // namespace native_dock::model
