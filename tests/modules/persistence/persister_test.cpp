/*
 * Drives Persister and Store against real files and checks what the disk, the log and the returned
 * results show. A record is queued under a file name, written by flush_now, write_through or the
 * background flusher, and wrapped as payload, then data and schemaVersion. Loads go the other way
 * through a Store, which keeps a file it has opened, so a test that wants the disk's view makes a
 * fresh Store. A file that cannot be read is expected to be renamed, not lost. The last tests time
 * the background flusher by counting renames into the folder, so they depend on real sleeps.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "modules/persistence/persister.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/types.h"
#include "common/uuid.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using persistence::Persister;
using persistence::Store;
using preferences::Preferences;

// The exact text a save of default preferences must give: keys sorted, two-space indent, no
// newline at the end. The opacity 0.9399999976158142 is the float 0.94 widened to double, and the
// tint strength is 0.18 widened the same way, so storing them as floats again loses nothing.
constexpr const char* kFreshPreferences = R"({
  "payload": {
    "data": {
      "activation": {
        "clutchKey": "ShiftLeft",
        "dragDistanceThreshold": 5.0,
        "dwellEdge": "bottom",
        "dwellThresholdMs": 400,
        "edgeMarginPx": 120.0,
        "enabledTriggers": [
          "clutchKey"
        ],
        "suppressInFullscreen": true
      },
      "compression": {
        "maxDimension": 1920,
        "quality": 80
      },
      "contextMenu": {
        "actions": [
          "open",
          "convert",
          "extract",
          "moveLeft",
          "moveRight",
          "duplicate",
          "release",
          "deleteFile"
        ],
        "showMore": true
      },
      "conversion": {
        "defaultDocument": {
          "format": "markdown",
          "type": "document"
        },
        "defaultImage": {
          "format": "webp",
          "maxDimension": null,
          "quality": 85,
          "type": "image"
        },
        "quickPresets": []
      },
      "dropZone": {
        "dragInMode": "move",
        "edgeAlignment": "center",
        "edgeDistancePx": 12.0,
        "edgeSide": "bottom",
        "hideBehavior": "autoHide",
        "multiSelectModifier": "shift",
        "positionMode": "edge",
        "quicklookModifier": "option",
        "toggleHotkey": "ControlLeft+ShiftLeft+KeyS",
        "tooltipDelayMs": 300
      },
      "general": {
        "backgroundOpacity": 0.9399999976158142,
        "customAccent": null,
        "customTint": null,
        "customTintStrength": 0.18000000715255737,
        "launchOnStartup": false,
        "reducedMotion": false,
        "stashSlotLimit": 20,
        "stashTtlHours": 24,
        "theme": "system"
      },
      "updates": {
        "channel": "stable",
        "enabled": true,
        "skippedVersions": []
      }
    },
    "schemaVersion": 1
  }
})";

// An empty array stays closed up as [] on its own line even in indented text.
constexpr const char* kEmptyHistory = "{\n  \"payload\": {\n    \"data\": [],\n    \"schemaVersion\": 1\n  }\n}";

// Inside the raw string a backslash is a real character, so the quotes in the file name appear
// escaped here just as they do on disk. GoldenBytes sets neither missing nor preview, so false and
// null come from the item's defaults.
constexpr const char* kOneItemStash = R"({
  "payload": {
    "data": [
      {
        "id": "0f6b2c4a-1d2e-4f00-8a9b-112233445566",
        "kind": "image",
        "mimeType": "image/png",
        "missing": false,
        "name": "shot \"1\".png",
        "path": "/home/u/shot \"1\".png",
        "preview": null,
        "selected": true,
        "sizeBytes": 2048,
        "stagedAt": 1740816942,
        "stagedPath": "/data/pebblecove/0f6b2c4a-1d2e-4f00-8a9b-112233445566/shot \"1\".png"
      }
    ],
    "schemaVersion": 1
  }
})";

// Shared helpers for the tests below. The folder is only a path: nothing here creates it, which
// lets tests check that a save makes it and a read does not.
class PersisterTest : public test_support::TempHome {
 protected:
  fs::path folder() const { return root() / "data" / "com.pebblecove.desktop"; }
  // Gives a new Store on every call, so two calls share no opened files. Tests where a load and a
  // save must see the same state keep one in a variable.
  std::shared_ptr<Store> store() { return std::make_shared<Store>(folder()); }

  // Keeps only the record and drops the unreadable flag, so an empty result may mean a missing
  // file or a bad one. Tests that must tell these apart call Persister::load themselves.
  static std::optional<Preferences> load_prefs(Store& s) {
    return Persister::load<Preferences>(s, "preferences.json", [](const json& v) {
             return Preferences::deserialize(v);
           }).record;
  }
};

// Compares whole files byte for byte, so a change in key order, indentation, number format or
// escaping shows up here even when the JSON still means the same.
TEST_F(PersisterTest, GoldenBytes) {
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("preferences.json", Preferences::defaults().to_value()).ok());
  ASSERT_TRUE(p->queue_save("notifications.json", json::array()).ok());
  stash::StashItem item;
  item.id = "0f6b2c4a-1d2e-4f00-8a9b-112233445566";
  item.kind = stash::StashItemKind::Image;
  item.name = "shot \"1\".png";
  item.size_bytes = 2048;
  item.path = "/home/u/shot \"1\".png";
  item.staged_path = "/data/pebblecove/0f6b2c4a-1d2e-4f00-8a9b-112233445566/shot \"1\".png";
  item.mime_type = "image/png";
  item.selected = true;
  item.staged_at = 1740816942;
  // Converting to json sorts the item's keys by name, which is the order the expected text has.
  ASSERT_TRUE(p->queue_save("stash.json", json::array({json(item.serialize())})).ok());
  p->flush_now();
  EXPECT_EQ(read_file(folder() / "preferences.json"), kFreshPreferences);
  EXPECT_EQ(read_file(folder() / "notifications.json"), kEmptyHistory);
  EXPECT_EQ(read_file(folder() / "stash.json"), kOneItemStash);
  // Only the three files: no temporary file is left behind.
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++n;
  EXPECT_EQ(n, 3u);
  // A flush must also empty the queue, or the same records would be written again later.
  EXPECT_EQ(p->pending_count(), 0u);
}

// The library's own dump() would print 1e+21 and 1e-07. The stored form drops the plus sign and
// the padding zero, yet a whole number such as 120.0 keeps its fraction, so it reads back as
// floating point.
TEST_F(PersisterTest, FloatsAreStoredInTheirShortestForm) {
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("floats.json", json{{"huge", 1e21}, {"tiny", 1e-7}, {"whole", 120.0}}).ok());
  p->flush_now();
  EXPECT_EQ(read_file(folder() / "floats.json"),
            "{\n  \"payload\": {\n    \"data\": {\n      \"huge\": 1e21,\n      \"tiny\": 1e-7,\n"
            "      \"whole\": 120.0\n    },\n    \"schemaVersion\": 1\n  }\n}");
}

TEST_F(PersisterTest, StoredPreferencesReadBackEqual) {
  Preferences prefs;
  prefs.general.background_opacity = 0.94f;
  // Black is a real colour made of zeros and must not be taken for "no accent", which is stored as
  // null.
  prefs.general.custom_accent = std::array<uint8_t, 3>{0, 0, 0};
  // The Unknown action has to survive the trip too, as the comparison below covers the whole
  // actions list.
  prefs.context_menu.actions.push_back(preferences::ContextMenuActionId::Unknown);
  {
    // The inner scope destroys the persister and its Store before the read, so the values below
    // can only come from the disk.
    auto p = Persister::create(store());
    ASSERT_TRUE(p->queue_save("preferences.json", prefs.to_value()).ok());
    p->flush_now();
  }
  Store fresh(folder());
  auto back = load_prefs(fresh);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, prefs);
  // The preferences' own text form prints the float in its short form, 0.94, unlike the widened
  // digits in the stored file.
  EXPECT_NE(back->to_json_text().find("\"backgroundOpacity\":0.94,"), std::string::npos);
}

// One row of the load table. The file text may hold the placeholders RECORD, DEEP_ARRAYS or
// DEEP_OBJECTS, which the test replaces before writing the file.
struct LoadCase {
  const char* name;
  const char* file_text;
  bool loads;
  // In these rows this is the opposite of loads. Only a missing file gives neither a record nor
  // this flag, and that has its own test.
  bool unreadable;
  // With nullptr, a row that loads must leave the log empty, while the log of an unreadable row is
  // not checked.
  const char* log;  // expected line, or nullptr
};

class LoadTable : public PersisterTest, public ::testing::WithParamInterface<LoadCase> {};

// Writes one row's text, loads it, then checks three things that must agree: the result, the log
// and what became of the file.
TEST_P(LoadTable, EnvelopeRules) {
  const LoadCase& c = GetParam();
  std::string record = Preferences::defaults().to_value().dump();
  std::string text = c.file_text;
  // The counts passed to replace are the placeholder lengths, 6, 11 and 12. A renamed placeholder
  // needs its count changed as well, or stray letters would stay in the text.
  if (auto at = text.find("RECORD"); at != std::string::npos) text.replace(at, 6, record);
  // Nesting that would overflow the stack of every copy and save of it.
  auto deep = [](std::string_view open, std::string_view inner, std::string_view close) {
    std::string out;
    // 200,000 levels of "[" and "]" make only 400,000 bytes, so these rows are about depth and not
    // about file size.
    for (int i = 0; i < 200'000; ++i) out += open;
    out += inner;
    for (int i = 0; i < 200'000; ++i) out += close;
    return out;
  };
  if (auto at = text.find("DEEP_ARRAYS"); at != std::string::npos) text.replace(at, 11, deep("[", "", "]"));
  if (auto at = text.find("DEEP_OBJECTS"); at != std::string::npos)
    text.replace(at, 12, deep("{\"a\":", "1", "}"));
  write_file(folder() / "preferences.json", text);
  Store s(folder());
  auto loaded = Persister::load<Preferences>(s, "preferences.json", [](const json& v) {
    return Preferences::deserialize(v);
  });
  EXPECT_EQ(loaded.record.has_value(), c.loads);
  EXPECT_EQ(loaded.unreadable, c.unreadable);
  if (c.log) {
    EXPECT_TRUE(logged(c.log)) << log_text();
  } else if (!c.unreadable) {
    EXPECT_EQ(log_text(), "");
  }
  // An unreadable file is kept, under another name, out of the next save's way.
  bool moved = false;
  // The new name has a part that is not known in advance, so the folder is searched by prefix. The
  // content must equal the original text, since this copy is all the user has left of it.
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().filename().string().rfind("preferences.json.unreadable-", 0) == 0) {
      moved = true;
      EXPECT_EQ(read_file(e.path()), text);
    }
  EXPECT_EQ(moved, c.unreadable);
  // After a failed load the original name must be free, and after a good load the file must still
  // be there.
  EXPECT_EQ(fs::exists(folder() / "preferences.json"), !c.unreadable);
}

// A bare record sits directly under payload, without data and schemaVersion, and still loads. Any
// version other than 1 counts as unreadable, even when its data would parse. In DeepExtraKey the
// payload itself is good, but the deep value beside it makes the whole file unreadable, because
// other top-level keys are carried through saves.
const LoadCase kLoadCases[] = {
    {"Envelope", R"({"payload": {"schemaVersion": 1, "data": RECORD}})", true, false, nullptr},
    {"BareRecord", R"({"payload": RECORD})", true, false, nullptr},
    {"OtherVersion", R"({"payload": {"schemaVersion": 2, "data": RECORD}})", false, true,
     "[WARN] persistence: preferences.json schemaVersion=2 (current=1); using defaults"},
    {"DataFailsToRead", R"({"payload": {"schemaVersion": 1, "data": {}}})", false, true,
     "persistence: preferences.json could not be read; moved aside as preferences.json.unreadable-"},
    {"NullPayload", R"({"payload": null})", false, true, nullptr},
    {"NoPayload", R"({"other": 1})", false, true, nullptr},
    {"NotJson", "{\"payload\": ", false, true, nullptr},
    {"NotAnObject", "[1, 2]", false, true, nullptr},
    {"DeepArrays", "DEEP_ARRAYS", false, true, nullptr},
    {"DeepPayload", R"({"payload": DEEP_OBJECTS})", false, true, nullptr},
    {"DeepExtraKey", R"({"payload": RECORD, "zz": DEEP_ARRAYS})", false, true, nullptr},
};

// Names each case after its row, so a failure shows the row's name instead of an index. Test names
// must be unique and made of letters and digits, so a new row has to follow that.
INSTANTIATE_TEST_SUITE_P(Persister, LoadTable, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A first start has no file yet. That is not an error, so the result must be neither a record nor
// unreadable, with nothing in the log.
TEST_F(PersisterTest, MissingFileLoadsNothingSilently) {
  Store s(folder());
  auto loaded = Persister::load<Preferences>(s, "preferences.json", [](const json& v) {
    return Preferences::deserialize(v);
  });
  EXPECT_FALSE(loaded.record);
  EXPECT_FALSE(loaded.unreadable);
  EXPECT_FALSE(fs::exists(folder()));  // a read creates no folder
  EXPECT_EQ(log_text(), "");
}

// Covers two things a save must do to such a file: wrap the bare record into data with
// schemaVersion 1, and keep a top-level key it knows nothing about. Load and save share one Store
// here.
TEST_F(PersisterTest, BareRecordAndExtraTopLevelKeyKeptThroughSaves) {
  std::string record = Preferences::defaults().to_value().dump();
  write_file(folder() / "preferences.json", R"({"zz-extra": [1, "two"], "payload": )" + record + "}");
  auto s = store();
  auto loaded = load_prefs(*s);
  ASSERT_TRUE(loaded);
  auto p = Persister::create(s);
  ASSERT_TRUE(p->queue_save("preferences.json", loaded->to_value()).ok());
  p->flush_now();
  json on_disk = json::parse(read_file(folder() / "preferences.json"));
  EXPECT_EQ(on_disk["zz-extra"], json::parse(R"([1, "two"])"));
  EXPECT_EQ(on_disk["payload"]["schemaVersion"], 1);
  EXPECT_EQ(on_disk["payload"]["data"], loaded->to_value());
}

TEST_F(PersisterTest, LoadsOfAnOpenFileReadTheKeptRecordWithoutTakingIt) {
  // The record is read where the file keeps it: a later load of the same
  // open file still finds it, and nothing is moved aside.
  write_file(folder() / "preferences.json", kFreshPreferences);
  auto s = store();
  auto first = load_prefs(*s);
  auto second = load_prefs(*s);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->to_value(), first->to_value());
  EXPECT_EQ(read_file(folder() / "preferences.json"), kFreshPreferences);
  auto file = s->open("preferences.json");
  ASSERT_TRUE(file);
  bool called = false;
  // The callback would answer true, so a false result can only come from the absent key, and the
  // flag confirms the callback never ran.
  EXPECT_FALSE((*file)->read("absent", [&](const json&) { return called = true; }));
  EXPECT_FALSE(called);
  // For a key that exists, read passes on the callback's own answer.
  EXPECT_TRUE((*file)->read("payload", [](const json& v) { return v.at("schemaVersion") == 1; }));
  EXPECT_EQ(log_text(), "");
}

// A record written by its writer when saved: the bytes of the same record
// queued as a value, beside other top-level keys sorted before and after it.
TEST_F(PersisterTest, AWrittenRecordSavesTheBytesOfItsValue) {
  // Four records, each tried with three files already in place: both kinds of empty container, a
  // real stash list, and a nested value with a float, a non-ASCII letter and a null.
  const json records[] = {json::array(), json::object(), json::parse(kOneItemStash)["payload"]["data"],
                          json{{"f", 0.94f}, {"n", {{"deep", json::array({1, "caf\u00e9", nullptr})}}}}};
  const char* others[] = {nullptr, R"({"aa": [1], "payload": 0})", R"({"payload": 0, "zz": {"k": "v"}})"};
  for (const char* other : others) {
    for (const json& record : records) {
      const fs::path by_value = root() / "by-value", by_writer = root() / "by-writer";
      for (const fs::path& dir : {by_value, by_writer}) {
        // Without this, a file from the round before would remain, and its extra top-level keys
        // would be kept and mixed into this one.
        fs::remove_all(dir);
        if (other) write_file(dir / "r.json", other);
      }
      auto value = std::make_shared<Store>(by_value);
      auto writer = std::make_shared<Store>(by_writer);
      // Built directly and not through create, so no background flusher runs and flush_now is the
      // one place that writes.
      Persister p(value);
      ASSERT_TRUE(p.queue_save("r.json", record).ok());
      p.flush_now();
      Persister w(writer);
      // The writer appends to text that is already begun, and passes on the indent it is given so
      // that its lines match the envelope around them.
      w.queue_written("r.json", [record](std::string& out, unsigned at) {
        common::append_json_text(out, record, 2, at);
      });
      w.flush_now();
      EXPECT_EQ(read_file(by_writer / "r.json"), read_file(by_value / "r.json")) << record << (other ? other : "");
    }
  }
}

// A written record is what its writer writes at the time: saved from it,
// read back from it, adopted in place of the record read without a save;
// a writer that throws fails that save and leaves the file as it was.
TEST_F(PersisterTest, AWrittenRecordIsWhatItsWriterWritesAtTheTime) {
  write_file(folder() / "r.json", R"({"payload": {"data": [1], "schemaVersion": 1}})");
  auto s = store();
  EXPECT_EQ(Persister::load<json>(*s, "r.json", [](const json& v) { return v; }).record, json::array({1}));
  auto record = std::make_shared<json>(json::array({"a", 2}));
  // The lambda copies the pointer and not the record, so each later change to *record is seen the
  // next time the writer runs. The rest of this test rests on that.
  auto writer = [record](std::string& out, unsigned at) { common::append_json_text(out, *record, 2, at); };
  // Adopting changes what loads from this Store answer but writes nothing: the load below gives
  // ["a", 2] while the disk still holds [1].
  ASSERT_TRUE(Persister::adopt(*s, "r.json", writer).ok());
  EXPECT_EQ(Persister::load<json>(*s, "r.json", [](const json& v) { return v; }).record, *record);
  EXPECT_EQ(json::parse(read_file(folder() / "r.json"))["payload"]["data"], json::array({1})) << "not saved";

  // The record is changed after queueing and before writing. The disk then holds ["b"], which
  // shows that the writer runs at the save and not when it is queued.
  Persister p(s);
  p.queue_written("r.json", writer);
  *record = json::array({"b"});
  ASSERT_TRUE(p.write_through("r.json").ok());
  EXPECT_EQ(json::parse(read_file(folder() / "r.json"))["payload"]["data"], json::array({"b"}));
  *record = json::object({{"c", 3}});
  auto file = s->open("r.json");
  ASSERT_TRUE(file);
  // The writer stays in place after the save, so reading the open file runs it again and shows
  // {"c": 3}, although nothing was queued.
  EXPECT_EQ((*file)->get("payload"), (json{{"data", *record}, {"schemaVersion", 1}}));

  *record = json::array({std::string("\xfe")});
  p.queue_written("r.json", writer);
  auto failed = p.write_through("r.json");
  ASSERT_FALSE(failed.ok());
  // Byte 0xfe can't occur in UTF-8, and 316 is the JSON library's error for such a string. The
  // exception comes back as an error result instead of leaving write_through.
  EXPECT_NE(failed.error().find("[json.exception.type_error.316]"), std::string::npos) << failed.error();
  EXPECT_EQ(json::parse(read_file(folder() / "r.json"))["payload"]["data"], json::array({"b"}));
  // Reading through the same failing writer gives no value and does not throw.
  EXPECT_FALSE((*file)->get("payload"));
  // A value set again replaces the writer.
  ASSERT_TRUE(p.queue_save("r.json", json::array({3})).ok());
  EXPECT_TRUE(p.write_through("r.json").ok());
  EXPECT_EQ(json::parse(read_file(folder() / "r.json"))["payload"]["data"], json::array({3}));
}

TEST_F(PersisterTest, WriteFailuresAreLogged) {
  // A Store without a folder still accepts the record. The failure appears only when the flush
  // opens the file, so the log is where it can be seen.
  auto nowhere = Persister::create(std::make_shared<Store>(std::nullopt));
  ASSERT_TRUE(nowhere->queue_save("stash.json", json::array()).ok());
  nowhere->flush_now();
  EXPECT_TRUE(logged("[ERROR] persistence: failed to open stash.json: "
                     "the application data folder could not be determined"));

  write_file(root() / "blocker", "a file where the folder should be");
  // The parent of this folder is a regular file, so creating the folder fails with ENOTDIR, which
  // is error 20 on Linux. This fails for any user, unlike a test built on permissions.
  auto blocked = Persister::create(std::make_shared<Store>(root() / "blocker" / "sub"));
  ASSERT_TRUE(blocked->queue_save("stash.json", json::array()).ok());
  blocked->flush_now();
  EXPECT_TRUE(logged("[ERROR] persistence: failed to save stash.json: Not a directory (os error 20)")) << log_text();

  // A record that cannot be written as JSON text is refused at save time.
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("notifications.json", json::array({std::string("\xff")})).ok());
  p->flush_now();
  EXPECT_TRUE(logged("[ERROR] persistence: failed to save notifications.json: [json.exception.type_error.316]"));
  EXPECT_FALSE(fs::exists(folder() / "notifications.json"));
}

// Store files a save never writes: none is opened for reading (a FIFO would
// block, a device never ends, a sparse giant would be read whole); each is
// moved aside as it is, as an unreadable file is.
TEST_F(PersisterTest, StoreFilesThatAreNotRegularOrTooLargeAreMovedAsideUnread) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // The file type bits expected after the move, which show that the entry itself was renamed and
    // not replaced by a copy of what it leads to.
    mode_t type;
  } cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, S_IFIFO},
      {"/dev/zero link", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, S_IFLNK},
      {"/dev/urandom link", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }, S_IFLNK},
      {"3 GB sparse file",
       [](const fs::path& p) {
         write_file(p, "{\"payload\": [");
         // Makes the length 3,221,225,472 bytes while taking almost no disk space. The start still
         // looks like a store file, so it is the size that has to stop the read.
         fs::resize_file(p, uint64_t{3} << 30);
       },
       S_IFREG},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    c.make(folder() / "stash.json");
    Store s(folder());
    auto loaded = Persister::load<json>(s, "stash.json", [](const json& v) { return v; });
    EXPECT_FALSE(loaded.record) << c.name;
    EXPECT_TRUE(loaded.unreadable) << c.name;
    // Uses symlink_status because a plain exists would follow the link and ask about the device
    // behind it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "stash.json"))) << c.name;
    // The folder was emptied for this case, so the one entry left must be the renamed file, with
    // no copy or temporary beside it.
    std::vector<fs::path> entries(fs::directory_iterator(folder()), fs::directory_iterator{});
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].filename().string().rfind("stash.json.unreadable-", 0), 0u) << entries[0];
    struct stat st {};
    // lstat looks at the link itself. stat would report the character device behind /dev/zero and
    // the type check would fail.
    ASSERT_EQ(::lstat(entries[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    if (c.type == S_IFREG) {
      // Permissions are checked only for the regular file, as the mode bits of a symbolic link
      // mean nothing on Linux.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    }
  }
}

// The folder and the files hold what the user stashed: theirs only, after a
// save, a move-aside, and for files and a folder an earlier version made.
TEST_F(PersisterTest, StoreFilesAndTheirFolderAreTheUsersOnly) {
  // Follows links, which the last part of this test needs to see the mode of the linked file. The
  // mask keeps the permission bits with setuid, setgid and sticky, so a stray one of those would
  // fail the comparison too.
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  // Fresh: a save makes the folder and the file.
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("stash.json", json::array({1})).ok());
  p->flush_now();
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(folder() / "stash.json"), 0600u);

  // Left by an earlier version, readable by everyone.
  fs::remove_all(folder());
  fs::create_directories(folder());
  ::chmod(folder().c_str(), 0755);
  std::string record = Preferences::defaults().to_value().dump();
  write_file(folder() / "preferences.json", R"({"payload": )" + record + "}");
  write_file(folder() / "notifications.json", "not JSON");
  // Sets the mode outright, so the starting point does not depend on the umask of whoever runs the
  // tests.
  for (const char* name : {"preferences.json", "notifications.json"}) ::chmod((folder() / name).c_str(), 0644);
  auto s = store();
  EXPECT_TRUE(load_prefs(*s));
  // The load alone has tightened the mode, since no save has been queued on this Store yet.
  EXPECT_EQ(mode(folder() / "preferences.json"), 0600u);
  EXPECT_TRUE(Persister::load<json>(*s, "notifications.json", [](const json& v) { return v; }).unreadable);
  // Covers both the loaded preferences and the renamed notifications file.
  for (const auto& e : fs::directory_iterator(folder())) EXPECT_EQ(mode(e.path()), 0600u) << e.path();
  auto q = Persister::create(s);
  ASSERT_TRUE(q->queue_save("notifications.json", json::array()).ok());
  q->flush_now();
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(folder() / "notifications.json"), 0600u);

  // A store file linked to a file of the user's choosing is read and the
  // linked file keeps its mode.
  const fs::path theirs = root() / "dotfiles" / "preferences.json";
  write_file(theirs, R"({"payload": )" + record + "}");
  ::chmod(theirs.c_str(), 0644);
  fs::remove(folder() / "preferences.json");
  fs::create_symlink(theirs, folder() / "preferences.json");
  // The earlier Store has already opened preferences.json, so a new one is needed to go through
  // the link.
  Store linked(folder());
  EXPECT_TRUE(load_prefs(linked));
  EXPECT_EQ(mode(theirs), 0644u);
}

// A save killed between writing its temporary and the rename leaves
// ".<name>.tmp-<uuid>"; the next start removes those of its own files only.
TEST_F(PersisterTest, TemporariesLeftByAKilledSaveAreRemovedAtTheFirstOpen) {
  const std::string id = common::uuid_v4();
  const std::vector<std::string> left = {".stash.json.tmp-" + id, ".preferences.json.tmp-" + id};
  // Each name misses the pattern in one way: no uuid, a file that is not opened here, no leading
  // dot, and an extra character after the uuid.
  const std::vector<std::string> kept = {".stash.json.tmp-not-a-uuid", ".other.json.tmp-" + id,
                                         "stash.json.tmp-" + id, ".stash.json.tmp-" + id + "x"};
  for (const auto& name : left) write_file(folder() / name, "{\"payload\": ");
  for (const auto& name : kept) write_file(folder() / name, "theirs");
  // This name fits the pattern exactly, so only its being a folder keeps it from removal. The
  // folder inside shows that its contents are left alone as well.
  const std::string folder_name = ".notifications.json.tmp-" + common::uuid_v4();
  fs::create_directories(folder() / folder_name / "inside");
  Store s(folder());
  // Opens all three names before checking, so that each leftover above belongs to a file that has
  // been opened.
  for (const char* name : {"stash.json", "preferences.json", "notifications.json"}) ASSERT_TRUE(s.open(name));
  for (const auto& name : left) EXPECT_FALSE(fs::exists(folder() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder() / name)) << name;
  EXPECT_TRUE(fs::exists(folder() / folder_name / "inside")) << "only files are removed";
}

// Written at once, without the quiet period; what the disk holds is
// answered, also a failure of a write an earlier call made.
TEST_F(PersisterTest, WriteThroughWritesAtOnceAndAnswersWhatTheDiskHolds) {
  Persister p(store());  // no flusher: only write_through writes
  ASSERT_TRUE(p.queue_save("stash.json", json::array({1})).ok());
  ASSERT_TRUE(p.queue_save("notifications.json", json::array()).ok());
  EXPECT_TRUE(p.write_through("stash.json").ok());
  EXPECT_EQ(json::parse(read_file(folder() / "stash.json"))["payload"]["data"], json::array({1}));
  EXPECT_EQ(p.pending_count(), 1u) << "other files keep their quiet period";
  EXPECT_TRUE(p.write_through("stash.json").ok()) << "nothing queued: already on the disk";

  write_file(root() / "blocker", "a file where the folder should be");
  Persister blocked(std::make_shared<Store>(root() / "blocker" / "sub"));
  ASSERT_TRUE(blocked.queue_save("stash.json", json::array({1})).ok());
  // Nothing is queued between the two calls. The second must still answer the error, because an ok
  // would claim the record is on the disk.
  for (int call = 0; call < 2; ++call) {
    auto written = blocked.write_through("stash.json");
    ASSERT_FALSE(written.ok()) << call;
    EXPECT_EQ(written.error(), "Not a directory (os error 20)") << call;
  }
}

TEST_F(PersisterTest, SaveReplacesTheFileWholeNeverWritingIntoIt) {
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("stash.json", json::array({1})).ok());
  p->flush_now();
  // A second name for the first version: a save that wrote into the file
  // would change what it shows; a rename leaves it whole.
  fs::create_hard_link(folder() / "stash.json", root() / "first-version");
  ASSERT_TRUE(p->queue_save("stash.json", json::array({2})).ok());
  p->flush_now();
  // Both names pointed to the same file at first. The rename gives stash.json a new file, so the
  // hard link still shows [1].
  EXPECT_EQ(json::parse(read_file(root() / "first-version"))["payload"]["data"], json::array({1}));
  EXPECT_EQ(json::parse(read_file(folder() / "stash.json"))["payload"]["data"], json::array({2}));

  // A save that fails leaves the previous file as it was.
  ASSERT_TRUE(p->queue_save("stash.json", json::array({std::string("\xfe")})).ok());
  p->flush_now();
  EXPECT_EQ(json::parse(read_file(folder() / "stash.json"))["payload"]["data"], json::array({2}));
}

// This form of queue_save takes a function that builds the record. It runs during the call, and
// what it throws becomes the error answered here, so the failure does not wait for a flush.
TEST_F(PersisterTest, RecordConversionErrorIsAnsweredAndNothingQueued) {
  auto p = Persister::create(store());
  auto r = p->queue_save("stash.json", [] () -> json { return json::parse("{"); });
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("parse error"), std::string::npos);
  EXPECT_EQ(p->pending_count(), 0u);
}

// Counts completed writes of one file: each save renames a new file in.
class RenameWatch {
 public:
  // Non-blocking, so that count can empty the queue and return when no event is waiting. The
  // folder is created first because a watch needs an existing path, and a watch must be made
  // before the saves it is to count.
  explicit RenameWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    fs::create_directories(folder);
    // Asks only for names renamed into the folder, so creating and filling a temporary file raises
    // no event.
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RenameWatch() { close(fd_); }
  // Answers the total since the watch was made, not since the last call. It drains the waiting
  // events for all names, and the map keeps them, so asking for one file loses nothing about
  // another.
  int count(const std::string& name) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      // Covers an empty queue, where read gives -1 with EAGAIN. A name never seen is added with 0
      // and answered as 0.
      if (n <= 0) return seen_[name];
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->len > 0) ++seen_[ev->name];
        // Events vary in size: len counts the name with its padding, so a step of sizeof alone
        // would land inside the name.
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

 private:
  int fd_;
  std::map<std::string, int> seen_;
};

// Five saves about 20 ms apart must end up as one write with the slot limit of the last, 5.
TEST_F(PersisterTest, BurstOfSavesIsOneWriteOfTheNewest) {
  RenameWatch watch(folder());
  auto p = Persister::create(store());
  for (uint32_t i = 1; i <= 5; ++i) {
    Preferences prefs;
    prefs.general.stash_slot_limit = i;
    ASSERT_TRUE(p->queue_save("preferences.json", prefs.to_value()).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(watch.count("preferences.json"), 0);  // still inside the quiet period
  // Written within the quiet period plus one idle wake.
  for (int i = 0; i < 40 && watch.count("preferences.json") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop above stops at the first write, after at most about 2 seconds. This extra wait gives
  // a wrong second write time to show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(watch.count("preferences.json"), 1);
  Store fresh(folder());
  auto back = load_prefs(fresh);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->general.stash_slot_limit, 5u);
}

// Saves of one file must not put off another's write: the stash is queued once, while the history
// is queued 40 times over about 1.2 seconds.
TEST_F(PersisterTest, SavesOfDifferentFilesWaitForTheirOwnQuietPeriod) {
  RenameWatch watch(folder());
  auto p = Persister::create(store());
  ASSERT_TRUE(p->queue_save("stash.json", json::array()).ok());
  // Keep the history busy past the stash's quiet period. A loaded machine
  // may leave a gap longer than the quiet period: only then may the history
  // be written meanwhile.
  int long_gaps = 0;
  auto last = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(p->queue_save("notifications.json", json::array({i})).ok());
    auto now = std::chrono::steady_clock::now();
    // The first round is skipped because there is no earlier history save to measure from.
    if (i > 0 && now - last > std::chrono::milliseconds(200)) ++long_gaps;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(watch.count("stash.json"), 1);
  // With no long gap this demands 0 writes. Each slow gap allows one, which keeps the test steady
  // on a busy machine.
  EXPECT_LE(watch.count("notifications.json"), long_gaps);
  // Writes the last queued history without waiting, so the file must hold 39, the value from the
  // final round.
  p->flush_now();
  EXPECT_GE(watch.count("notifications.json"), 1);
  EXPECT_EQ(json::parse(read_file(folder() / "notifications.json"))["payload"]["data"], json::array({39}));
}

}  // namespace
