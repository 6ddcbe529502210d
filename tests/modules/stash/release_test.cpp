/*
 * Checks how items leave the stash by release or by expiry. A release copies the staged bytes back
 * only when the source is gone, just drops the item when there is nothing to put back, and reports
 * an error when the copy cannot be made. Tests add items through the fixture, change the source on
 * disk, then compare the outcome, the files and the number of hook calls. A removed item waits in
 * an undo slot that holds one item, so the order of removals within a test matters.
 */
#include "modules/stash/release.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "modules/stash/stash_fixture.h"

namespace fs = std::filesystem;
using stash::ReleaseOutcome;
using stash::StashItem;
using stash::SweepReport;

namespace {

class Release : public test_support::StashFixture {};

// Gives 300 * 256 = 76,800 bytes. XOR with the round reorders the 256 values, so each round holds
// every byte value once, zero and line ends included; the cast keeps the low 8 bits for rounds
// above 255.
std::string all_bytes() {
  std::string bytes;
  for (int round = 0; round < 300; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b ^ round));
  }
  return bytes;
}

TEST_F(Release, SourceGonePutsBackIdenticalBytes) {
  const std::string bytes = all_bytes();
  auto item = add_file("photo.raw", bytes);
  const fs::path source = *item.path;
  // The mode is set on the staged copy alone, so finding 0751 at the source later shows that it
  // came from there.
  ASSERT_EQ(::chmod(item.staged_path->c_str(), 0751), 0);
  fs::remove(source);
  // Taken after the item was added, so the difference below counts the release alone.
  const size_t calls = hook_count();

  auto outcome = mgr.release_item(item.id);
  EXPECT_EQ(outcome, ReleaseOutcome::released("photo.raw", source.string()));
  EXPECT_EQ(outcome.to_json().dump(),
            R"({"kind":"released","name":"photo.raw","path":")" + source.string() + R"("})");
  EXPECT_EQ(read_file(source), bytes);
  struct stat st{};
  ASSERT_EQ(::stat(source.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // The list is empty, but the staged copy has to outlive the release because undo may still bring
  // the item back.
  EXPECT_TRUE(fs::exists(*item.staged_path));
  EXPECT_TRUE(mgr.is_empty());
  EXPECT_EQ(hook_count(), calls + 1);
  ASSERT_TRUE(mgr.undo_last_remove());
  EXPECT_EQ(read_file(source), bytes);  // undo leaves the put-back file in place
}

TEST_F(Release, NothingIsWrittenWhenTheSourceIsThereOrThereIsNoSource) {
  auto file = add_file("kept.txt", "original");
  // The source now differs from the staged copy; a release that wrote anyway would destroy the
  // newer text.
  write_file(*file.path, "edited since");
  EXPECT_EQ(mgr.release_item(file.id), ReleaseOutcome::removed_only("kept.txt"));
  EXPECT_EQ(read_file(*file.path), "edited since");
  EXPECT_TRUE(fs::exists(*file.staged_path));

  auto staged = augment::staging::stage_text("snippet");
  ASSERT_TRUE(staged.ok());
  // Built by hand because the fixture adds from a source path, and this item must have none.
  StashItem text;
  text.id = "text";
  text.name = "Text snippet";
  text.kind = stash::StashItemKind::Text;
  text.staged_path = staged->string();
  mgr.push_item(text);
  auto outcome = mgr.release_item("text");
  EXPECT_EQ(outcome, ReleaseOutcome::removed_only("Text snippet"));
  EXPECT_EQ(outcome.to_json().dump(), R"({"kind":"removedOnly","name":"Text snippet"})");
  // The snippet displaced the file from the undo slot.
  EXPECT_FALSE(fs::exists(fs::path(*file.staged_path).parent_path()));
}

TEST_F(Release, MissingSourceFolderFailsAndUndoBringsTheItemBack) {
  write_file(dir() / "gone" / "a.txt", "a");
  auto item = add(dir() / "gone" / "a.txt");
  auto other = add_file("other");
  // For a file the missing parent is not created again, so the release fails; a folder item,
  // tested next, does get its parents back.
  fs::remove_all(dir() / "gone");

  auto outcome = mgr.release_item(item.id);
  EXPECT_EQ(outcome, ReleaseOutcome::restore_failed("a.txt", "No such file or directory (os error 2)"));
  EXPECT_EQ(outcome.to_json().dump(),
            R"j({"kind":"restoreFailed","name":"a.txt","error":"No such file or directory (os error 2)"})j");
  auto back = mgr.undo_last_remove();
  ASSERT_TRUE(back);
  // The item was first in the list before the release, and undo puts it back at the end.
  EXPECT_EQ(ids(), (std::vector<std::string>{other.id, item.id}));
}

TEST_F(Release, FolderIsRecreatedWithItsMissingParents) {
  write_file(dir() / "work" / "Project" / "a.txt", "a");
  write_file(dir() / "work" / "Project" / "sub" / "b.txt", "b");
  auto item = add(dir() / "work" / "Project");
  fs::remove_all(dir() / "work");

  auto outcome = mgr.release_item(item.id);
  EXPECT_EQ(outcome, ReleaseOutcome::released("Project", item.path.value()));
  EXPECT_EQ(read_file(dir() / "work" / "Project" / "a.txt"), "a");
  EXPECT_EQ(read_file(dir() / "work" / "Project" / "sub" / "b.txt"), "b");
}

// A link that appeared where the source was is never written through.
TEST_F(Release, ALinkAtTheSourcePathIsNotFollowed) {
  auto file = add_file("f.txt", "secret");
  write_file(dir() / "folder" / "a.txt", "a");
  auto folder = add(dir() / "folder");
  fs::remove(*file.path);
  fs::remove_all(dir() / "folder");
  // Both links dangle. A check that follows links would see nothing there, and copying through
  // them would create the victim paths.
  fs::create_symlink(dir() / "victim.txt", *file.path);
  fs::create_symlink(dir() / "victim-dir", dir() / "folder");

  for (const StashItem& item : {file, folder}) {
    auto outcome = mgr.release_item(item.id);
    EXPECT_EQ(outcome.kind, ReleaseOutcome::Kind::RestoreFailed) << item.name;
    EXPECT_EQ(outcome.error, "File exists (os error 17)") << item.name;
  }
  EXPECT_FALSE(fs::exists(dir() / "victim.txt"));
  EXPECT_FALSE(fs::exists(dir() / "victim-dir"));
}

// A Duplicate's source is the first item's staged copy. Once that item and
// its copy are gone, releasing the duplicate writes nothing into the
// staging root; the first item's own release puts the user's file back.
TEST_F(Release, SourcesInTheStagingRootAreNeverWritten) {
  auto first = add_file("report.pdf", "pdf");
  // This item's source path is the first item's staged copy, inside the staging root.
  auto dup = add(*first.staged_path);
  EXPECT_EQ(mgr.release_item(dup.id), ReleaseOutcome::removed_only("report.pdf"));
  EXPECT_EQ(read_file(*first.staged_path), "pdf");

  auto again = add(*first.staged_path);
  // Now both the source of "again" and the user's own file are missing. Elsewhere a missing source
  // leads to a put-back, but here the path lies in the staging root, so the item is only removed.
  fs::remove_all(folder_of(first));
  fs::remove(*first.path);
  EXPECT_EQ(mgr.release_item(again.id), ReleaseOutcome::removed_only("report.pdf"));
  EXPECT_FALSE(fs::exists(*first.staged_path));
  EXPECT_FALSE(fs::exists(folder_of(first)));

  auto kept = add_file("kept.pdf", "k");
  auto dup_of_kept = add(*kept.staged_path);
  mgr.remove_item(dup_of_kept.id);
  fs::remove(*kept.path);
  EXPECT_EQ(mgr.release_item(kept.id), ReleaseOutcome::released("kept.pdf", *kept.path));
  EXPECT_EQ(read_file(*kept.path), "k");
}

TEST_F(Release, UnknownIdChangesNothing) {
  auto a = add_file("a");
  // Fills the undo slot, so the last check can show that the unknown id did not disturb it.
  mgr.remove_item(a.id);
  const size_t calls = hook_count();
  auto outcome = mgr.release_item("nobody");
  EXPECT_EQ(outcome, ReleaseOutcome::not_found());
  EXPECT_EQ(outcome.to_json().dump(), R"({"kind":"notFound"})");
  EXPECT_EQ(hook_count(), calls);
  EXPECT_EQ(mgr.undo_last_remove()->id, a.id);
}

TEST_F(Release, ExpiryRemovesOldItemsAndPutsBackWhatIsGone) {
  constexpr uint64_t kNow = 1'700'000'000, kTtl = 3600;
  // The age equals the time to live exactly and the item stays; the next one, a second older,
  // expires.
  auto on_edge = add_file("edge", "e", kNow - 3600);
  auto restored = add_file("restored", "r", kNow - 3601);
  // A staging time of 0 means the age is unknown, so the item is kept, not treated as very old.
  auto unknown_age = add_file("zero", "z", 0);
  // Staged 100 seconds after "now": a plain unsigned subtraction would wrap to a huge age and
  // expire it.
  auto future = add_file("future", "f", kNow + 100);
  auto still_there = add_file("there", "t", kNow - 90000);
  write_file(dir() / "lost" / "x", "x");
  auto failed = add(dir() / "lost" / "x", kNow - 4000);
  auto slot = add_file("slot", "s", kNow - 99999);
  // Old as it is, this item sits in the undo slot and no longer in the list; the sweep must leave
  // it there.
  mgr.remove_item(slot.id);
  fs::remove(*restored.path);
  fs::remove_all(dir() / "lost");
  const size_t calls = hook_count();

  // Three items are removed (restored, still_there, failed), one of them is put back and one could
  // not be. The failed one is dropped as well.
  EXPECT_EQ(mgr.sweep_expired(kTtl, kNow), (SweepReport{3, 1, 1}));
  EXPECT_EQ(ids(), (std::vector<std::string>{on_edge.id, unknown_age.id, future.id}));
  EXPECT_EQ(read_file(*restored.path), "r");
  EXPECT_EQ(read_file(*still_there.path), "t");
  // Expired items do not pass through the undo slot; their staged folders are deleted at once.
  for (const auto& gone : {restored, still_there, failed}) {
    EXPECT_FALSE(fs::exists(fs::path(*gone.staged_path).parent_path())) << gone.name;
  }
  // One hook call covers all three removals.
  EXPECT_EQ(hook_count(), calls + 1);

  // Nothing left to expire: no hook. A zero time to live expires nothing.
  EXPECT_EQ(mgr.sweep_expired(kTtl, kNow), (SweepReport{}));
  EXPECT_EQ(mgr.sweep_expired(0, kNow + 1'000'000), (SweepReport{}));
  EXPECT_EQ(hook_count(), calls + 1);
  EXPECT_EQ(mgr.undo_last_remove()->id, slot.id);
}

}  // namespace
