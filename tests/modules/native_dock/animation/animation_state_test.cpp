#include "modules/native_dock/animation/animation_state.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace an = native_dock::animation;
using an::AnimationState;
using an::RevealPhase;
using native_dock::Instant;

const Instant t0 = Instant{} + 50s;

// One frame over a list whose every id is drawn.
void frame(AnimationState& a, const std::vector<std::string>& ids, Instant now) {
  a.relist(ids.size(), [&ids](size_t i) -> const std::string& { return ids[i]; }, now);
  a.begin_frame(ids, now);
}

TEST(Animation, RevealAndHideCurves) {
  struct Case {
    const char* what;
    RevealPhase phase;
    float from;
    std::vector<std::pair<int, float>> at_ms;  // elapsed, progress
  } cases[] = {
      {"reveal from 0 over 160 ms", RevealPhase::Revealing, 0.0f,
       {{0, 0}, {40, 0.25f}, {80, 0.5f}, {120, 0.75f}, {160, 1}, {500, 1}}},
      {"reveal from 0.4 over 96 ms", RevealPhase::Revealing, 0.4f, {{0, 0.4f}, {48, 0.7f}, {96, 1}}},
      {"hide from 1.0 over 130 ms", RevealPhase::Hiding, 1.0f, {{0, 1}, {65, 0.5f}, {130, 0}, {400, 0}}},
      {"hide from 0.5 over 65 ms", RevealPhase::Hiding, 0.5f, {{0, 0.5f}, {13, 0.4f}, {65, 0}}},
  };
  for (const auto& c : cases) {
    AnimationState a;
    a.phase = c.phase;
    a.reveal_from = c.from;
    a.reveal_started_at = t0;
    for (auto [ms, want] : c.at_ms) {
      EXPECT_NEAR(a.reveal_progress(t0 + std::chrono::milliseconds(ms)), want, 1e-5f) << c.what << " at " << ms;
    }
  }
  AnimationState a;
  a.phase = RevealPhase::Revealing;
  EXPECT_EQ(a.reveal_progress(t0), 1.0f);  // no start instant
  a.phase = RevealPhase::Hiding;
  EXPECT_EQ(a.reveal_progress(t0), 0.0f);
  a.phase = RevealPhase::Shown;
  EXPECT_EQ(a.reveal_progress(t0), 1.0f);
}

TEST(Animation, SmoothingFactors) {
  EXPECT_NEAR(an::smoothing(33, 85), 0.3217f, 1e-4f);
  EXPECT_NEAR(an::smoothing(33, 115), 0.2495f, 1e-4f);
  EXPECT_NEAR(an::smoothing(33, 133), 0.2197f, 1e-4f);
  // A stall counts as one 120 ms step.
  EXPECT_NEAR(an::smoothing(5000, 85), 0.7563f, 1e-4f);
  EXPECT_EQ(an::smoothing(5000, 85), an::smoothing(120, 85));
}

TEST(Animation, TicksMoveByTheElapsedTimeAndStopWhenSettled) {
  AnimationState a;
  frame(a, {"x"}, t0);
  ASSERT_TRUE(a.items.contains("x"));
  EXPECT_EQ(a.items["x"].size, 0);  // new: grows in
  EXPECT_TRUE(a.added_at.contains("x"));
  // The first tick takes 33 ms.
  EXPECT_TRUE(a.tick(t0, {{"x", 52}}, std::nullopt, false, false, 0, false));
  EXPECT_NEAR(a.items["x"].appear, 0.3217f, 1e-4f);
  EXPECT_NEAR(a.items["x"].size, 52 * an::smoothing(33, 115), 1e-4f);
  // After a stall of 5 s: 0.756 of the remaining way, no jump.
  float before = a.items["x"].appear;
  a.tick(t0 + 5s, {{"x", 52}}, std::nullopt, false, false, 0, false);
  EXPECT_NEAR(a.items["x"].appear, before + (1 - before) * 0.7563f, 1e-4f);
  // Every 33 ms until settled, exactly at the targets; then no more frames.
  Instant t = t0 + 5s;
  int ticks = 0;
  while (a.tick(t += 33ms, {{"x", 52}}, std::nullopt, false, false, 0, false)) ASSERT_LT(++ticks, 100);
  EXPECT_EQ(a.items["x"].appear, 1.0f);
  EXPECT_EQ(a.items["x"].size, 52.0f);
  EXPECT_FALSE(a.is_active());
  EXPECT_TRUE(a.has_recently_added(t0 + 2999ms));
  EXPECT_FALSE(a.has_recently_added(t0 + 3s));
}

TEST(Animation, ItemsExitAndComeBackSettled) {
  AnimationState a;
  frame(a, {"a", "b"}, t0);
  frame(a, {"a", "b"}, t0 + 10ms);
  a.items["b"].size = 60;
  a.items["b"].hover_amount = 0.8f;
  frame(a, {"a"}, t0 + 20ms);
  const auto& b = a.items.at("b");
  EXPECT_TRUE(b.exiting);
  EXPECT_EQ(b.target_size, 60);
  EXPECT_EQ(b.hover_amount, 0);
  EXPECT_TRUE(a.is_active());
  // Back during its exit: it finishes the exit first...
  frame(a, {"a", "b"}, t0 + 30ms);
  EXPECT_TRUE(a.items.at("b").exiting);
  // ...and is dropped after 500 ms even with exit below 0.95.
  a.items["b"].exit = 0.5f;
  a.tick(t0 + 520ms, {}, std::nullopt, false, false, 0, false);
  EXPECT_FALSE(a.items.contains("b"));
  // The next frame finds it in the previous ids: settled, no appear.
  frame(a, {"a", "b"}, t0 + 553ms);
  EXPECT_EQ(a.items.at("b").appear, 1.0f);
  EXPECT_EQ(a.items.at("b").size, 52.0f);
}

TEST(Animation, OnlyDrawnTilesHaveRecordsAndArrivalsOffTheBarAreRemembered) {
  std::vector<std::string> ids;
  for (int i = 0; i < 100; ++i) ids.push_back("i" + std::to_string(i));
  auto relist = [&ids](AnimationState& a, Instant t) {
    a.relist(ids.size(), [&ids](size_t i) -> const std::string& { return ids[i]; }, t);
  };
  AnimationState a;
  relist(a, t0);
  a.begin_frame({"i0", "i1", "i2"}, t0);
  EXPECT_EQ(a.items.size(), 3u);
  EXPECT_EQ(a.items.at("i1").size, 0);  // arrived: grows in
  EXPECT_EQ(a.added_at.size(), 100u);
  EXPECT_EQ(a.listed.size(), 100u);
  // Off the bar: gone without an exit, added without a record.
  ids.erase(ids.begin() + 50);
  ids.push_back("late");
  relist(a, t0 + 4s);
  a.begin_frame({"i0", "i1", "i2"}, t0 + 4s);
  EXPECT_EQ(a.items.size(), 3u);
  EXPECT_TRUE(a.has_recently_added(t0 + 4s));
  EXPECT_EQ(a.added_at.size(), 1u);
  // A drawn one gone: its tile exits, the next one shows settled.
  ids.erase(ids.begin() + 1);
  relist(a, t0 + 5s);
  a.begin_frame({"i0", "i2", "i3"}, t0 + 5s);
  EXPECT_TRUE(a.items.at("i1").exiting);
  EXPECT_EQ(a.items.at("i3").appear, 1.0f);
  // Fewer tiles drawn: the records of the listed ones off the bar go at
  // once, the exit stays.
  a.begin_frame({"i0"}, t0 + 5s);
  EXPECT_EQ(a.items.size(), 2u);
  EXPECT_TRUE(a.items.contains("i1"));
  // Drawn again later: settled, not grown in.
  a.begin_frame({"i0", "late"}, t0 + 5s);
  EXPECT_EQ(a.items.at("late").appear, 1.0f);
}

TEST(Animation, ReducedMotionSnapsInOneTick) {
  AnimationState a;
  frame(a, {"a", "gone"}, t0);
  frame(a, {"a"}, t0 + 10ms);
  a.show_pulse_at = t0;
  a.top_area_target = 34;
  EXPECT_FALSE(a.tick(t0 + 20ms, {{"a", 60}}, std::string("a"), true, true, 0, true));
  EXPECT_EQ(a.items.at("a").size, 60);
  EXPECT_EQ(a.items.at("a").appear, 1);
  EXPECT_EQ(a.items.at("a").hover_amount, 1);
  EXPECT_FALSE(a.items.contains("gone"));
  EXPECT_EQ(a.menu_progress, 1);
  EXPECT_EQ(a.tooltip_alpha, 0);  // a menu is open: no tooltip
  EXPECT_EQ(a.top_area_height, 34);
  EXPECT_FALSE(a.show_pulse_at);
}

TEST(Animation, PulsePhasesAndTooltip) {
  AnimationState a;
  a.show_pulse_at = t0;
  EXPECT_TRUE(a.tick(t0 + 419ms, {}, std::nullopt, false, false, 0, false));
  EXPECT_FALSE(a.tick(t0 + 420ms, {}, std::nullopt, false, false, 0, false));
  EXPECT_FALSE(a.show_pulse_at);
  // A reveal finishes on the first tick at 0.999.
  a.phase = RevealPhase::Revealing;
  a.reveal_from = 0;
  a.reveal_started_at = t0;
  a.tick(t0 + 159ms, {}, std::nullopt, false, false, 0, false);
  EXPECT_EQ(a.phase, RevealPhase::Revealing);
  a.tick(t0 + 160ms, {}, std::nullopt, false, false, 0, false);
  EXPECT_EQ(a.phase, RevealPhase::Shown);
  EXPECT_EQ(a.reveal_from, 1);
  // The tooltip keeps its item while it fades out.
  a.tick(t0 + 200ms, {}, std::nullopt, false, true, 3, false);
  EXPECT_EQ(a.tooltip_item, 3u);
  Instant t = t0 + 200ms;
  for (int i = 0; i < 40; ++i) {
    a.tick(t += 33ms, {}, std::nullopt, false, false, 0, false);
    if (a.tooltip_alpha > 0.005f) {
      EXPECT_EQ(a.tooltip_item, 3u);
    }
  }
  EXPECT_FALSE(a.tooltip_item);
}

}  // namespace
