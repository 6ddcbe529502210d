/*
 * Checks what the stash manager makes of a path, a batch of paths or a piece of text. Most tests
 * write source files below the fixture's directory, add them through mgr, and compare the returned
 * item with its staged copy, the manager's list and the recorded hook calls. The list and
 * hook_calls grow through a test, so counts are either totals for that test or are taken relative
 * to a value saved before the step. Two small tests at the top cover naming and folder types
 * without a manager.
 */
#include "modules/stash/add.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/uuid.h"
#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "modules/stash/preview_fixtures.h"
#include "stash_fixture.h"

namespace stash {
namespace {

namespace fs = std::filesystem;
using namespace stash::testing;

class AddToStash : public test_support::StashFixture {
 protected:
  // Writes the bytes under src and returns the path to add. Using one name twice in a test
  // overwrites the earlier file.
  std::string source(const std::string& name, const std::string& bytes) {
    fs::path p = dir() / "src" / name;
    write_file(p, bytes);
    return p.string();
  }
};

// A trailing "/" or "/." is passed over to reach "folder". "/", "." and a path ending in ".." have
// no such component to offer, so the whole path is the name. A byte that isn't valid UTF-8 becomes
// U+FFFD.
TEST(ItemName, LastNormalComponentOrWholePath) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/home/me/Shot.png", "Shot.png"}, {"/home/me/folder/", "folder"},
      {"/home/me/folder/.", "folder"},   {"relative/a.txt", "a.txt"},
      {"/", "/"},                         {"/home/me/..", "/home/me/.."},
      {".", "."},                         {"/tmp/bad-\xFF.txt", "bad-\uFFFD.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(item_name_for_path(c.path), c.name) << c.path;
}

// The extension must be the last one and have a name before it: "Tools.app.old" and a bare "app"
// are plain folders.
TEST(FolderMimeType, BundleByNameIgnoringAsciiCase) {
  EXPECT_EQ(folder_mime_type("Tools.APP"), kBundleMimeType);
  EXPECT_EQ(folder_mime_type("Tools.app"), kBundleMimeType);
  EXPECT_EQ(folder_mime_type("Tools.app.old"), kFolderMimeType);
  EXPECT_EQ(folder_mime_type("app"), kFolderMimeType);
}

TEST_F(AddToStash, ImageGetsAThumbnailAndAFullRecord) {
  std::string png = encode_image(solid(64, 32, 0, 0, 255, 255), ".png");
  std::string src = source("Shot.png", png);
  // Read before the add, so the staged_at check below holds even if the second changes in between.
  uint64_t before = types::current_unix_seconds();
  auto item = mgr.add_from_path(src);
  ASSERT_TRUE(item);

  EXPECT_TRUE(common::is_uuid(item->id));
  EXPECT_EQ(item->kind, StashItemKind::Image);
  EXPECT_EQ(item->name, "Shot.png");
  EXPECT_EQ(item->size_bytes, png.size());
  // The item remembers where the file came from; the copy is in staged_path.
  EXPECT_EQ(item->path, src);
  EXPECT_EQ(item->mime_type, "image/png");
  EXPECT_FALSE(item->selected);
  EXPECT_FALSE(item->missing);
  EXPECT_GE(item->staged_at, before);
  ASSERT_TRUE(item->staged_path);
  fs::path staged = *item->staged_path;
  EXPECT_EQ(staged.filename(), "Shot.png");
  // The layout is root/<folder>/Shot.png, so two steps up from the file is the staging root.
  EXPECT_EQ(staged.parent_path().parent_path(), augment::staging::get_staging_root());
  EXPECT_NE(staged.parent_path().filename(), item->id);  // the folder has a UUID of its own
  EXPECT_EQ(read_file(staged), png);

  ASSERT_TRUE(item->preview);
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  ASSERT_TRUE(item->preview->starts_with(kPrefix));
  // The payload starts right after the prefix, which the ASSERT above has confirmed. The 64x32
  // picture is scaled up to 256x128, keeping its 2:1 shape.
  Pixels thumb = decode_png(*common::base64_decode(item->preview->substr(kPrefix.size())));
  EXPECT_EQ(thumb.width, 256);
  EXPECT_EQ(thumb.height, 128);

  // Appended at the end, and the hook saw it.
  ASSERT_EQ(mgr.items()->size(), 1u);
  EXPECT_EQ(mgr.items()->back(), *item);
  ASSERT_EQ(hook_count(), 1u);
  EXPECT_EQ(hook_calls.back(), std::vector<std::string>{item->id});
}

// Kind and type follow the file name, not the bytes: PNG data named Renamed.jpg is an image/jpeg
// and gets no preview, and favicon.ico likewise. Text is previewed unchanged, with its leading
// spaces and newline. An empty file has no preview, and neither has "caf\xE9", which isn't valid
// UTF-8.
TEST_F(AddToStash, PreviewByKind) {
  std::string png = encode_image(solid(64, 32, 0, 0, 255, 255), ".png");
  // The archive and the PDF are made before source() is first called, so their folder is created
  // here.
  fs::create_directories(dir() / "src");
  fs::path docx = dir() / "src" / "Letter.docx";
  make_zip(docx, {{"word/document.xml", word_document_xml({"Hel", "lo"})}});
  fs::path pdf = dir() / "src" / "Paper.pdf";
  make_pdf(pdf, {"Stashed PDF text"});
  struct Case {
    std::string path;
    StashItemKind kind;
    std::optional<std::string> mime;
    std::optional<std::string> preview;  // "<url>" for any data URL
  } cases[] = {
      {source("Renamed.jpg", png), StashItemKind::Image, "image/jpeg", std::nullopt},
      {source("favicon.ico", png), StashItemKind::Image, "image/vnd.microsoft.icon", std::nullopt},
      {source("notes.md", "  # Title\n"), StashItemKind::Text, "text/markdown", "  # Title\n"},
      {source("empty.txt", ""), StashItemKind::Text, "text/plain", std::nullopt},
      {source("latin1.txt", "caf\xE9"), StashItemKind::Text, "text/plain", std::nullopt},
      {docx.string(), StashItemKind::File,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Hel lo"},
      {pdf.string(), StashItemKind::File, "application/pdf", "Stashed PDF text"},
      {source("archive.tar.gz", "gz"), StashItemKind::File, "application/x-compressed-tar", std::nullopt},
      {source("main.rs", "fn main() {}\n"), StashItemKind::Text, "text/rust", "fn main() {}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto item = mgr.add_from_path(c.path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, c.kind);
    EXPECT_EQ(item->mime_type, c.mime);
    EXPECT_EQ(item->preview, c.preview);
  }
  // A missing preview doesn't keep an item out of the list.
  EXPECT_EQ(mgr.items()->size(), std::size(cases));
}

TEST_F(AddToStash, FolderMeasuresItsFilesAndHasNoPreview) {
  fs::path bundle = dir() / "src" / "Tools.APP";
  write_file(bundle / "Contents" / "Info.plist", "12345");
  write_file(bundle / "Contents" / "MacOS" / "tool", "1234567890");
  auto item = mgr.add_from_path(bundle.string());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->kind, StashItemKind::Folder);
  EXPECT_EQ(item->name, "Tools.APP");
  EXPECT_EQ(item->mime_type, kBundleMimeType);
  // 5 bytes in Info.plist and 10 in the nested tool, so files at different depths are summed.
  EXPECT_EQ(item->size_bytes, 15u);
  EXPECT_EQ(item->preview, std::nullopt);

  fs::path plain = dir() / "src" / "Shots.png";  // a folder, whatever its name says
  fs::create_directories(plain);
  // The added slash must not empty the name.
  auto folder = mgr.add_from_path(plain.string() + "/");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind, StashItemKind::Folder);
  EXPECT_EQ(folder->name, "Shots.png");
  EXPECT_EQ(folder->mime_type, kFolderMimeType);
  EXPECT_EQ(folder->size_bytes, 0u);
}

TEST_F(AddToStash, SamePathTwiceGivesTwoItems) {
  std::string src = source("a.txt", "same");
  auto first = mgr.add_from_path(src);
  auto second = mgr.add_from_path(src);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  // Both copies are called a.txt, so separate folders are what keeps the second from replacing the
  // first.
  EXPECT_NE(fs::path(*first->staged_path).parent_path(), fs::path(*second->staged_path).parent_path());
  EXPECT_EQ(ids(), (std::vector<std::string>{first->id, second->id}));
}

// A link to a folder is refused even though its target exists, and so is an absent file. Besides
// the empty list and the silent hook, the staging root must hold no folder left over from the
// attempt.
TEST_F(AddToStash, FailedStagingAddsNothing) {
  fs::path target = dir() / "src" / "real-folder";
  fs::create_directories(target);
  fs::create_directory_symlink(target, dir() / "src" / "link-to-folder");
  EXPECT_FALSE(mgr.add_from_path((dir() / "src" / "link-to-folder").string()));
  EXPECT_FALSE(mgr.add_from_path((dir() / "src" / "absent.txt").string()));
  EXPECT_TRUE(mgr.is_empty());
  EXPECT_EQ(hook_count(), 0u);
  EXPECT_TRUE(entries(test_support::staging_root()).empty());
}

// A batch: each item as adding it alone would make it, appended in the
// order given whatever finished first, with one run of the hook.
TEST_F(AddToStash, ABatchIsDescribedAsOneByOneAndAppendedInOrder) {
  std::vector<std::string> sources;
  for (int i = 0; i < 12; ++i) {
    const int side = 16 + 8 * i;
    // Notes fall at 1, 4, 7 and 10; the other eight are pictures growing from 16x8 to 104x52. The
    // uneven work gives several workers a chance to finish out of order.
    sources.push_back(i % 3 == 1 ? source("note" + std::to_string(i) + ".txt", "text " + std::to_string(i))
                                 : source("pic" + std::to_string(i) + ".png",
                                          encode_image(solid(side, side / 2, 0, 200, 0, 255), ".png")));
  }
  // A source that fails, placed in the middle: slot 5 of the result must be empty without shifting
  // its neighbours.
  sources.insert(sources.begin() + 5, (dir() / "src" / "absent.txt").string());
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    // The second round runs on the same manager, so its checks count from here.
    const size_t before = mgr.items()->size(), calls = hook_count();
    auto batch = mgr.add_from_paths(sources, workers);
    ASSERT_EQ(batch.size(), sources.size());
    EXPECT_FALSE(batch[5]);
    std::vector<std::string> batch_ids;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (i == 5) continue;
      ASSERT_TRUE(batch[i]) << sources[i];
      EXPECT_EQ(batch[i]->path, sources[i]);
      batch_ids.push_back(batch[i]->id);
      // As one add describes it, but for the id and the staging folder.
      StashItem alone = *mgr.add_from_path(sources[i]);
      // Takes the comparison item out again, or the size and tail checks below would count it.
      // This has to come before alone.id is overwritten, as the id is what finds it.
      mgr.remove_item(alone.id);
      alone.id = batch[i]->id;
      alone.staged_path = batch[i]->staged_path;
      alone.staged_at = batch[i]->staged_at;
      EXPECT_EQ(*batch[i], alone);
    }
    auto list = mgr.items();
    ASSERT_EQ(list->size(), before + batch_ids.size());
    std::vector<std::string> tail;
    for (size_t i = before; i < list->size(); ++i) tail.push_back((*list)[i].id);
    EXPECT_EQ(tail, batch_ids);
    // The first hook call after the count was saved, which is the batch's. The single adds called
    // the hook later, and since their items were removed, ids() again equals the list that call
    // saw.
    EXPECT_EQ(hook_calls[calls], ids()) << "the batch came in with one run of the hook";
  }
  EXPECT_TRUE(mgr.add_from_paths({}).empty());
}

// Unlike an empty text file, an empty snippet has a preview, the empty string. A long one is cut
// in the preview only: 2000 characters give a preview of 1500, while size_bytes and the staged
// file keep 2000.
TEST_F(AddToStash, TextSnippetAlwaysHasAPreview) {
  struct Case {
    std::string text;
    std::string preview;
  } cases[] = {
      {"", ""},
      {"  hello\n", "  hello\n"},
      {std::string(2000, 'x'), std::string(1500, 'x')},
  };
  for (const auto& c : cases) {
    auto item = mgr.add_text(c.text);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, StashItemKind::Text);
    EXPECT_EQ(item->name, kSnippetName);
    EXPECT_EQ(item->mime_type, kSnippetMimeType);
    EXPECT_EQ(item->size_bytes, c.text.size());
    EXPECT_EQ(item->path, std::nullopt);
    EXPECT_EQ(item->preview, c.preview);
    ASSERT_TRUE(item->staged_path);
    EXPECT_EQ(fs::path(*item->staged_path).filename(), "snippet.txt");
    EXPECT_EQ(read_file(*item->staged_path), c.text);
  }
  // One hook run for each snippet, the empty one included.
  EXPECT_EQ(hook_count(), std::size(cases));
}

}  // namespace
}  // namespace stash
