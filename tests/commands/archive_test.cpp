// The archive commands through the dispatcher: zipping several items,
// compressing a folder and extracting an archive on their workers, the
// refusals and the notices.

#include <cstring>
#include <filesystem>
#include <random>

#include <zip.h>

#include "command_fixture.h"
#include "modules/augment/staging/staging.h"
#include "support/zip_builder.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;

// Runs the commands against real files under the staging root. A command's direct answer only
// covers acceptance or refusal for compressing and extracting; the outcome of the work itself is
// read from the notice that the worker sends later.
class ArchiveCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    attach_dock();
  }

  fs::path root() const { return augment::staging::get_staging_root(); }

  // An item staged in its own folder: a file with `bytes`, or a folder
  // holding `files` (relative name, content); its id.
  std::string stage(const std::string& name, stash::StashItemKind kind, const std::string& bytes = "",
                    const std::vector<std::pair<std::string, std::string>>& files = {}) {
    // A fresh folder for each item keeps equal names apart and gives the same layout that the
    // tests expect of archives: root, one folder, then the file.
    const fs::path staged = root() / common::uuid_v4() / name;
    if (kind == stash::StashItemKind::Folder) {
      fs::create_directories(staged);
      for (const auto& [rel, content] : files) {
        fs::create_directories((staged / rel).parent_path());
        write_file(staged / rel, content);
      }
    } else {
      fs::create_directories(staged.parent_path());
      write_file(staged, bytes);
    }
    stash::StashItem item;
    item.id = common::uuid_v4();
    item.kind = kind;
    item.name = name;
    item.staged_path = staged.string();
    state->stash->push_item(item);
    // Drops what push_item raised, so that a test sees only the events of its own command.
    events.clear();
    return item.id;
  }

  // Waits for the worker's notice; {kind, title, message}.
  ordered_json notice() {
    // A timeout is recorded without leaving the function, which has to return a value. The empty
    // case is then handled below, because back() on an empty list would be undefined; the caller's
    // comparisons fail on the null value instead.
    EXPECT_TRUE(pump_until([&] { return !payloads("dock-notify").empty(); }));
    auto all = payloads("dock-notify");
    return all.empty() ? ordered_json() : all.back();
  }

  static std::vector<std::string> zip_names(const fs::path& archive) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    // An archive that can't be opened yields an empty list, which then fails the comparison with
    // the expected names.
    if (!z) return names;
    // The name's memory belongs to the open archive, so it is copied into a string before
    // zip_close.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.emplace_back(zip_get_name(z, i, 0));
    zip_close(z);
    return names;
  }
};

TEST_F(ArchiveCommands, ZipPacksTheFoundItemsInOrderAndTakesTheirPlace) {
  const std::string keep = stage("keep.txt", stash::StashItemKind::Text, "k");
  const std::string b = stage("b.txt", stash::StashItemKind::Text, "bee");
  const std::string a = stage("a.txt", stash::StashItemKind::Text, "ay");
  // Looked up before the command runs, because afterwards the item is gone and its staged path can
  // no longer be asked for.
  const fs::path a_folder = fs::path(*state->stash->get_item(a)->staged_path).parent_path();

  // The request names a before b although b was staged first, so the entry order checked below can
  // only come from the request. The unknown id between them is skipped without an error.
  EXPECT_EQ(text_of("zip_stash_items", {{"ids", {a, "00000000-0000-4000-8000-000000000000", b}}}), "null");
  const auto items = state->stash->items();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].id, keep);
  const stash::StashItem& archive = (*items)[1];
  EXPECT_EQ(archive.name.rfind("archive_", 0), 0u);
  EXPECT_EQ(zip_names(*archive.staged_path), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(fs::path(*archive.staged_path).parent_path().parent_path(), root()) << "in a folder of its own";
  EXPECT_FALSE(fs::exists(a_folder));
  EXPECT_EQ(take_event_names(), (std::vector<std::string>{"stash-changed", "dock"}));

  EXPECT_EQ(text_of("zip_stash_items", {{"ids", json::array()}}), "error: No items to zip");
  // The item a went into the archive and left the stash, so its id is now unknown. A list without
  // a single known item is refused just like an empty one.
  EXPECT_EQ(text_of("zip_stash_items", {{"ids", {a}}}), "error: No items to zip");
  EXPECT_EQ(state->stash->items()->size(), 2u);
}

TEST_F(ArchiveCommands, RefusalsNameTheItem) {
  const std::string file = stage("report.pdf", stash::StashItemKind::File, "%PDF");
  const std::string text = stage("notes.txt", stash::StashItemKind::Text, "n");
  // This is a folder despite its name, so compressing it is refused because of the name and not
  // the kind. The folder docs below has no such ending and serves the opposite case, an extraction
  // of something that is no archive.
  const std::string zipped = stage("photos.zip", stash::StashItemKind::Folder);
  const std::string docs = stage("docs", stash::StashItemKind::Folder);
  struct Case {
    const char* command;
    std::string id;
    const char* error;
  };
  for (const Case& c : {Case{"compress_stash_item", file, "\"report.pdf\" can't be compressed"},
                        Case{"compress_stash_item", text, "\"notes.txt\" can't be compressed"},
                        Case{"compress_stash_item", zipped, "\"photos.zip\" can't be compressed"},
                        Case{"compress_stash_item", "nope", "Item not found"},
                        Case{"extract_stash_item", docs, "\"docs\" isn't a zip archive"},
                        Case{"extract_stash_item", text, "\"notes.txt\" isn't a zip archive"},
                        Case{"extract_stash_item", "nope", "Item not found"}}) {
    EXPECT_EQ(text_of(c.command, {{"id", c.id}}), std::string("error: ") + c.error) << c.command;
  }
  EXPECT_TRUE(events.empty()) << "nothing marked, nothing started";
  EXPECT_FALSE(state->stash->is_converting_any());
}

TEST_F(ArchiveCommands, CompressAFolderThenExtractItBack) {
  const std::string other = stage("other.txt", stash::StashItemKind::Text, "o");
  const std::string id = stage("Photos", stash::StashItemKind::Folder, "", {{"a.jpg", "A"}, {"sub/b.jpg", "B"}});
  // "null" only says that the job was accepted. The result arrives through the worker's notice, so
  // the stash must not be examined before that.
  EXPECT_EQ(text_of("compress_stash_item", {{"id", id}}), "null");
  ordered_json n = notice();
  // Comparing the dumped text also checks the order of the keys, which ordered_json preserves.
  EXPECT_EQ(n.dump(), ordered_json({{"kind", "info"}, {"title", "Zipped \"Photos\""}, {"message", "Saved as Photos.zip."}})
                          .dump());
  auto items = state->stash->items();
  ASSERT_EQ(items->size(), 2u);
  // The archive takes over the folder's id and its place in the list, which is why the same id can
  // be used for the extraction further down.
  EXPECT_EQ((*items)[0].id, other);
  EXPECT_EQ((*items)[1].id, id);
  EXPECT_EQ((*items)[1].name, "Photos.zip");
  EXPECT_FALSE(state->stash->is_converting(id));

  // The archive under another name, in any case, unpacks.
  stash::StashItem renamed = (*items)[1];
  renamed.name = "Archive.ZIP";
  state->stash->update_item(id, renamed);
  // notice() is satisfied by any dock-notify already collected. Without this line it would return
  // at once with the zip notice instead of waiting for the extraction.
  events.clear();
  EXPECT_EQ(text_of("extract_stash_item", {{"id", id}}), "null");
  n = notice();
  EXPECT_EQ(n["title"], "Extracted \"Archive.ZIP\"");
  EXPECT_EQ(n["message"], "Unpacked into Photos.") << "named after the staged file";
  const auto back = state->stash->get_item(id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, stash::StashItemKind::Folder);
  // Reading the nested file shows that both the subfolder and the contents survived the round
  // trip.
  EXPECT_EQ(read_file(fs::path(*back->staged_path) / "sub" / "b.jpg"), "B");
}

TEST_F(ArchiveCommands, AnUnsafeArchiveIsRefusedWhole) {
  // The first entry is harmless and the second, number 1 when counting from zero, climbs out of
  // the target folder. One such entry has to reject the archive including the good file.
  const std::string evil = stage("evil.zip", stash::StashItemKind::File,
                                 test_support::raw_zip({{"ok.txt", "fine"}, {"../evil.txt", "gotcha"}}));
  // The item and the folder listing are recorded before the attempt, so that the checks after the
  // notice can show that neither has changed.
  const auto before = *state->stash->get_item(evil);
  const auto folders = entries(root());
  EXPECT_EQ(text_of("extract_stash_item", {{"id", evil}}), "null");
  const ordered_json n = notice();
  EXPECT_EQ(n["kind"], "warn");
  EXPECT_EQ(n["title"], "Couldn't extract \"evil.zip\"");
  EXPECT_EQ(n["message"], "zip error: archive entry 1 has an unsafe path; refusing to extract");
  EXPECT_EQ(*state->stash->get_item(evil), before);
  EXPECT_EQ(entries(root()), folders) << "nothing of it stays";
  EXPECT_FALSE(fs::exists(root().parent_path() / "evil.txt"));
}

TEST_F(ArchiveCommands, ASecondJobOnTheItemIsRefusedAndARemovedItemKeepsNoArchive) {
  // Enough incompressible bytes that the first worker is still packing.
  std::string noise(24u << 20, '\0');
  std::mt19937_64 rng(7);
  for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
    const uint64_t v = rng();
    // Copying through memcpy avoids writing a 64-bit value through a char pointer of another type.
    std::memcpy(&noise[i], &v, 8);
  }
  const std::string id = stage("Big", stash::StashItemKind::Folder, "", {{"noise.bin", noise}});
  const auto folders = entries(root());
  EXPECT_EQ(text_of("compress_stash_item", {{"id", id}}), "null");
  // This and the steps up to the removal rely on the first worker still being busy. With a small
  // folder it could finish first and the second call would be accepted.
  EXPECT_EQ(text_of("compress_stash_item", {{"id", id}}), "error: \"Big\" is already being worked on");
  // The conversion command is accepted even though its item is busy: it answers with a JSON
  // string, whose first character is a quote, and not with an "error:" text. The refusal of the
  // item shows up only in the progress events checked at the end.
  EXPECT_EQ(text_of("convert_stash_items",
                    {{"ids", {id}}, {"options", {{"type", "document"}, {"format", "markdown"}}}})
                .substr(0, 1),
            "\"");
  // Removed while packing is under way, so the worker ends up with an archive that has no item to
  // go to.
  state->stash->remove_item(id);
  const ordered_json n = notice();
  EXPECT_EQ(n["kind"], "warn");
  EXPECT_EQ(n["title"], "Couldn't zip \"Big\"");
  EXPECT_EQ(n["message"], "removed from the stash meanwhile");
  EXPECT_EQ(entries(root()), folders) << "the archive's folder is gone";
  // The conversion is a separate job from the compression, so the notice above doesn't mean that
  // its progress events have arrived. They are awaited here on their own.
  EXPECT_TRUE(pump_until([&] { return payloads("conversion-progress").size() >= 3; }));
  bool refused = false;
  // The message may be in any of the events, so all of them are searched.
  for (const auto& p : payloads("conversion-progress")) refused |= p["message"] == "Big: already being worked on";
  EXPECT_TRUE(refused) << "the conversion job records the busy item";
}

}  // namespace
}  // namespace command_test
