// The engine's step, driven by timed sequences of events: what a window
// hears, what the dock is asked and when the engine wants to wake.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "modules/activation/engine_state.h"

namespace activation {
namespace {

using platform::InputEvent;
using platform::InputKey;
using ms = std::chrono::milliseconds;

// Sequence times count from here, so a default Instant lies two hours before each test event and
// can't be mistaken for a recorded time.
const Instant kT0 = Instant{} + std::chrono::hours(2);

// Stands in for what the engine asks the outside world. Tests set the answers directly and may
// change them between steps. The two counters record how often the costlier questions are asked,
// which lets a test check the timing of the reads as well as their result.
struct Queries : EngineQueries {
  size_t stash = 0;
  bool fullscreen = false;
  platform::SentinelFlags flags;  // inactive: the probe passes
  size_t sentinel_reads = 0, fullscreen_reads = 0;
  size_t stash_count() override { return stash; }
  bool fullscreen_app_active(Instant) override {
    ++fullscreen_reads;
    return fullscreen;
  }
  platform::SentinelFlags sentinel() override {
    ++sentinel_reads;
    return flags;
  }
  // Left unset, the engine has to go by its own record of what it showed. Only the test about the
  // dock's own shows and hides sets it.
  std::optional<bool> dock;  // none: the dock does not say
  std::optional<bool> dock_shown() override { return dock; }
};

// One event of a sequence, at a time in ms from the start.
struct At {
  // Inside the struct this member hides the ms alias, which is still the duration type elsewhere,
  // as in ms(at.ms) in play.
  int ms;
  EngineEvent event;
};

// Only moves carry a position. The press and release builders take none, so a drag starts from
// wherever the last mv left the pointer.
At mv(int t, double x, double y) { return {t, InputEvent::mouse_move(x, y)}; }
At down(int t) { return {t, InputEvent::button_press()}; }
At up(int t) { return {t, InputEvent::button_release()}; }
At kp(int t, InputKey k) { return {t, InputEvent::key_press(k)}; }
At kr(int t, InputKey k) { return {t, InputEvent::key_release(k)}; }
At tick(int t) { return {t, Timeout{}}; }

// Turns an effect into a short string so that a whole sequence can be compared as a list. The
// cursor position is dropped here, which is why EventsCarryTheCursor calls step itself.
std::string text(const Effect& e) {
  switch (e.kind) {
    case Effect::Kind::Emit:
      // The trigger is optional: an activation reads "emit activated clutchKey", while dragging
      // and idle events have no trigger and end after the phase.
      return fmt::format("emit {}{}", name_of(e.event.phase), e.event.trigger ? std::string(" ") + name_of(*e.event.trigger) : "");
    case Effect::Kind::Show:
      // A grace time is part of the text, so a show by the hotkey ("show 2500") can't pass for a
      // show by a trigger ("show").
      return e.grace_ms ? fmt::format("show {}", *e.grace_ms) : "show";
    case Effect::Kind::Hide: return "hide";
    case Effect::Kind::SpaceNotice: return "space";
    case Effect::Kind::Arm: return e.armed ? "arm on" : "arm off";
  }
  // The switch has no default, so this is reached only by a kind outside the listed ones.
  return "?";
}

// Shared settings that the expected values below depend on. With a drag distance of 5, a move by
// (3, 4) is exactly long enough and a move by (3, 3), about 4.24, is not. Changing a number here
// shifts many cases at once.
ActivationConfig config(std::vector<ActivationTriggerKind> triggers = {ActivationTriggerKind::ClutchKey}) {
  ActivationConfig c;
  c.enabled_triggers = std::move(triggers);
  c.clutch_key = "ShiftLeft";
  c.dwell_edge = ScreenEdge::Bottom;
  c.dwell_threshold_ms = 400;
  c.drag_distance_threshold = 5.0;
  c.edge_margin_px = 120.0;
  c.suppress_in_fullscreen = true;
  c.edge_alignment = EdgeAlignment::Center;
  return c;
}

// The last two numbers are the top and bottom edges, not a top and a height: with a margin of 120
// the bottom zone begins at 830 - 120 = 710.
const ScreenBounds kBounds{0, 1440, 25, 830};  // dwell zone: y >= 710, 460 <= x <= 980

struct Run {
  std::vector<std::string> effects;
  // Empty when the last step asked for no wake, even if an earlier step of the same sequence asked
  // for one.
  std::optional<ms> last_wake;  // after the last step, from its time
};

// Feeds the events to the engine in order and gathers the effects of all steps. Engine and queries
// come by reference and keep their state, so a test can call this several times on one engine,
// check in between and go on with later times. Nothing waits: time is only the number in each
// event.
Run play(EngineState& s, Queries& q, const std::vector<At>& seq) {
  Run r;
  for (const auto& at : seq) {
    auto now = kT0 + ms(at.ms);
    auto res = s.step(at.event, now, q);
    for (const auto& e : res.effects) r.effects.push_back(text(e));
    // The engine answers with an absolute time. Taking off the step's own time gives a delay that
    // can be compared with a plain number such as 16 ms.
    r.last_wake = res.wake ? std::optional<ms>(std::chrono::duration_cast<ms>(*res.wake - now)) : std::nullopt;
  }
  return r;
}

// The fields after want have defaults, and the table fills them by position. A case that needs
// only a stash count must therefore still spell out the two before it, as in "false, {}, 1".
struct Case {
  const char* name;
  ActivationConfig config;
  std::vector<At> seq;
  std::vector<std::string> want;
  bool fullscreen = false;
  platform::SentinelFlags flags = {};
  size_t stash = 0;
};

// Each case plays one sequence on a new engine and compares the full list of effects, so an extra
// effect fails as surely as a lacking one. The lists hold no times: a moment shows only through
// the order of effects and through where a sequence stops.
TEST(EngineStep, TimedSequences) {
  // The dwell edge is listed first on purpose. When both triggers are ready in the same step, the
  // clutch key still names the event, so list order does not decide.
  auto both = config({ActivationTriggerKind::DwellEdge, ActivationTriggerKind::ClutchKey});
  auto both_at_once = both;
  // With no waiting time the dwell is due as soon as a drag is in the zone, which makes both
  // triggers ready in one step.
  both_at_once.dwell_threshold_ms = 0;
  // A dwell case enters the zone with the move to y = 720 at 2 ms, so it is due at 2 + 400 = 402.
  // After leaving at 300 and coming back at 301, it is due at 301 + 400 = 701, the last tick of
  // that case; reaching the threshold exactly is enough.
  auto dwell = config({ActivationTriggerKind::DwellEdge});
  // The third flag is what differs from the next set: the sentinel is there but reports no file
  // drag, which blocks the dwell edge and leaves the clutch key alone.
  platform::SentinelFlags no_file_drag{true, true, false, {0, 630, 1440, 200}};
  // The rectangle is a position and a size: it spans y from 630 to 830, so the pointer at y = 720
  // is over it.
  platform::SentinelFlags file_drag{true, true, true, {0, 630, 1440, 200}};
  // Same flags, but the rectangle ends at y = 25 + 200 = 225, far above the pointer at 720. A file
  // drag alone is not enough; it must be where the pointer is.
  platform::SentinelFlags file_drag_elsewhere{true, true, true, {0, 25, 1440, 200}};

  // In the empty-stash case the release at 100 makes the hide due at 100 + 2000 = 2100, and the
  // tick at 2116 must not hide again. In the hotkey case KeyS goes down at 2 and again at 3
  // without a release: the second is a key repeat and must not toggle. Only after all three keys
  // were released and pressed again does the hide come.
  std::vector<Case> cases = {
      {"a click inside the drag distance emits nothing and arms nothing", config(),
       {mv(0, 100, 100), down(1), mv(2, 102, 102), up(3)}, {}},
      {"a move of exactly the distance starts a drag", config(),
       {mv(0, 100, 100), down(1), mv(2, 103, 104)}, {"arm on", "emit dragging"}},
      {"a move short of the distance does not", config(), {mv(0, 100, 100), down(1), mv(2, 103, 103)}, {}},
      {"the press point is the last known position, not the press's own", config(),
       {mv(0, 100, 100), down(1), mv(2, 300, 300), up(3), down(4), mv(5, 302, 302)}, {"arm on", "emit dragging", "arm off", "emit idle"}},
      {"back at the press point the drag goes on until release", config(),
       {mv(0, 100, 100), down(1), mv(2, 110, 100), mv(3, 100, 100), up(4)},
       {"arm on", "emit dragging", "arm off", "emit idle"}},
      {"clutch held first: activated then idle, never dragging", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), mv(4, 120, 100), up(5)},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle"}},
      {"the right Shift is not the left", config(),
       {kp(0, InputKey::ShiftRight), mv(1, 100, 100), down(2), mv(3, 110, 100), up(4)},
       {"arm on", "emit dragging", "arm off", "emit idle"}},
      {"clutch pressed during the drag fires then", config(),
       {mv(0, 100, 100), down(1), mv(2, 110, 100), kp(3, InputKey::ShiftLeft), up(4)},
       {"arm on", "emit dragging", "show", "emit activated clutchKey", "arm off", "emit idle"}},
      {"a clutch key held over a drag's end is forgotten", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), up(4), down(5), mv(6, 130, 100), up(7)},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle", "arm on", "emit dragging", "arm off",
        "emit idle"}},
      {"both triggers at once: the clutch key names the event", both_at_once,
       {kp(0, InputKey::ShiftLeft), mv(1, 700, 800), down(2), mv(3, 700, 810)},
       {"arm on", "show", "emit activated clutchKey"}},
      {"suppressed while a full-screen program is in front", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), tick(20), up(30)},
       {"arm on", "emit dragging", "arm off", "emit idle"}, true},
      {"no sentinel: the dwell fires unprobed, by time alone", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), tick(400), tick(402), up(500)},
       {"arm on", "emit dragging", "show", "emit activated dwellEdge", "arm off", "emit idle"}},
      {"leaving the zone once restarts the dwell", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), mv(300, 700, 600), mv(301, 700, 720), tick(500), tick(701)},
       {"arm on", "emit dragging", "show", "emit activated dwellEdge"}},
      {"a sentinel without a file drag holds the dwell back", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), tick(450), up(500)},
       {"arm on", "emit dragging", "arm off", "emit idle"}, false, no_file_drag},
      {"a file drag over the strip lets it fire", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), tick(450)},
       {"arm on", "emit dragging", "show", "emit activated dwellEdge"}, false, file_drag},
      {"a file drag away from the pointer does not", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), tick(450)}, {"arm on", "emit dragging"}, false,
       file_drag_elsewhere},
      {"the clutch key needs no probe", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100)},
       {"arm on", "show", "emit activated clutchKey"}, false, no_file_drag},
      {"the hotkey shows with a 2500 ms grace, a second full press hides", config(),
       {kp(0, InputKey::ControlLeft), kp(1, InputKey::ShiftLeft), kp(2, InputKey::KeyS), kp(3, InputKey::KeyS),
        kr(4, InputKey::KeyS), kr(5, InputKey::ShiftLeft), kr(6, InputKey::ControlLeft), kp(7, InputKey::ControlLeft),
        kp(8, InputKey::ShiftLeft), kp(9, InputKey::KeyS)},
       {"show 2500", "hide"}},
      {"held, another key's release toggles again", config(),
       {kp(0, InputKey::ControlLeft), kp(1, InputKey::ShiftLeft), kp(2, InputKey::KeyS), kp(3, InputKey::KeyA),
        kr(4, InputKey::KeyA)},
       {"show 2500", "hide"}},
      {"Space alone while idle, each press and repeat", config(),
       {kp(0, InputKey::Space), kp(1, InputKey::Space), kr(2, InputKey::Space)}, {"space", "space"}},
      {"Space with a modifier, or during a drag, is no notice", config(),
       {kp(0, InputKey::AltRight), kp(1, InputKey::Space), kr(2, InputKey::AltRight), kr(3, InputKey::Space),
        mv(4, 100, 100), down(5), mv(6, 110, 100), kp(7, InputKey::Space)},
       {"arm on", "emit dragging"}},
      {"an empty stash: hidden 2000 ms after the release", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), up(100), tick(2099), tick(2100),
        tick(2116)},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle", "hide"}},
      {"an item in the stash: the engine does not hide", config(),
       {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), up(100), tick(2100), tick(5000)},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle"}, false, {}, 1},
      {"shown by the hotkey after a drag ended: stays up", config(),
       {mv(0, 100, 100), down(1), mv(2, 110, 100), up(3), kp(4, InputKey::ControlLeft), kp(5, InputKey::ShiftLeft),
        kp(6, InputKey::KeyS), tick(2100), tick(4000)},
       {"arm on", "emit dragging", "arm off", "emit idle", "show 2500"}},
      {"a settings change mid-drag: fresh triggers, the dwell clock starts again", dwell,
       {mv(0, 700, 700), down(1), mv(2, 700, 720), {200, EngineSettings{dwell, ""}}, tick(450), mv(500, 701, 720),
        tick(899), tick(900)},
       {"arm on", "emit dragging", "show", "emit activated dwellEdge"}},
      {"a settings change that drops the trigger holds it for the rest of the drag", both,
       {mv(0, 100, 100), down(1), mv(2, 110, 100), {3, EngineSettings{dwell, ""}}, kp(4, InputKey::ShiftLeft),
        up(5)},
       {"arm on", "emit dragging", "arm off", "emit idle"}},
      {"rebuilt triggers know no held clutch key", config(),
       {kp(0, InputKey::ShiftLeft), {1, EngineSettings{config(), ""}}, mv(2, 100, 100), down(3), mv(4, 110, 100)},
       {"arm on", "emit dragging"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New queries and a new engine for each case, since held keys, the drag phase and the shown
    // state would otherwise carry over into the next one.
    Queries q;
    q.fullscreen = c.fullscreen;
    q.flags = c.flags;
    q.stash = c.stash;
    // The second setting is the hotkey's text and the last argument says that there is a dock.
    // Without a dock the show, hide and space effects in the table would not come.
    EngineState s({c.config, "ControlLeft+ShiftLeft+KeyS"}, kBounds, true);
    EXPECT_EQ(play(s, q, c.seq).effects, c.want);
  }
}

// One engine lives through the whole test, and each play call continues where the one before
// stopped. The order of the lines is therefore part of the test, and the times must go on rising.
TEST(EngineStep, WakesOnlyWhileADragRunsOrAHideIsDue) {
  Queries q;
  EngineState s({config(), "ControlLeft+ShiftLeft+KeyS"}, kBounds, true);
  // Between drags nothing a time-out could change: no wake, no effect.
  auto idle = play(s, q, {tick(0), kp(1, InputKey::ShiftRight), tick(500), mv(600, 100, 100)});
  EXPECT_TRUE(idle.effects.empty());
  EXPECT_EQ(idle.last_wake, std::nullopt);
  EXPECT_EQ(play(s, q, {down(700)}).last_wake, std::nullopt);  // button down, not yet a drag
  // The pointer moved 20 from the press point, past the distance of 5, so a drag runs and the
  // engine needs regular wakes even if no input comes.
  EXPECT_EQ(play(s, q, {mv(701, 120, 100)}).last_wake, ms(16));
  // Activation does not end the wakes: the drag still runs until the release.
  EXPECT_EQ(play(s, q, {kp(702, InputKey::ShiftLeft)}).last_wake, ms(16));  // activated
  // Released over an empty stash: every 16 ms until the hide, then nothing.
  EXPECT_EQ(play(s, q, {up(800)}).last_wake, ms(16));
  // The release at 800 makes the hide due at 2800. The tick after it shows that the hide comes
  // once and that the engine then asks for no further wake.
  auto hide = play(s, q, {tick(2800), tick(2816)});
  EXPECT_EQ(hide.effects, std::vector<std::string>{"hide"});
  EXPECT_EQ(hide.last_wake, std::nullopt);
  EXPECT_EQ(s.phase(), ActivationPhase::Idle);
  // Cleared together with the hide, so the engine no longer counts the dock as its own doing.
  EXPECT_FALSE(s.shown_by_engine());
}

// The hotkey against the dock's own word on whether it is up: whatever hid
// it (its auto-hide, its menu's Hide, the tray, a drag-out's exit), a press
// while it is hidden shows it, a press while it is up hides it.
TEST(EngineStep, TheHotkeyFollowsTheDocksOwnShowsAndHides) {
  // A full press and release of the three keys, taking six milliseconds from t. Releasing them all
  // matters: the next call must count as a new press and not as a repeat of a held combination.
  auto hotkey = [](int t) {
    return std::vector<At>{kp(t, InputKey::ControlLeft), kp(t + 1, InputKey::ShiftLeft), kp(t + 2, InputKey::KeyS),
                           kr(t + 3, InputKey::KeyS), kr(t + 4, InputKey::ShiftLeft), kr(t + 5, InputKey::ControlLeft)};
  };
  struct Step {
    // Set before the step's events are played, so it already holds for the first of them.
    std::optional<bool> dock;  // what the dock says from here on
    std::vector<At> seq;
  };
  struct HideCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;
    size_t stash = 0;
  };
  // In the first case the engine itself showed the dock at the first press, and by its own record
  // the second press would hide it, as in the timed sequences. The dock's answer of false wins, so
  // both presses show. In the last case the dock is already down at the release, and no hide
  // follows at 100 + 2000 = 2100.
  std::vector<HideCase> cases = {
      {"shown by the hotkey, hidden by the dock: the first press shows it again",
       {{false, hotkey(0)}, {false, hotkey(3000)}}, {"show 2500", "show 2500"}},
      {"shown by a trigger, hidden by the dock: the press shows it",
       {{false, {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100), up(4), kr(5, InputKey::ShiftLeft)}},
        {false, hotkey(3000)}},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle", "show 2500"}, 1},
      {"shown from the tray: the first press hides it", {{true, hotkey(0)}}, {"hide"}},
      {"hidden by the dock before the release: no hide of the engine's own later",
       {{false, {kp(0, InputKey::ShiftLeft), mv(1, 100, 100), down(2), mv(3, 110, 100)}},
        {false, {up(100), tick(2100), tick(2116)}}},
       {"arm on", "show", "emit activated clutchKey", "arm off", "emit idle"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Queries q;
    // An item in the stash keeps the engine from planning a hide after the release, so that only
    // the hotkey acts in the case that sets it.
    q.stash = c.stash;
    EngineState s({config(), "ControlLeft+ShiftLeft+KeyS"}, kBounds, true);
    // Collects over all steps of a case, because play returns only the effects of its own call.
    std::vector<std::string> got;
    for (const auto& step : c.steps) {
      // Changes the answer between two play calls while the engine keeps its state, as when the
      // dock goes up or down without the engine's doing.
      q.dock = step.dock;
      auto r = play(s, q, step.seq);
      got.insert(got.end(), r.effects.begin(), r.effects.end());
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(EngineStep, SentinelAndFullScreenAreReadOnlyWhenATriggerCouldFire) {
  Queries q;
  // A sentinel that is present but sees no file drag: the dwell can't fire, so its being asked
  // shows in the counter alone.
  q.flags = {true, true, false, {}};
  // The same trigger twice. If each entry built its own, the due step would read the sentinel
  // twice.
  auto dwell = config({ActivationTriggerKind::DwellEdge, ActivationTriggerKind::DwellEdge});
  EngineState s({dwell, ""}, kBounds, true);
  play(s, q, {mv(0, 700, 700), down(1), mv(2, 700, 720)});
  EXPECT_EQ(q.sentinel_reads, 0u);  // the dwell is not yet due
  // Three events were played but only the move that starts the drag could lead to an activation,
  // so one read is expected.
  EXPECT_EQ(q.fullscreen_reads, 1u);
  // The zone was entered at 2, so at 450 the 400 ms have passed and the sentinel's answer matters
  // for the first time.
  play(s, q, {tick(450)});
  EXPECT_EQ(q.sentinel_reads, 1u);  // once per step, one trigger built for two entries
}

TEST(EngineStep, WithoutADockTriggersStillEmit) {
  Queries q;
  // The last argument is false: there is no dock to show or hide.
  EngineState s({config(), "ControlLeft+ShiftLeft+KeyS"}, kBounds, false);
  // Space and the full hotkey must give no effect here. ShiftLeft is both a part of the hotkey and
  // the clutch key, and it stays down, so the drag that follows activates at once.
  auto r = play(s, q, {kp(0, InputKey::Space), kp(1, InputKey::ControlLeft), kp(2, InputKey::ShiftLeft),
                       kp(3, InputKey::KeyS), mv(4, 100, 100), down(5), mv(6, 110, 100), up(7), tick(3000)});
  // The same drag with a dock would add "show" before the activated event. Windows hear the same
  // events either way.
  EXPECT_EQ(r.effects, (std::vector<std::string>{"arm on", "emit activated clutchKey", "arm off", "emit idle"}));
  EXPECT_FALSE(s.shown_by_engine());  // the hide after release clears it, dock or not
}

// Key names must say which side they mean, as "ControlLeft" does. Texts that match no key switch
// the feature off; they neither fail nor fall back to another key.
TEST(EngineStep, HotkeyAndClutchTextsThatNameNoKeyDisableThem) {
  Queries q;
  auto c = config();
  c.clutch_key = "Foo";
  EngineState s({c, "Control+Shift+S"}, kBounds, true);
  // ShiftLeft is held when the drag starts, so a clutch setting that fell back to it would show up
  // as an activation.
  auto r = play(s, q, {kp(0, InputKey::ControlLeft), kp(1, InputKey::ShiftLeft), kp(2, InputKey::KeyS),
                       mv(3, 100, 100), down(4), mv(5, 110, 100)});
  EXPECT_EQ(r.effects, (std::vector<std::string>{"arm on", "emit dragging"}));
}

// Every step happens at the same instant, so nothing here depends on time passing. The half pixels
// check that positions are not rounded; values ending in .5 are exact in binary and can be
// compared directly.
TEST(EngineStep, EventsCarryTheCursor) {
  Queries q;
  EngineState s({config(), ""}, kBounds, true);
  auto res = s.step(InputEvent::mouse_move(812, 436.5), kT0, q);
  s.step(InputEvent::button_press(), kT0, q);
  res = s.step(InputEvent::mouse_move(812, 446.5), kT0, q);
  ASSERT_EQ(res.effects.size(), 2u);
  // The first effect arms the sentinel, so the event comes second. It carries the position of the
  // move that started the drag, not the press point.
  EXPECT_EQ(res.effects[1].event, (ActivationEvent{ActivationPhase::Dragging, std::nullopt, 812, 446.5}));
  // A key press has no position of its own, so both the show and the event must use the last one
  // the mouse gave.
  res = s.step(InputEvent::key_press(InputKey::ShiftLeft), kT0, q);
  ASSERT_EQ(res.effects.size(), 2u);
  EXPECT_EQ(res.effects[0].x, 812);
  EXPECT_EQ(res.effects[0].y, 446.5);
  EXPECT_EQ(res.effects[1].event,
            (ActivationEvent{ActivationPhase::Activated, ActivationTriggerKind::ClutchKey, 812, 446.5}));
}

}  // namespace
}  // namespace activation
