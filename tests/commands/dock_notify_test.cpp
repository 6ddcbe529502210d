/*
 * Checks how a notice for the user is built, written as JSON, sent to the windows and kept in the
 * history. A release outcome becomes a notice or nothing, and a notice is emitted first as a toast
 * and then, if there is a state, recorded and announced as a history entry. The emit function is a
 * lambda that collects names and payloads, so the order of events can be checked without an
 * application.
 */
#include "commands/dock_notify.h"

#include <gtest/gtest.h>

namespace cm = commands;
using namespace std::chrono;

namespace {

TEST(Notice, JsonKeysInOrderWithNullMessage) {
  // The dumped text is compared, so the key order is fixed too, and a missing message must appear
  // as null.
  EXPECT_EQ(notices::to_json(notices::Notice::info("Released a.txt", "Put back into Desktop.")).dump(),
            R"({"kind":"info","title":"Released a.txt","message":"Put back into Desktop."})");
  EXPECT_EQ(notices::to_json(notices::Notice::warn("Couldn't put a back", "denied")).dump(),
            R"({"kind":"warn","title":"Couldn't put a back","message":"denied"})");
  EXPECT_EQ(notices::to_json(notices::Notice{notices::Notice::Kind::Error, "x", std::nullopt}).dump(),
            R"({"kind":"error","title":"x","message":null})");
}

TEST(DockNotify, MillisecondsSinceEpochNeverNegative) {
  // 123.999999 ms must come out as 123, cut off and not rounded up. The cast is needed because the
  // clock's own tick may be coarser than a nanosecond.
  system_clock::time_point t(duration_cast<system_clock::duration>(seconds(1740816942) + nanoseconds(123999999)));
  EXPECT_EQ(cm::unix_millis(t), 1740816942123);
  EXPECT_EQ(cm::unix_millis(system_clock::time_point{}), 0);
  // A time before the epoch is held at 0 instead of turning negative.
  EXPECT_EQ(cm::unix_millis(system_clock::time_point(-seconds(5))), 0);
}

}  // namespace

#include "common/uuid.h"
#include "state/app_state.h"
#include "support/temp_home.h"

namespace {

class EmitDockNotifyTest : public test_support::TempHome {};

TEST_F(EmitDockNotifyTest, EmitsNoticeThenRecordsAndAnnouncesEntry) {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  cm::EmitFn emit = [&](const char* name, const nlohmann::ordered_json& payload) { events.emplace_back(name, payload); };

  cm::emit_dock_notify(emit, nullptr, notices::Notice::info("Early", "before the state"));
  ASSERT_EQ(events.size(), 1u) << "no state yet: the windows get the toast only";
  EXPECT_EQ(events[0].first, "dock-notify");

  events.clear();
  auto state = state::AppState::load(dir() / "data");
  auto before = cm::unix_millis(system_clock::now());
  cm::emit_dock_notify(emit, state.get(), notices::Notice::warn("Couldn't put a.txt back", "denied"));
  // The same notice again is not merged with the first: each call sends two events and adds an
  // entry with its own id.
  cm::emit_dock_notify(emit, state.get(), notices::Notice::warn("Couldn't put a.txt back", "denied"));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "dock-notify");
  EXPECT_EQ(events[0].second.dump(), R"({"kind":"warn","title":"Couldn't put a.txt back","message":"denied"})");
  EXPECT_EQ(events[1].first, "notification-added");
  auto history = state->notification_history();
  ASSERT_EQ(history.size(), 2u);
  // The fourth event announces the second call's entry, which stands at the front of the history.
  EXPECT_EQ(events[3].second, history[0].serialize()) << "newest first";
  EXPECT_EQ(history[0].kind, state::NotificationKind::Warn);
  EXPECT_EQ(history[0].title, "Couldn't put a.txt back");
  EXPECT_EQ(history[0].message, "denied");
  EXPECT_TRUE(common::is_uuid(history[0].id));
  EXPECT_NE(history[0].id, history[1].id);
  EXPECT_GE(static_cast<int64_t>(history[0].at), before);
}

}  // namespace

namespace {

TEST(ReleaseNotice, FolderTextsAndOutcomesWithoutNotice) {
  using stash::ReleaseOutcome;
  // The message names the parent folder only when it has a usable name. The root, a bare file name
  // and a folder with the byte 0xff, which is not valid UTF-8, all fall back to the general text.
  // The delimiter j is needed where the text itself contains a closing parenthesis followed by a
  // quote.
  struct Case {
    ReleaseOutcome outcome;
    std::string json;  // the notice, or "none"
  } cases[] = {
      {ReleaseOutcome::released("report.pdf", "/home/me/Desktop/report.pdf"),
       R"({"kind":"info","title":"Released report.pdf","message":"Put back into Desktop."})"},
      {ReleaseOutcome::released("report.pdf", "/report.pdf"),
       R"({"kind":"info","title":"Released report.pdf","message":"Put back into its original folder."})"},
      {ReleaseOutcome::released("r", "report.pdf"),
       R"({"kind":"info","title":"Released r","message":"Put back into its original folder."})"},
      {ReleaseOutcome::released("r", "/home/bad\xff/r"),
       R"({"kind":"info","title":"Released r","message":"Put back into its original folder."})"},
      {ReleaseOutcome::restore_failed("a.txt", "Permission denied (os error 13)"),
       R"j({"kind":"warn","title":"Couldn't put a.txt back","message":"Permission denied (os error 13)"})j"},
      {ReleaseOutcome::removed_only("a.txt"), "none"},
      {ReleaseOutcome::not_found(), "none"},
  };
  for (const auto& c : cases) {
    auto notice = notices::release_notice(c.outcome);
    EXPECT_EQ(notice ? notices::to_json(*notice).dump() : "none", c.json);
  }
}

}  // namespace
