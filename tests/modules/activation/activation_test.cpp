// The pure pieces of drag activation: the event's JSON, key tokens, the
// dwell zone, the screen bounds, the sentinel strip, the full-screen cache
// and the observation texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/activation/fullscreen.h"
#include "modules/activation/hooks.h"
#include "modules/activation/keys.h"
#include "modules/activation/screen.h"
#include "modules/activation/triggers.h"
#include "modules/preferences/activation_types.h"

namespace activation {
namespace {

using platform::InputKey;
using platform::ScreenRect;

// Compares the dumped text, so key order counts as well as values. A missing trigger is written as
// null rather than left out, and whole coordinates keep their ".0", even the one given here as the
// integer 0.
TEST(ActivationEventJson, ByteForByte) {
  EXPECT_EQ(to_json({ActivationPhase::Activated, ActivationTriggerKind::DwellEdge, 812.0, 436.5}).dump(),
            R"({"phase":"activated","trigger":"dwellEdge","cursorX":812.0,"cursorY":436.5})");
  EXPECT_EQ(to_json({ActivationPhase::Idle, std::nullopt, 812.0, 436.5}).dump(),
            R"({"phase":"idle","trigger":null,"cursorX":812.0,"cursorY":436.5})");
  EXPECT_EQ(to_json({ActivationPhase::Dragging, std::nullopt, -3.25, 0}).dump(),
            R"({"phase":"dragging","trigger":null,"cursorX":-3.25,"cursorY":0.0})");
}

TEST(KeyTokens, CombinationsAsTheSettingsWriteThem) {
  using V = std::vector<InputKey>;
  // Unknown and empty tokens are skipped without failing the rest: "ShiftLeft++KeyS" still gives
  // two keys, and "Control+Shift+S" gives none, as those three are not tokens. "Alt" and "AltGr"
  // do count, for the left and right Alt. Case and blanks matter, so "shiftleft" and " Space" are
  // unknown. Repeats stay, as Return and Enter both give Enter.
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"ControlLeft+ShiftLeft+KeyS", {InputKey::ControlLeft, InputKey::ShiftLeft, InputKey::KeyS}},
      {"Control+Shift+S", {}},
      {"Alt+KeyA", {InputKey::AltLeft, InputKey::KeyA}},
      {"AltLeft+KeyA", {InputKey::AltLeft, InputKey::KeyA}},
      {"ShiftLeft++KeyS", {InputKey::ShiftLeft, InputKey::KeyS}},
      {"AltGr+Return+Enter", {InputKey::AltRight, InputKey::Enter, InputKey::Enter}},
      {"Backspace+F12+Digit0+MetaRight+CapsLock", {InputKey::F12, InputKey::Digit0, InputKey::MetaRight, InputKey::CapsLock}},
      {"shiftleft+ Space+Key+Meta+Cmd", {}},
      {"", {}},
      {"Foo", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_combination(c.text), c.want) << c.text;
  // Every key but Backspace has its own name as a token.
  for (size_t i = 0; i < platform::kInputKeyCount; ++i) {
    // Relies on the enum values running from 0 to kInputKeyCount - 1 without gaps.
    auto key = static_cast<InputKey>(i);
    EXPECT_EQ(parse_key_token(platform::key_name(key)),
              key == InputKey::Backspace ? std::nullopt : std::optional<InputKey>(key))
        << platform::key_name(key);
  }
}

TEST(DwellZone, EdgesAlignmentsAndDepth) {
  // The order is min x, max x, min y, max y. The zone is 520 long along its edge: centred it spans
  // 720 - 260 = 460 to 980, at the start 24 to 544, and at the end 896 to 1416, 24 short of the
  // corner. Its limits are inclusive, so the cases sit on a limit and then half a unit past it.
  const ScreenBounds b{0, 1440, 25, 830};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ScreenEdge edge;
    EdgeAlignment align;
    double margin, x, y;
    bool inside;
  } cases[] = {
      // Bottom, centred: y >= 710 and 460 <= x <= 980.
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 460, 710, true},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 980, 830, true},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 459.5, 800, false},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 980.5, 800, false},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 700, 709.5, false},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 700, 5000, true},  // beyond the edge
      {ScreenEdge::Bottom, EdgeAlignment::Start, 120, 24, 800, true},
      {ScreenEdge::Bottom, EdgeAlignment::Start, 120, 544, 800, true},
      {ScreenEdge::Bottom, EdgeAlignment::Start, 120, 23.5, 800, false},
      {ScreenEdge::Bottom, EdgeAlignment::End, 120, 896, 800, true},
      {ScreenEdge::Bottom, EdgeAlignment::End, 120, 1416, 800, true},
      {ScreenEdge::Bottom, EdgeAlignment::End, 120, 1416.5, 800, false},
      // Top with min_y 25: the menu bar's height above it counts too.
      {ScreenEdge::Top, EdgeAlignment::Center, 120, 700, 145, true},
      {ScreenEdge::Top, EdgeAlignment::Center, 120, 700, 145.5, false},
      {ScreenEdge::Top, EdgeAlignment::Center, 120, 700, 10, true},
      // Left and right run along y: centre 427.5, 167.5..687.5.
      {ScreenEdge::Left, EdgeAlignment::Center, 120, 120, 167.5, true},
      {ScreenEdge::Left, EdgeAlignment::Center, 120, 120.5, 400, false},
      {ScreenEdge::Left, EdgeAlignment::Center, 120, 0, 687.6, false},
      {ScreenEdge::Right, EdgeAlignment::Center, 120, 1320, 687.5, true},
      {ScreenEdge::Right, EdgeAlignment::Center, 120, 1319.5, 400, false},
      // A negative or NaN margin acts as 0: only at or beyond the edge line.
      {ScreenEdge::Bottom, EdgeAlignment::Center, -50, 700, 830, true},
      {ScreenEdge::Bottom, EdgeAlignment::Center, -50, 700, 829.5, false},
      {ScreenEdge::Bottom, EdgeAlignment::Center, nan, 700, 830, true},
      {ScreenEdge::Bottom, EdgeAlignment::Center, nan, 700, 829.5, false},
      // A NaN coordinate is outside.
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, nan, 800, false},
      {ScreenEdge::Bottom, EdgeAlignment::Center, 120, 700, nan, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_dwell_zone({b, c.edge, c.align, c.margin}, c.x, c.y), c.inside)
        << name_of(c.edge) << " " << name_of(c.align) << " margin " << c.margin << " at " << c.x << "," << c.y;
  }
}

// feed takes the event, whether a drag is under way, and the time; is_activated then compares the
// time since entry with the threshold. The clock is passed in, so nothing here waits.
TEST(DwellTrigger, ThresholdInWholeMilliseconds) {
  const Instant t0 = Instant{} + std::chrono::hours(1);
  DwellEdgeTrigger t({{0, 1440, 25, 830}, ScreenEdge::Bottom, EdgeAlignment::Center, 120}, 400);
  t.feed(platform::InputEvent::mouse_move(700, 800), true, t0);
  // 399.999 ms counts as 399 whole milliseconds, still below 400.
  EXPECT_FALSE(t.is_activated(t0 + std::chrono::microseconds(399999)));
  EXPECT_TRUE(t.is_activated(t0 + std::chrono::milliseconds(400)));
  t.reset();  // after a reset a resting pointer has no entry time
  // A key press carries no pointer position, so it cannot start the dwell, and even five seconds
  // later nothing is activated.
  t.feed(platform::InputEvent::key_press(InputKey::KeyA), true, t0);
  EXPECT_FALSE(t.is_activated(t0 + std::chrono::seconds(5)));
  DwellEdgeTrigger zero({{0, 1440, 25, 830}, ScreenEdge::Bottom, EdgeAlignment::Center, 120}, 0);
  zero.feed(platform::InputEvent::mouse_move(700, 800), false, t0);  // rested before the drag
  // Even a threshold of 0 needs an entry made during a drag. The move above came with false and
  // does not count; the next one, with true, sets the entry to t0, and 0 ms then meets the
  // threshold.
  EXPECT_FALSE(zero.is_activated(t0));
  zero.feed(platform::InputEvent::mouse_move(700, 801), true, t0);
  EXPECT_TRUE(zero.is_activated(t0));
}

TEST(EngineScreen, WorkAreaThenMonitorsThenFallback) {
  using platform::ScreenLayout;
  // Bounds are relative to the returned origin, the primary monitor's corner. In the second case
  // the work area at (1920, 30) becomes x 0 to 1280 and y 30 to 800, and the other monitor plays
  // no part. Without a primary the union stays in global coordinates with origin (0, 0): x reaches
  // 1920 + 1280 = 3200, and y runs from -100 to 1080.
  struct Case {
    const char* name;
    ScreenLayout layout;
    ScreenBounds bounds;
    platform::ScreenPoint origin;
  } cases[] = {
      {"primary work area", {ScreenRect{0, 0, 1280, 800}, ScreenRect{0, 0, 1280, 770}, {}}, {0, 1280, 0, 770}, {0, 0}},
      {"primary right of another monitor, panel on top",
       {ScreenRect{1920, 0, 1280, 800}, ScreenRect{1920, 30, 1280, 770}, {ScreenRect{0, 0, 1920, 1080}}},
       {0, 1280, 30, 800},
       {1920, 0}},
      {"no primary: the monitors' union",
       {std::nullopt, std::nullopt, {ScreenRect{0, 0, 1920, 1080}, ScreenRect{1920, -100, 1280, 1024}}},
       {0, 3200, -100, 1080},
       {0, 0}},
      {"nothing known", {}, {0, 1920, 0, 1080}, {0, 0}},
  };
  for (const auto& c : cases) {
    auto got = engine_screen(c.layout);
    EXPECT_EQ(got.bounds, c.bounds) << c.name;
    EXPECT_EQ(got.origin, c.origin) << c.name;
  }
}

TEST(SentinelStrip, AlongEachEdgeOfTheWorkArea) {
  // Here the rectangle is x, y, width, height, so the work area ends at y = 25 + 805 = 830. The
  // bottom strip, 200 deep, starts at 630, and the right one at 1440 - 200 = 1240.
  const ScreenRect v{0, 25, 1440, 805};
  EXPECT_EQ(sentinel_strip(ScreenEdge::Bottom, v), (ScreenRect{0, 630, 1440, 200}));
  EXPECT_EQ(sentinel_strip(ScreenEdge::Top, v), (ScreenRect{0, 25, 1440, 200}));
  EXPECT_EQ(sentinel_strip(ScreenEdge::Left, v), (ScreenRect{0, 25, 200, 805}));
  EXPECT_EQ(sentinel_strip(ScreenEdge::Right, v), (ScreenRect{1240, 25, 200, 805}));
  // The depth shrinks to the work area when that is less than 200, here to 150, but not below 60:
  // the 50-high area in the next line gets a strip of 60, deeper than itself.
  EXPECT_EQ(sentinel_strip(ScreenEdge::Bottom, ScreenRect{0, 0, 1440, 150}), (ScreenRect{0, 0, 1440, 150}));
  EXPECT_EQ(sentinel_strip(ScreenEdge::Top, ScreenRect{0, 0, 1440, 50}), (ScreenRect{0, 0, 1440, 60}));
  // With no work area known the strip falls back to a fixed place, y 700 to 900 and 1440 wide.
  EXPECT_EQ(sentinel_strip(ScreenEdge::Bottom, std::nullopt), (ScreenRect{0, 700, 1440, 200}));
  // The result is relative to the primary monitor's corner, so x = 1920 - 1920 = 0 while the 30 of
  // the panel stays.
  EXPECT_EQ(primary_work_area({ScreenRect{1920, 0, 1280, 800}, ScreenRect{1920, 30, 1280, 770}, {}}),
            (ScreenRect{0, 30, 1280, 770}));

  platform::SentinelFlags f{true, true, true, {0, 630, 1440, 200}};
  // The left and top edges belong to the strip and the right edge does not: x = 0 and 1439.5 are
  // inside, 1440 is outside.
  EXPECT_TRUE(drag_in_progress(f, 0, 630));
  EXPECT_TRUE(drag_in_progress(f, 1439.5, 829.5));
  EXPECT_FALSE(drag_in_progress(f, 700, 629.5));
  EXPECT_FALSE(drag_in_progress(f, 1440, 700));
  f.armed = false;
  EXPECT_FALSE(drag_in_progress(f, 700, 700));
  // Armed again before file_drag is cleared, so that the last check can fail for that flag alone.
  f.armed = true;
  f.file_drag = false;  // plain text never counts
  EXPECT_FALSE(drag_in_progress(f, 700, 700));
}

TEST(FullscreenCache, KeepsTheAnswerFor500Milliseconds) {
  FullscreenCache cache;
  const auto t0 = FullscreenCache::Instant{} + std::chrono::hours(1);
  size_t polls = 0;
  bool answer = true;
  // Counts its calls and returns the current `answer` by reference, so the test can tell a cached
  // reply from a fresh one.
  auto poll = [&] {
    ++polls;
    return answer;
  };
  EXPECT_TRUE(cache.is_fullscreen_app_active(t0, poll));
  // The real answer changes here, so the true expected next can only come from the cache, and the
  // poll count stays at 1.
  answer = false;
  EXPECT_TRUE(cache.is_fullscreen_app_active(t0 + std::chrono::microseconds(499999), poll));  // 499 whole ms
  EXPECT_EQ(polls, 1u);
  // At exactly 500 ms the kept answer has expired and poll runs again.
  EXPECT_FALSE(cache.is_fullscreen_app_active(t0 + std::chrono::milliseconds(500), poll));
  EXPECT_EQ(polls, 2u);
  // Counted from the new query.
  EXPECT_FALSE(cache.is_fullscreen_app_active(t0 + std::chrono::milliseconds(999), poll));
  // 999 ms after t0 is 499 ms after the second query, so that answer is still kept and no third
  // poll is made.
  EXPECT_EQ(polls, 2u);
}

TEST(ObservationCheck, FirstTextOnceThenTheSecond) {
  // The object remembers whether it has already reported a failure, so the order of calls decides
  // the text. report(true) prints nothing and does not use up the first text; the first false
  // prints it, and the two later ones print the second.
  ObservationCheck check;
  // Capturing starts before the first report and ends when the text is fetched, so the comparison
  // covers everything the four calls wrote to stderr.
  testing::internal::CaptureStderr();
  check.report(true);
  check.report(false);
  check.report(false);
  check.report(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kHooksNotYetGranted) + "\n" +
                                                        kHooksStillUngranted + "\n" + kHooksStillUngranted + "\n");
}

}  // namespace
}  // namespace activation
