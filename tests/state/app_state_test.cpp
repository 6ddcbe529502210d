/*
 * Checks that the application state survives a save in one process and a load in another, and how
 * start-up treats missing, unreadable and left-over files. A parent test prepares a private data
 * folder, starts this binary again for one disabled child test, then reads the files and the log
 * that the child left. Children started by the same parent test share that folder, so their order
 * matters: a loading child reads what a saving child flushed. A failure inside a child reaches the
 * parent as its exit status. The stash record and history tests run in this process, as they do
 * not call AppState::load.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "modules/augment/staging/staging.h"
#include "state/app_state.h"
#include "common/json_text.h"
#include "common/uuid.h"
#include "support/temp_home.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using preferences::Preferences;
using state::AppState;
using state::NotificationEntry;

// Reads the environment at each call, so parent and child arrive at the same folder. XDG_DATA_HOME
// has to be set, since a path cannot be built from a null pointer.
fs::path data_dir() { return fs::path(getenv("XDG_DATA_HOME")) / "com.pebblecove.desktop"; }
fs::path staging_root() { return data_dir() / "pebblecove"; }

// Odd numbers carry a message and even ones none, so a run of entries covers both forms. The
// number also shows in the title and in the time: entry(2) is "notice 2" at 1002 without a
// message.
NotificationEntry entry(uint64_t n) {
  return NotificationEntry{common::uuid_v4(), state::NotificationKind::Info, "notice " + std::to_string(n),
                           n % 2 ? std::optional<std::string>("m") : std::nullopt, 1000 + n};
}

// The saving and the loading child both call this, so the loaded preferences can be compared
// whole. The value 0.5 is exact in binary and stays equal through float and JSON text.
Preferences sample_prefs() {
  Preferences p;
  p.general.theme = preferences::ThemeMode::Dark;
  p.general.background_opacity = 0.5f;
  p.general.custom_tint = std::array<uint8_t, 3>{1, 2, 3};
  p.context_menu.actions = {preferences::ContextMenuActionId::Share, preferences::ContextMenuActionId::Unknown};
  return p;
}

// An item of a text staged under the staging root.
stash::StashItem staged_text(const char* id, const char* text) {
  auto copy = augment::staging::stage_text(text);
  EXPECT_TRUE(copy.ok());
  stash::StashItem item;
  item.id = id;
  // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
  // value, so the copy is looked at again before its path is taken.
  if (copy.ok()) item.staged_path = copy->string();
  return item;
}

// AppState::load sets the process-wide staging root, so every scenario that
// loads runs in a child process of its own: this binary again, running one
// of the disabled tests below, with the parent's private HOME.
int run_child(const std::string& test) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=AppStateChild.DISABLED_" + test;
  std::vector<char*> argv = {self.data(), filter.data(), const_cast<char*>("--gtest_also_run_disabled_tests"),
                             nullptr};
  std::vector<std::string> env_text = {"PEBBLECOVE_TEST_STARTUP=1"};
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  // The pointers are taken once env_text is complete: a later insertion could move the strings and
  // leave them dangling. The list ends with a null pointer, as posix_spawn requires.
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, as does a failed spawn. Exit codes
  // lie between 0 and 255, so a caller that expects 0 cannot mistake either for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AppStateTest : public test_support::TempHome {
 protected:
  fs::path child_log() const { return root() / "state" / "child-logs" / "pebblecove.log"; }
  bool child_logged(const std::string& text) const { return read_file(child_log()).find(text) != std::string::npos; }
  // A staged copy that no item references.
  fs::path orphan(const char* name) {
    // Has the same layout as a real staged copy, a folder of its own directly under the staging
    // root, so a sweep treats it like one.
    fs::path folder = staging_root() / common::uuid_v4();
    write_file(folder / name, "staged");
    return folder;
  }
};

// The children log to a file the parent reads.
class AppStateChild : public ::testing::Test {
 protected:
  // The folder has to match child_log() in the parent's fixture, or the parent would search an
  // empty text.
  void SetUp() override {
    common::log::Config c;
    c.folder = fs::path(getenv("XDG_STATE_HOME")) / "child-logs";
    c.to_stdout = false;
    ASSERT_TRUE(common::log::init(c).ok());
  }
  // Ends the process at once: what is on disk is what flush_now wrote.
  void exit_now() { std::_Exit(HasFailure() ? 1 : 0); }
};

TEST_F(AppStateChild, DISABLED_SaveAll) {
  auto s = AppState::load();
  EXPECT_TRUE(s->notification_history().empty());
  auto prefs = std::make_shared<const Preferences>(sample_prefs());
  s->prefs->replace(prefs);
  // Replacing the preferences in memory is followed by an explicit save request here, while the
  // stash item and the notifications below are pushed without one and still have to reach the
  // disk.
  ASSERT_TRUE(s->persister->queue_save(state::kPreferencesFile, prefs->to_value()).ok());
  auto copy = augment::staging::stage_text("a snippet");
  ASSERT_TRUE(copy.ok());
  stash::StashItem item;
  item.id = "0f6b2c4a-1d2e-4f00-8a9b-112233445566";
  item.kind = stash::StashItemKind::Text;
  item.name = "snippet.txt";
  item.size_bytes = 9;
  item.staged_path = copy->string();
  item.preview = "a snippet";
  item.staged_at = 1740816942;
  s->stash->push_item(item);
  for (uint64_t n = 1; n <= 3; ++n) s->push_notification(entry(n));
  s->persister->flush_now();
  exit_now();
}

TEST_F(AppStateChild, DISABLED_LoadAll) {
  auto s = AppState::load();
  EXPECT_EQ(*s->prefs->snapshot(), sample_prefs());
  auto items = s->stash->items();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().id, "0f6b2c4a-1d2e-4f00-8a9b-112233445566");
  EXPECT_EQ(items->front().preview, "a snippet");
  EXPECT_FALSE(items->front().missing);
  EXPECT_TRUE(fs::exists(*items->front().staged_path));  // live, so not swept
  EXPECT_EQ(fs::path(*items->front().staged_path).parent_path().parent_path(), staging_root());
  auto history = s->notification_history();
  ASSERT_EQ(history.size(), 3u);
  // The newest entry comes first, so the three read 3, 2, 1. The one in the middle is entry 2,
  // which has no message because its number is even.
  EXPECT_EQ(history[0].title, "notice 3");
  EXPECT_EQ(history[2].title, "notice 1");
  EXPECT_EQ(history[1].message, std::nullopt);
  EXPECT_FALSE(s->dock.value);
  EXPECT_FALSE(s->activation.value);
  EXPECT_FALSE(s->pending_update->value);
  exit_now();
}

TEST_F(AppStateTest, TwoProcessRoundTrip) {
  // This child has to run first: it leaves the files that the checks below and the LoadAll child
  // read.
  ASSERT_EQ(run_child("SaveAll"), 0);
  for (const char* f : {"preferences.json", "stash.json", "notifications.json"})
    EXPECT_TRUE(fs::exists(data_dir() / f)) << f;
  EXPECT_EQ(json::parse(read_file(data_dir() / "preferences.json"))["payload"]["data"]["general"]["backgroundOpacity"],
            0.5);
  ASSERT_EQ(run_child("LoadAll"), 0);
  EXPECT_TRUE(child_logged("[pebblecove_lib::state][INFO] stash: hydrating 1 item(s) from manifest"));
}

TEST_F(AppStateChild, DISABLED_LoadInBackground) {
  auto s = AppState::load_in_background();
  // Pushed before wait_loaded, so the saved list may or may not have arrived yet. The order must
  // come out the same in both cases: the saved item at index 0, this one at index 1.
  s->stash->push_item(staged_text("dropped", "dropped while loading"));
  s->stash->wait_loaded();
  auto items = s->stash->items();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].id, "0f6b2c4a-1d2e-4f00-8a9b-112233445566");
  EXPECT_EQ((*items)[1].id, "dropped");
  s->persister->flush_now();
  exit_now();
}

// The saved list read on its own thread: an item added meanwhile follows
// it, in the list and on the disk, and its copy is not swept as an orphan.
TEST_F(AppStateTest, ABackgroundLoadKeepsWhatWasAddedMeanwhile) {
  ASSERT_EQ(run_child("SaveAll"), 0);
  ASSERT_EQ(run_child("LoadInBackground"), 0);
  const json data = json::parse(read_file(data_dir() / "stash.json"))["payload"]["data"];
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["id"], "0f6b2c4a-1d2e-4f00-8a9b-112233445566");
  EXPECT_EQ(data[1]["id"], "dropped");
  for (const auto& item : data) EXPECT_TRUE(fs::exists(item["stagedPath"].get<std::string>())) << item["id"];
}

// The stash file's list written from the items as the library would write
// the same list as a value, at any depth.
TEST(StashRecord, WrittenAsTheValueWouldBe) {
  stash::StashItem bare;
  bare.id = "bare";
  stash::StashItem full;
  full.id = "0f6b2c4a-1d2e-4f00-8a9b-112233445566";
  full.kind = stash::StashItemKind::Image;
  // Together the texts below hold characters of two and three UTF-8 bytes, quotes, a tab, a
  // control character and a backslash, so the writer's escaping is compared with the library's on
  // each.
  full.name = "caf\u00e9 \"1\"\t\u2603.png";
  // The largest 64-bit unsigned value, 2^64 - 1. It would come out changed if the writer passed it
  // through a signed integer or a double.
  full.size_bytes = 18446744073709551615u;
  full.path = "/home/u/\x01ctl\\back";
  full.staged_path = "/data/x";
  full.preview = "data:image/png;base64,AAAA";
  full.mime_type = "image/png";
  full.selected = true;
  full.staged_at = 1740816942;
  full.missing = true;
  // An empty list, a single item, and three items with separators between them, one item appearing
  // twice.
  const std::vector<std::vector<stash::StashItem>> lists = {{}, {bare}, {full, bare, full}};
  for (const auto& items : lists) {
    json value = json::array();
    // The conversion to json sorts the keys by name, which is the order the writer has to produce
    // as well.
    for (const auto& item : items) value.push_back(json(item.serialize()));
    for (unsigned at : {0u, 4u}) {
      // Starts with text of its own to show that the writer appends and leaves what is already
      // there.
      std::string written = "x";
      state::write_stash_record(written, items, at);
      std::string expected = common::json_text(value, 2);
      // The value's own text, its lines after the first moved `at` in.
      std::string moved;
      for (char c : expected) {
        moved += c;
        // With at = 4, a line indented by two spaces ends up indented by six. The first line is
        // not moved, since it continues whatever precedes the value. A line break inside a JSON
        // string is written as an escape, so a raw one here belongs to the layout.
        if (c == '\n') moved.append(at, ' ');
      }
      EXPECT_EQ(written, "x" + moved) << items.size() << " items at " << at;
    }
  }
}

TEST_F(AppStateChild, DISABLED_LoadFresh) {
  auto s = AppState::load();
  EXPECT_EQ(*s->prefs->snapshot(), Preferences::defaults());
  EXPECT_TRUE(s->stash->items()->empty());
  s->persister->flush_now();
  EXPECT_FALSE(fs::exists(data_dir() / "preferences.json"));  // defaults are not written
  exit_now();
}

TEST_F(AppStateTest, FreshInstallWritesNothingAndLogsNothingOfTheStash) {
  // Created before the child starts, so the sweep at its start-up finds a copy that no list
  // mentions.
  fs::path lone = orphan("left.txt");
  ASSERT_EQ(run_child("LoadFresh"), 0);
  std::string log = read_file(child_log());
  EXPECT_EQ(log.find("stash: hydrating"), std::string::npos) << log;
  EXPECT_EQ(log.find("no saved payload"), std::string::npos);  // debug, below the level
  // No manifest is not an unreadable one: the orphan is swept.
  EXPECT_FALSE(fs::exists(lone));
  EXPECT_TRUE(child_logged("[pebblecove_lib::state][INFO] staging: swept 1 orphan directory(ies)"));
}

TEST_F(AppStateChild, DISABLED_LoadUnreadable) {
  auto s = AppState::load();
  EXPECT_TRUE(s->stash->items()->empty());
  EXPECT_EQ(*s->prefs->snapshot(), Preferences::defaults());
  EXPECT_TRUE(s->notification_history().empty());
  // A later change writes a fresh manifest; the unreadable one is kept aside.
  s->stash->emit_change();
  s->push_notification(entry(1));
  s->persister->flush_now();
  exit_now();
}

TEST_F(AppStateTest, UnreadableFilesAreMovedAsideAndStagedCopiesKept) {
  fs::path a = orphan("a.png");
  fs::path b = orphan("b.txt");
  // Three different reasons to refuse a file: valid JSON whose item has a number as its id, text
  // that is not JSON, and schema version 7 where the current one is 1.
  write_file(data_dir() / "stash.json", "{\"payload\": {\"data\": [{\"id\": 1}], \"schemaVersion\": 1}}");
  write_file(data_dir() / "notifications.json", "not json");
  write_file(data_dir() / "preferences.json", "{\"payload\": {\"schemaVersion\": 7, \"data\": {}}}");
  ASSERT_EQ(run_child("LoadUnreadable"), 0);

  // Without a readable list nothing tells which copies are still in use, so both must remain,
  // unlike on a fresh install.
  EXPECT_TRUE(fs::exists(a / "a.png"));
  EXPECT_TRUE(fs::exists(b / "b.txt"));
  EXPECT_TRUE(child_logged("[pebblecove_lib::state][WARN] staging: orphan sweep skipped: stash.json could not be read"));
  EXPECT_TRUE(child_logged("persistence: preferences.json schemaVersion=7 (current=1); using defaults"));
  std::map<std::string, std::string> aside;
  for (const auto& e : fs::directory_iterator(data_dir())) {
    std::string name = e.path().filename().string();
    // Cuts the name at the marker to get back the original file name, as what follows the marker
    // differs from run to run. The contents are compared below to show that the move kept them
    // byte for byte.
    auto at = name.find(".unreadable-");
    if (at != std::string::npos) aside[name.substr(0, at)] = read_file(e.path());
  }
  EXPECT_EQ(aside["stash.json"], "{\"payload\": {\"data\": [{\"id\": 1}], \"schemaVersion\": 1}}");
  EXPECT_EQ(aside["notifications.json"], "not json");
  EXPECT_EQ(aside["preferences.json"], "{\"payload\": {\"schemaVersion\": 7, \"data\": {}}}");
  for (const char* f : {"stash.json", "notifications.json", "preferences.json"}) {
    EXPECT_TRUE(child_logged(fmt::format("[pebblecove_lib::modules::persistence][WARN] persistence: {} could not be "
                                         "read; moved aside as {}.unreadable-",
                                         f, f)))
        << f;
  }
  // The new saves went to the real names.
  EXPECT_EQ(json::parse(read_file(data_dir() / "stash.json"))["payload"]["data"], json::array());
  // One entry, the child's own push: nothing of the unreadable history was carried over.
  EXPECT_EQ(json::parse(read_file(data_dir() / "notifications.json"))["payload"]["data"].size(), 1u);
}

TEST_F(AppStateChild, DISABLED_PersistNow) {
  auto s = AppState::load();
  stash::StashItem item = staged_text("0f6b2c4a-1d2e-4f00-8a9b-112233445566", "a snippet");
  item.name = "snippet.txt";
  s->stash->push_item(item);
  EXPECT_TRUE(s->stash->persist_now().ok());
  exit_now();  // no exit flush: only what persist_now wrote is on the disk
}

// At start the data folder is made private and the temporaries of killed
// saves go; the stash's persist hook puts the list on the disk at once.
TEST_F(AppStateTest, PrivateDataFolderLeftTemporariesRemovedAndTheListWrittenAtOnce) {
  fs::create_directories(data_dir());
  // Mode 0755, open to group and others, so the check for 0700 below can pass only if start-up
  // tightened a folder that already existed.
  fs::permissions(data_dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // Named like the temporary of an interrupted save, with a fresh id, and filled with JSON that
  // breaks off.
  const fs::path left = data_dir() / (".stash.json.tmp-" + common::uuid_v4());
  write_file(left, "{\"payload\": ");
  ASSERT_EQ(run_child("PersistNow"), 0);
  EXPECT_EQ(fs::status(data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(left));
  const json saved = json::parse(read_file(data_dir() / "stash.json"));
  ASSERT_EQ(saved["payload"]["data"].size(), 1u);
  EXPECT_EQ(saved["payload"]["data"][0]["id"], "0f6b2c4a-1d2e-4f00-8a9b-112233445566");
  EXPECT_EQ(fs::status(data_dir() / "stash.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The history without a full start-up: a state holding only a persister.
class HistoryTest : public test_support::TempHome {
 protected:
  void SetUp() override {
    // The base has to be set up first, because root() is used for the store's folder. The two
    // members filled here are the ones the history calls below work with.
    TempHome::SetUp();
    s_.persister = persistence::Persister::create(std::make_shared<persistence::Store>(root() / "data"));
    s_.notifications = std::make_shared<state::NotificationHistory>();
  }
  json saved() {
    // A push may still be waiting to be written, so the queue is flushed before the file is read;
    // otherwise the file could be old or not there yet.
    s_.persister->flush_now();
    return json::parse(read_file(root() / "data" / "notifications.json"))["payload"]["data"];
  }
  AppState s_;
};

TEST_F(HistoryTest, NewestFirstCutTo80AtEachAddition) {
  // One more than the limit: the last push makes 81 entries and drops the oldest, notice 1, which
  // leaves notices 2 to 81.
  for (uint64_t n = 1; n <= 81; ++n) s_.push_notification(entry(n));
  auto h = s_.notification_history();
  ASSERT_EQ(h.size(), 80u);
  EXPECT_EQ(h.front().title, "notice 81");
  EXPECT_EQ(h.back().title, "notice 2");
  json file = saved();
  ASSERT_EQ(file.size(), 80u);
  EXPECT_EQ(file[0]["title"], "notice 81");
  EXPECT_EQ(file[0].begin().key(), "at");  // sorted when stored
}

TEST_F(HistoryTest, LongLoadedHistoryStaysWholeUntilTheNextAddition) {
  // Fills the list directly, past the cut that push_notification makes, as a long saved history
  // would. Notice 1 stands at the front. The push below puts notice 0 before it and cuts 101
  // entries to 80: notice 0 and notices 1 to 79.
  for (uint64_t n = 1; n <= 100; ++n) s_.notifications->entries.push_back(entry(n));
  EXPECT_EQ(s_.notification_history().size(), 100u);
  s_.push_notification(entry(0));
  auto h = s_.notification_history();
  ASSERT_EQ(h.size(), 80u);
  EXPECT_EQ(h.front().title, "notice 0");
  EXPECT_EQ(h.back().title, "notice 79");
}

TEST_F(HistoryTest, ClearThenPushSavesOne) {
  s_.push_notification(entry(1));
  s_.clear_notifications();
  // Clearing must be saved too, as an empty list, or the old entry would return at the next load.
  EXPECT_EQ(saved(), json::array());
  s_.push_notification(entry(2));
  json file = saved();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["title"], "notice 2");
  EXPECT_TRUE(file[0]["message"].is_null());
}

TEST_F(HistoryTest, ConcurrentPushesSaveTheNewestWholeList) {
  // Four threads push 50 entries each, 200 in all, of which 80 stay. Which ones depends on how the
  // threads interleave, so the file is compared with the list in memory, id by id, instead of with
  // fixed titles. An older list saved after a newer one would show up as a difference.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (uint64_t n = 0; n < 50; ++n) s_.push_notification(entry(static_cast<uint64_t>(t) * 100 + n));
    });
  for (auto& t : threads) t.join();
  auto h = s_.notification_history();
  ASSERT_EQ(h.size(), 80u);
  json file = saved();
  ASSERT_EQ(file.size(), 80u);
  for (size_t i = 0; i < h.size(); ++i) EXPECT_EQ(file[i]["id"], h[i].id);
}

}  // namespace
