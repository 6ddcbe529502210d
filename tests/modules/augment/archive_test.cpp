/*
 * Packs real files and folders into zip archives, unpacks them again and judges the results by
 * other means: libzip lists the entries, the unzip tool tests the archive and diff compares the
 * contents. A test writes its sources below the fixture's work path, wraps a path in a stash item
 * and passes it on; the item that comes back names the output in staged_path. Archives built byte
 * by byte supply input that an ordinary packer would not write. The number of staged folders shows
 * whether a failed call left anything behind.
 */
#include "modules/augment/archive/archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <zip.h>

#include "modules/augment/test_env.h"
#include "support/deep_tree.h"
#include "support/zip_builder.h"
#include "modules/augment/zip/zip_items.h"

namespace augment::archive {
namespace {

namespace stdfs = std::filesystem;
using test_support::raw_deflate;
using test_support::raw_zip;
using test_support::RawEntry;

class ArchiveTest : public testing::TempEnvTest {
 protected:
  // Builds the input item. Id, selection and time are fixed values, so a test can tell whether
  // they were carried over. The path need not exist, which the tests for missing sources use, and
  // the kind is not set even for folders.
  static stash::StashItem staged(const stdfs::path& path, std::string name = "") {
    stash::StashItem item;
    item.id = "11111111-2222-4333-8444-555555555555";
    item.name = name.empty() ? path.filename().string() : name;
    item.staged_path = path.string();
    item.selected = true;
    item.staged_at = 42;
    return item;
  }

  struct Entry {
    std::string name;
    uint32_t mode;
    time_t mtime;
    uint16_t method;
  };
  // Reads the archive with libzip directly, in the order of its directory, so that writing is not
  // checked by the code that wrote it.
  static std::vector<Entry> entries(const std::string& path) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    // An ASSERT can't be used in a function that returns a value, so a failed open is recorded
    // here and an empty list returned.
    EXPECT_NE(za, nullptr) << code;
    std::vector<Entry> out;
    if (za == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(za, i, 0, &st);
      zip_uint8_t os = 0;
      zip_uint32_t attr = 0;
      zip_file_get_external_attributes(za, i, 0, &os, &attr);
      // The upper 16 bits hold the Unix mode: 0x81A40000 gives 0x81A4, which is 0100644, a regular
      // file. The name is copied into the Entry because libzip's pointer does not outlive the
      // archive.
      out.push_back({st.name, attr >> 16, st.mtime, st.comp_method});
    }
    // Closes without writing anything back.
    zip_discard(za);
    return out;
  }

  // Gives 0 when the command succeeded. The callers put paths in single quotes, so a path must not
  // contain one itself.
  static int run(const std::string& command) { return std::system(command.c_str()); }
};

TEST_F(ArchiveTest, FolderRoundTripsWithFixedEntrySettings) {
  const stdfs::path src = work("Photos");
  write(src / "a.jpg", std::string(5000, 'a'));
  write(src / "sub" / "b.jpg", "bee");
  write(src / "sub" / "deeper" / "empty.txt", "");
  // An empty folder is kept only if it gets an entry of its own; no file inside would bring it
  // back.
  stdfs::create_directories(src / "empty");

  auto zipped = compress_to_zip(staged(src));
  ASSERT_TRUE(zipped) << zipped.error().to_string();
  EXPECT_EQ(zipped->name, "Photos.zip");
  // Id, selection and time are those of the source item: compressing replaces an item and does not
  // make a new one. Name, type and size describe the archive.
  EXPECT_EQ(zipped->id, "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(zipped->kind, stash::StashItemKind::File);
  EXPECT_EQ(zipped->mime_type, "application/zip");
  EXPECT_TRUE(zipped->selected);
  EXPECT_EQ(zipped->staged_at, 42u);
  EXPECT_EQ(zipped->size_bytes, stdfs::file_size(*zipped->staged_path));
  // The archive lies in a folder of its own directly below the staging root.
  EXPECT_EQ(stdfs::path(*zipped->staged_path).parent_path().parent_path(), staging());

  std::set<std::string> names;
  for (const Entry& e : entries(*zipped->staged_path)) {
    names.insert(e.name);
    // Zip has no separate type for folders in the name list; a trailing slash marks them.
    const bool dir = e.name.back() == '/';
    EXPECT_EQ(e.mode, dir ? 040755u : 0100644u) << e.name;
    EXPECT_EQ(e.method, dir ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << e.name;
    // Zip times carry no zone and libzip reads them as local time, so the fields are compared in
    // local time too. Year 80 counts from 1900: 1 January 1980 is the earliest date the format can
    // hold.
    struct tm tm {};
    localtime_r(&e.mtime, &tm);
    EXPECT_EQ(tm.tm_year, 80) << e.name;
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 0);
  }
  // Names are relative to the packed folder, which itself does not appear.
  EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "sub/", "sub/b.jpg", "sub/deeper/", "sub/deeper/empty.txt", "empty/"}));
  EXPECT_EQ(run("unzip -tqq '" + *zipped->staged_path + "' >/dev/null"), 0);

  auto extracted = extract_zip(staged(*zipped->staged_path, "Photos.zip"));
  ASSERT_TRUE(extracted) << extracted.error().to_string();
  EXPECT_EQ(extracted->name, "Photos");
  EXPECT_EQ(extracted->kind, stash::StashItemKind::Folder);
  EXPECT_EQ(extracted->mime_type, std::nullopt);
  // 5000 bytes, 3 bytes and an empty file.
  EXPECT_EQ(extracted->size_bytes, 5003u);
  // Also finds entries present on one side only, so a lost empty folder would fail here.
  EXPECT_EQ(run("diff -r '" + src.string() + "' '" + *extracted->staged_path + "'"), 0);
}

// Entry names in the order a walk of `dir` lists them, folders with "/".
void walk_order(const stdfs::path& dir, const std::string& prefix, std::vector<std::string>& out) {
  // The order of a directory listing is not specified, so the expected order is taken from the
  // same folder at run time instead of being written down. This works because the folder does not
  // change between packing and walking.
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = prefix + e.path().filename().string();
    if (e.is_directory()) {
      // A folder comes before its contents, as in the archive.
      out.push_back(name + "/");
      walk_order(e.path(), name + "/", out);
    } else {
      out.push_back(name);
    }
  }
}

TEST_F(ArchiveTest, LargeFilesInChunksAndManyFilesKeepTheWalkOrder) {
  const stdfs::path src = work("Mixed");
  // Several chunks of text and noise, a length that ends inside a chunk.
  std::string big;
  // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps in a defined
  // way.
  uint32_t x = 12345;
  while (big.size() < (3u << 20) + 123) {
    // Takes the top byte, since the low bits of such a generator repeat after a short period and
    // would compress too well.
    for (int i = 0; i < 5000; ++i) big.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
    for (int i = 0; i < 300; ++i) big += "line " + std::to_string(i) + " of the same text\n";
  }
  // The loop overshoots by part of a round; this cuts the text to exactly 3145851 bytes.
  big.resize((3u << 20) + 123);
  write(src / "big.bin", big);
  write(src / "zeros.bin", std::string(1u << 20, '\0'));
  // 180 small files in three folders, from an empty one (f0) to 59 * 37 = 2183 bytes. With files
  // of such different sizes, entries written in order of completion would not match the walk.
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 60; ++f) write(src / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), std::string(f * 37, 'a' + d));

  auto zipped = compress_to_zip(staged(src));
  ASSERT_TRUE(zipped) << zipped.error().to_string();
  std::vector<std::string> want;
  walk_order(src, "", want);
  std::vector<std::string> got;
  for (const Entry& e : entries(*zipped->staged_path)) got.push_back(e.name);
  EXPECT_EQ(got, want);
  EXPECT_EQ(run("unzip -tqq '" + *zipped->staged_path + "' >/dev/null"), 0);
  // Each round has 5000 bytes of noise and 7690 bytes of repeating text, so the whole archive must
  // come out smaller than this one file even though the noise barely shrinks.
  EXPECT_LT(stdfs::file_size(*zipped->staged_path), big.size());

  auto extracted = extract_zip(staged(*zipped->staged_path, "Mixed.zip"));
  ASSERT_TRUE(extracted) << extracted.error().to_string();
  EXPECT_EQ(run("diff -r '" + src.string() + "' '" + *extracted->staged_path + "'"), 0);
}

TEST_F(ArchiveTest, FoldersDeeperThanAPathCanNameAreCompressed) {
  const test_support::DeepTree deep;
  const stdfs::path src = work("Deep");
  ASSERT_TRUE(deep.make(src, "leaf"));
  auto zipped = compress_to_zip(staged(src));
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the deep tree behind.
  deep.remove(src);
  ASSERT_TRUE(zipped) << zipped.error().to_string();
  auto list = entries(*zipped->staged_path);
  // One entry for each level plus the leaf file. The ASSERT also keeps the indices below in range.
  ASSERT_EQ(list.size(), static_cast<size_t>(deep.depth) + 1);
  std::string path;
  for (int i = 0; i < deep.depth; ++i) path += deep.level + "/";
  EXPECT_EQ(list[deep.depth - 1].name, path);
  EXPECT_EQ(list[deep.depth].name, path + "leaf.txt");
  // Shows that the tree was deep enough to matter: a path longer than PATH_MAX can't be passed to
  // a system call in one piece.
  EXPECT_GT(path.size(), size_t{PATH_MAX});
}

TEST_F(ArchiveTest, SingleFilesBackslashesAndNames) {
  write(work("notes.txt"), "");
  auto single = compress_to_zip(staged(work("notes.txt")));
  ASSERT_TRUE(single) << single.error().to_string();
  auto list = entries(*single->staged_path);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "notes.txt");

  // On this platform a backslash is an ordinary character in a file name. In the archive it
  // becomes a slash, so the one file reads as a file inside a folder.
  write(work("Docs") / "a\\b.txt", "x");
  auto nested = compress_to_zip(staged(work("Docs")));
  ASSERT_TRUE(nested);
  EXPECT_EQ(entries(*nested->staged_path)[0].name, "a/b.txt");

  // An empty folder gives a valid archive without entries.
  stdfs::create_directories(work("Nothing"));
  auto empty = compress_to_zip(staged(work("Nothing")));
  ASSERT_TRUE(empty) << empty.error().to_string();
  EXPECT_TRUE(entries(*empty->staged_path).empty());

  // The archive inside holds only notes.txt, so the JSON type expected below can only come from
  // the name that is left once ".zip" is taken off.
  write(work("data.json.zip"), read(*single->staged_path));
  auto json = extract_zip(staged(work("data.json.zip")));
  ASSERT_TRUE(json);
  EXPECT_EQ(json->name, "data.json");
  EXPECT_EQ(json->mime_type, "application/json");
}

TEST_F(ArchiveTest, SymlinkLoopsAndTheOutputFolderAreNotEntered) {
  // The source holds the staging root itself, and links back to itself.
  const stdfs::path src = staging().parent_path();
  write(src / "real" / "f.txt", "f");
  // The target is relative to the folder holding the link, so this leads from real back up to the
  // source folder and would loop without end if followed.
  stdfs::create_directory_symlink("..", src / "real" / "up");
  stdfs::create_directory_symlink("real", src / "linked");
  stdfs::create_symlink("real/f.txt", src / "flink.txt");
  // Points at nothing; such a link is left out and does not make the call fail.
  stdfs::create_symlink("nowhere", src / "broken");

  auto zipped = compress_to_zip(staged(src));
  ASSERT_TRUE(zipped) << zipped.error().to_string();
  std::set<std::string> names;
  for (const Entry& e : entries(*zipped->staged_path)) names.insert(e.name);
  EXPECT_TRUE(names.count("real/f.txt"));
  EXPECT_TRUE(names.count("linked/f.txt"));   // a link to a folder is a folder
  EXPECT_TRUE(names.count("flink.txt"));      // a link to a file is a file
  // Reached through the linked folder, "up" leads to a folder that is already being walked, so it
  // is not entered again.
  EXPECT_TRUE(names.count("linked/up/real/f.txt") == 0);
  EXPECT_TRUE(names.count("broken") == 0);
  // The archive being written lies below the source folder. Had the walk entered the staging root,
  // the archive would contain itself.
  for (const std::string& n : names) EXPECT_EQ(n.find(".zip"), std::string::npos) << n;
}

TEST_F(ArchiveTest, HostileArchivesFailWithoutLeavingAnything) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: accepted
  };
  // Entry numbers in the messages count from 0. In the overlap case the first entry has 4 bytes
  // but claims 4 + 30 + 5 + 4 = 43: its own data, then the second entry's fixed header, name and
  // data. In the size cases a mebibyte of zeros is packed behind a far smaller declared size, and
  // unpacking must stop with an error instead of writing on.
  const Case cases[] = {
      {"parent", raw_zip({{"ok.txt", "1"}, {"../x", "2"}}),
       "zip error: archive entry 1 has an unsafe path; refusing to extract"},
      {"deep parent", raw_zip({{"a/../../x", "2"}}), "zip error: archive entry 0 has an unsafe path; refusing to extract"},
      {"absolute", raw_zip({{"/etc/x", "2"}}), "zip error: archive entry 0 has an unsafe path; refusing to extract"},
      {"encrypted", raw_zip({{"secret.txt", "zzzz"}}, true),
       "zip error: unsupported Zip archive: Password required to decrypt file"},
      {"not a zip", "just some text, not an archive", "zip error: invalid Zip archive: Not a zip archive"},
      // Entries built to unpack without end (more in the hostile-file table).
      {"overlapping body", raw_zip({RawEntry("a.txt", "aaaa").claiming_stored_size(4 + 30 + 5 + 4), {"b.txt", "bbbb"}}),
       "zip error: archive entries 0 and 1 overlap in the file; refusing to extract"},
      {"past its size",
       raw_zip({{"ok.txt", "fine"}, RawEntry("grows.bin", raw_deflate(std::string(1 << 20, '\0'))).deflated().claiming_size(1000)}),
       "zip error: archive entry 1 unpacks past its declared size of 1000 bytes"},
      // The larger entry is unpacked first; the error is still the first entry's.
      {"two past their sizes",
       raw_zip({RawEntry("small.bin", raw_deflate(std::string(1 << 20, '\0'))).deflated().claiming_size(10),
                RawEntry("large.bin", raw_deflate(std::string(1 << 20, '\0'))).deflated().claiming_size(100000)}),
       "zip error: archive entry 0 unpacks past its declared size of 10 bytes"},
      {"inner parent", raw_zip({{"a/../b.txt", "b"}, {"./c.txt", "c"}}), ""},
      {"duplicates", raw_zip({{"d.txt", "first"}, {"d.txt", "second"}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, since accepted archives leave their folder in place.
    const size_t before = staged_folders();
    write(work("hostile.zip"), c.bytes);
    auto result = extract_zip(staged(work("hostile.zip")));
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().to_string();
      // Success adds exactly one folder and failure, below, adds none, even when an earlier entry
      // such as ok.txt was fine.
      EXPECT_EQ(staged_folders(), before + 1);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().to_string(), c.error);
      EXPECT_EQ(staged_folders(), before);
    }
  }
  EXPECT_FALSE(stdfs::exists(root_ / "x"));
  // The file still holds the last case's bytes, the duplicates, so that case must stay at the end
  // of the table. The later of two equal names wins.
  auto dup = extract_zip(staged(work("hostile.zip")));
  ASSERT_TRUE(dup);
  EXPECT_EQ(read(stdfs::path(*dup->staged_path) / "d.txt"), "second");
  // A ".." that stays inside the target is allowed: a/../b.txt resolves to b.txt.
  write(work("hostile.zip"), raw_zip({{"a/../b.txt", "b"}}));
  auto inner = extract_zip(staged(work("hostile.zip")));
  ASSERT_TRUE(inner);
  EXPECT_EQ(read(stdfs::path(*inner->staged_path) / "b.txt"), "b");
}

TEST_F(ArchiveTest, MissingSourcesAndNames) {
  // Has a name but no path, which is a different error from a path that leads nowhere.
  stash::StashItem none;
  none.name = "x.zip";
  EXPECT_EQ(compress_to_zip(none).error().to_string(), "unsupported item type for this augmentation");
  EXPECT_EQ(extract_zip(none).error().to_string(), "unsupported item type for this augmentation");
  EXPECT_EQ(compress_to_zip(staged(work("gone"))).error().to_string(), "I/O error: source path missing");
  EXPECT_EQ(extract_zip(staged(work("gone.zip"))).error().to_string(), "I/O error: source path missing");
  // The source is checked before an output folder is made, so none of the four failures leaves
  // one.
  EXPECT_EQ(staged_folders(), 0u);

  // The ending is compared without regard to case and only the last one counts. A name that is
  // just "zip" passes too, without a dot.
  for (auto [name, want] : {std::pair{"Reports.ZIP", true}, {"zip", true}, {"report.zip.txt", false}, {"a.zipx", false}}) {
    stash::StashItem item;
    item.name = name;
    EXPECT_EQ(is_zip_archive(item), want) << name;
  }
}

TEST_F(ArchiveTest, ZipItemsWritesNamedEntriesAndRefusesDuplicates) {
  write(work("one/a.txt"), "aaa");
  write(work("two/a.txt"), "AAA");
  write(work("b.bin"), std::string(70000, 'b'));
  // Of the four items two are packed. The missing file and the item without a path are skipped
  // without an error.
  auto packed = zip::zip_items({staged(work("one/a.txt"), "first.txt"), staged(work("b.bin")),
                                staged(work("missing.txt")), stash::StashItem{}});
  ASSERT_TRUE(packed) << packed.error().to_string();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(packed->name.rfind("archive_", 0), 0u);
  EXPECT_FALSE(packed->selected);
  // Several items go in and none of them is the source, so the result gets its own id and is not
  // selected.
  EXPECT_NE(packed->id, "11111111-2222-4333-8444-555555555555");
  auto list = entries(*packed->staged_path);
  ASSERT_EQ(list.size(), 2u);
  // The entry takes the item's name, not the file's name on disk, which is a.txt.
  EXPECT_EQ(list[0].name, "first.txt");
  EXPECT_EQ(list[1].name, "b.bin");
  EXPECT_EQ(run("unzip -tqq '" + *packed->staged_path + "' >/dev/null"), 0);

  // Both items fall back to the file name a.txt. Two entries of one name fail the whole call;
  // neither is renamed or dropped.
  auto dup = zip::zip_items({staged(work("one/a.txt")), staged(work("two/a.txt"))});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "zip error: invalid Zip archive: Duplicate filename");

  // Folders are not walked here as they are in compress_to_zip; one folder makes the call fail.
  auto folder = zip::zip_items({staged(work("one"))});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().to_string(), "I/O error: Is a directory (os error 21)");

  auto empty = zip::zip_items({staged(work("missing.txt"))});
  ASSERT_TRUE(empty);
  // With its only item skipped the call still succeeds. 22 bytes is the size of the end record
  // alone, which is all that an archive without entries contains.
  EXPECT_EQ(empty->size_bytes, 22u);
  EXPECT_TRUE(entries(*empty->staged_path).empty());
}

}  // namespace
}  // namespace augment::archive
