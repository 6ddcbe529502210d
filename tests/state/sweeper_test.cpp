/*
 * Checks the stash sweep from two sides: the step that turns a report's counts into a log line and
 * an optional notice, and the whole pass run on a real stash with staged files on disk. The
 * fixture stages real files and back-dates them, so a test can age an item without waiting. Each
 * pass test loads the stash, runs the pass, then compares the outcome with what was staged. The
 * last one runs the pass on a second thread to probe a lock in the middle of a redraw.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "modules/augment/staging/staging.h"
#include "state/sweeper.h"
#include "common/uuid.h"
#include "support/fake_announcer.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using notices::Notice;

// The counts in `report` are expired, restored and failed, in that order. An expired item whose
// source still exists adds to the first count only.
struct DescribeCase {
  stash::SweepReport report;
  const char* log;  // nullptr: none
  std::optional<Notice> notice;
};

TEST(SweepDescription, LogLineAndNoticeFollowTheCounts) {
  const std::string put_back = "TTL expired -- moved files put back where they came from.";
  const std::string failed =
      "Some sources couldn't be restored (parent folder gone or permission denied). The staged copies were still "
      "cleaned up.";
  // Any expired item earns a log line, but a notice needs a restore or a failure, and one failure
  // turns it from info to warn. In {5, 3, 1} the remaining 5 - 3 - 1 = 1 item needed no restore,
  // and neither text mentions it.
  const DescribeCase cases[] = {
      {{0, 0, 0}, nullptr, std::nullopt},
      {{2, 0, 0},
       "stash-sweeper: pruned 2 expired item(s) (0 released back to source, 0 restore failures)",
       std::nullopt},
      {{1, 1, 0},
       "stash-sweeper: pruned 1 expired item(s) (1 released back to source, 0 restore failures)",
       Notice::info("Returned 1 stashed file", put_back)},
      {{2, 0, 2},
       "stash-sweeper: pruned 2 expired item(s) (0 released back to source, 2 restore failures)",
       Notice::warn("Returned 0 stashed files, 2 couldn't be restored", failed)},
      {{5, 3, 1},
       "stash-sweeper: pruned 5 expired item(s) (3 released back to source, 1 restore failures)",
       Notice::warn("Returned 3 stashed files, 1 couldn't be restored", failed)},
  };
  for (const DescribeCase& c : cases) {
    auto pass = state::describe_sweep(c.report);
    EXPECT_EQ(pass.report, c.report);
    EXPECT_EQ(pass.log_line.has_value(), c.log != nullptr);
    // Tests both sides so that a missing line fails the check above instead of dereferencing an
    // empty optional here.
    if (c.log && pass.log_line) {
      EXPECT_EQ(*pass.log_line, c.log);
    }
    EXPECT_EQ(pass.notice, c.notice) << c.report.expired << "/" << c.report.restored;
  }
}

// A state with its stash, preferences and persister; staged copies go to
// the test program's staging root.
class SweeperTest : public test_support::TempHome {
 protected:
  // The base runs first because root() is used below for the store's folder, and `prefs` must
  // exist before set_ttl replaces its value. With a TTL of one hour, an item aged 7200 seconds is
  // expired and one aged 60 is not.
  void SetUp() override {
    TempHome::SetUp();
    state_.prefs = std::make_shared<state::SharedPreferences>();
    set_ttl(1);
    state_.stash = std::make_shared<stash::StashManager>();
    state_.persister = persistence::Persister::create(std::make_shared<persistence::Store>(root() / "data"));
    state_.notifications = std::make_shared<state::NotificationHistory>();
  }

  // Swaps in a whole new Preferences, so every other field goes back to its default.
  void set_ttl(uint32_t hours) {
    preferences::Preferences p;
    p.general.stash_ttl_hours = hours;
    state_.prefs->replace(std::make_shared<const preferences::Preferences>(p));
  }

  // An item staged from a real file, aged by `age_secs`.
  stash::StashItem staged(const std::string& name, uint64_t age_secs) {
    fs::path source = root() / "home" / name;
    write_file(source, "contents of " + name);
    auto copy = augment::staging::stage_path(source);
    EXPECT_TRUE(copy.ok());
    stash::StashItem item;
    item.id = common::uuid_v4();
    item.name = name;
    item.path = source.string();
    item.staged_path = copy->string();
    // Back-dating the stamp is what ages the item: 7200 makes it look staged two hours ago.
    item.staged_at = stash::types::current_unix_seconds() - age_secs;
    return item;
  }

  state::AppState state_;
  test_support::FakeAnnouncer announcer_;
};

// Three items are two hours old against a one-hour TTL and one is a minute old. Of the three, the
// first lost only its file and is restored, the second still has its source and needs nothing, and
// the third lost its folder and fails, which gives {3, 1, 1}.
TEST_F(SweeperTest, ExpiredItemsGoHomeWhereTheirSourceIsFree) {
  auto moved_away = staged("moved.txt", 7200);
  auto still_there = staged("kept.txt", 7200);
  auto parent_gone = staged("gone/deep.txt", 7200);
  auto fresh = staged("fresh.txt", 60);
  fs::remove(*moved_away.path);
  fs::remove_all(root() / "home" / "gone");
  state_.stash->hydrate_from_manifest({moved_away, still_there, parent_gone, fresh}, false);

  auto pass = state::run_sweep_pass(state_, announcer_);

  EXPECT_EQ(pass.report, (stash::SweepReport{3, 1, 1}));
  EXPECT_EQ(read_file(*moved_away.path), "contents of moved.txt");
  // The folder around the staged copy must go along with the file, even for the item whose restore
  // failed.
  EXPECT_FALSE(fs::exists(fs::path(*moved_away.staged_path).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(*parent_gone.staged_path).parent_path()));
  ASSERT_EQ(state_.stash->items()->size(), 1u);
  EXPECT_EQ(state_.stash->items()->front().id, fresh.id);
  // Comparing the whole list also proves that three expired items cause one call of each kind, not
  // one per item.
  EXPECT_EQ(announcer_.calls, (std::vector<std::string>{"stash-changed", "redraw",
                                                        "notice:Returned 1 stashed file, 1 couldn't be restored"}));
  EXPECT_TRUE(logged("[pebblecove_lib][INFO] stash-sweeper: pruned 3 expired item(s) (1 released back to source, "
                     "1 restore failures)"))
      << log_text();
}

TEST_F(SweeperTest, NothingExpiresWithTtlZeroOrNothingOld) {
  auto old = staged("old.txt", 3 * 3600);
  state_.stash->hydrate_from_manifest({old}, false);
  // Zero turns expiry off rather than expiring everything at once, so the three-hour-old item
  // stays.
  set_ttl(0);
  auto pass = state::run_sweep_pass(state_, announcer_);
  EXPECT_EQ(pass.report, stash::SweepReport{});
  EXPECT_EQ(state_.stash->items()->size(), 1u);

  // 24 hours is still more than the item's age of 3. A pass that expires nothing must also stay
  // silent, with no announcement and no log line.
  set_ttl(24);
  pass = state::run_sweep_pass(state_, announcer_);
  EXPECT_EQ(pass.report.expired, 0u);
  EXPECT_TRUE(announcer_.calls.empty());
  EXPECT_EQ(log_text(), "");

  // Lowering the age takes effect at the next pass.
  set_ttl(1);
  pass = state::run_sweep_pass(state_, announcer_);
  // The source was never removed, so the item expires without a restore: no notice, yet the stash
  // change and the redraw are still announced.
  EXPECT_EQ(pass.report, (stash::SweepReport{1, 0, 0}));
  EXPECT_FALSE(pass.notice);
  EXPECT_EQ(announcer_.calls, (std::vector<std::string>{"stash-changed", "redraw"}));
}

// A redraw of the dock may hand work to the main thread and wait for it (a
// redraw posted to GTK), and the main thread takes the dock slot's lock for
// work of its own. The pass must hold no lock of the state while it
// announces, or the two wait for each other for ever.
TEST_F(SweeperTest, AnnouncesWithTheDockSlotUnlocked) {
  auto old = staged("old.txt", 7200);
  state_.stash->hydrate_from_manifest({old}, false);

  // Two one-shot signals order the threads: the sweeper sets `redrawing` from inside the redraw,
  // then this thread probes the lock and sets `main_done` to let the redraw return.
  std::promise<void> redrawing;
  std::promise<void> main_done;
  auto main_done_future = main_done.get_future();
  struct Waiting : test_support::FakeAnnouncer {
    std::function<void()> on_redraw;
    void redraw_dock() override { on_redraw(); }
  } announcer;
  announcer.on_redraw = [&] {
    // A promise can be set only once, so this relies on the pass redrawing the dock a single time.
    redrawing.set_value();
    EXPECT_EQ(main_done_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  };
  std::thread sweeper([&] { state::run_sweep_pass(state_, announcer); });

  ASSERT_EQ(redrawing.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  bool locked = false;
  // Retries for about 500 x 10 ms = 5 s, to allow for a brief holder. That is shorter than the
  // redraw's 10-second wait, so the sweeper is still inside the redraw while the lock is probed.
  for (int i = 0; i < 500 && !locked; ++i) {
    locked = state_.dock.mu.try_lock();
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (locked) state_.dock.mu.unlock();
  // Must come before the join, or the join would sit out the redraw's full timeout.
  main_done.set_value();
  sweeper.join();
  EXPECT_TRUE(locked) << "the dock lock was still held while the dock was redrawn";
  EXPECT_EQ(state_.stash->items()->size(), 0u);
}

}  // namespace
