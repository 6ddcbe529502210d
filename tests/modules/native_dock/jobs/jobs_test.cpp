// The dock's item jobs, run through the item-job service on fake file work.

#include <gtest/gtest.h>

#include "modules/item_jobs/texts.h"
#include "modules/native_dock/input/dock_input_fixture.h"
#include "support/fake_item_operations.h"

namespace {

namespace fs = std::filesystem;
using notices::Notice;
using test_support::FakeOperations;

// Jobs are queued on the fake spawner and run only in run_all(), so a test can look at the stash
// both before and after the work.
class Jobs : public dock_test::DockInput {
 protected:
  void SetUp() override {
    // Has to happen before the base SetUp, which builds the job service on these operations only
    // if they are already set.
    fake = std::make_shared<FakeOperations>();
    operations = fake;
    DockInput::SetUp();
    seed(2);
  }
  // Returns a copy, so a test can alter it without touching the stash.
  stash::StashItem item(size_t i) { return (*stash->items())[i]; }
  // With no notices the index wraps round to a huge value and at() throws, so the test fails
  // instead of reading past the end.
  Notice last_notice() { return announcer->notices.at(announcer->notices.size() - 1); }
  // The same object as operations, kept under its own type so that tests can set its results and
  // failures.
  std::shared_ptr<FakeOperations> fake;
};

TEST_F(Jobs, ExtractAndCompressNotices) {
  auto zip = item(0);
  // Only the copy gets the new name. The notice below quotes it, so the text comes from the item
  // passed in, not from the stash.
  zip.name = "Pack.zip";
  view->run_job(zip, item_jobs::Job::extract());
  EXPECT_TRUE(stash->is_converting("id0"));
  EXPECT_EQ(fakes.spawner->names.size(), 1u);
  // The mark itself is announced, before any file work has run.
  EXPECT_EQ(announcer->stash_changes, 1u);
  fakes.spawner->run_all();
  EXPECT_FALSE(stash->is_converting("id0"));
  EXPECT_EQ(item(0).name, "Pack") << "replaced in place";
  EXPECT_EQ(last_notice(), Notice::info("Extracted \"Pack.zip\"", "Unpacked into Pack."));
  view->run_job(item(1), item_jobs::Job::compress());
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), Notice::info("Zipped \"f1.png\"", "Saved as Folder.zip."));
  fake->fail = augment::AugmentError::zip("bad central directory");
  view->run_job(item(0), item_jobs::Job::extract());
  view->run_job(item(1), item_jobs::Job::compress());
  // Both failing jobs run here in the order they were queued, which is why the last two notices
  // are checked by position.
  fakes.spawner->run_all();
  auto& n = announcer->notices;
  EXPECT_EQ(n[n.size() - 2], Notice::warn("Couldn't extract \"Pack\"", "zip error: bad central directory"));
  EXPECT_EQ(n[n.size() - 1], Notice::warn("Couldn't zip \"Folder.zip\"", "zip error: bad central directory"));
  // A failed job has to take its mark off as well, or the item would stay busy for good.
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, AnItemRemovedWhileItsJobRanLosesTheOutputAndReportsIt) {
  // The hook runs in the middle of the file work, when the item is marked and its output is not
  // yet in the stash.
  fake->during = [this] { stash->remove_item("id0"); };
  view->run_job(item(0), item_jobs::Job::compress());
  fakes.spawner->run_all();
  // No item is left to own the output, so the file must not stay on disk.
  EXPECT_FALSE(fs::exists(fake->outputs.at(0)));
  EXPECT_EQ(last_notice(), Notice::warn("Couldn't zip \"f0.png\"", "removed from the stash meanwhile"));
  prefs->conversion.quick_presets.push_back(
      {"p1", "Web", augment::ConversionKind::image(augment::ImageFormat::Webp, 80, std::nullopt), {}});
  fake->during = [this] { stash->remove_item("id1"); };
  // id0 is gone, so item(0) is now id1, the one the hook removes. Conversions use a different
  // notice, with the file's name in the message.
  view->run_item_dispatch("Convert as Web", item(0), 0);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), Notice::warn("Conversion failed", "f1.png: removed from the stash meanwhile"));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, OneJobPerItemAtATime) {
  view->run_job(item(0), item_jobs::Job::compress());
  view->run_job(item(0), item_jobs::Job::extract());
  view->run_job(item(0), item_jobs::Job::strip_metadata());
  view->run_job(item(0), item_jobs::Job::convert(augment::ConversionKind::document(augment::DocumentFormat::Markdown)));
  // Of four requests only the first reached the spawner; the other three were turned down with a
  // notice each.
  EXPECT_EQ(fakes.spawner->names.size(), 1u);
  const char* busy = "already being worked on";
  EXPECT_EQ(announcer->notices,
            (std::vector<Notice>{Notice::warn("Couldn't extract \"f0.png\"", busy),
                                     Notice::warn("Couldn't clean \"f0.png\"", busy),
                                     Notice::warn("Conversion failed", std::string("f0.png: ") + busy)}));
  fakes.spawner->run_all();
  view->run_job(item(0), item_jobs::Job::extract());
  EXPECT_EQ(fakes.spawner->names.size(), 2u) << "free again once the first job ended";
  // A queued job holds the service, which holds the pool that holds the job.
  fakes.spawner->run_all();
}

TEST_F(Jobs, AThreadThatCannotStartUndoesItsMarkOrCount) {
  // The spawner now refuses work, so whatever was set up ahead of the job has to be undone.
  fakes.spawner->refuse = true;
  view->run_job(item(0), item_jobs::Job::compress());
  EXPECT_FALSE(stash->is_converting_any());
  // A job that starts announces its mark; one that never started must announce nothing.
  EXPECT_EQ(announcer->stash_changes, 0u);
  EXPECT_EQ(last_notice(), Notice::warn("Couldn't zip \"f0.png\"", "no worker could take the job"));
  view->run_duplicate(item(0));
  // A count left at one would look like a drop still being staged.
  EXPECT_EQ(view->shared().pending_adds->load(), 0u);
}

TEST_F(Jobs, RemoveMetadata) {
  fake->new_size = 1234;
  view->run_job(item(0), item_jobs::Job::strip_metadata());
  fakes.spawner->run_all();
  EXPECT_EQ(fake->stripped, (std::vector<std::string>{staged("f0.png")}));
  // The size in the stash follows the rewritten file.
  EXPECT_EQ(item(0).size_bytes, 1234u);
  EXPECT_EQ(last_notice(), Notice::info("Cleaned \"f0.png\"", "Removed embedded metadata."));
  fake->strip_error = "decode failed: not a PNG";
  view->run_job(item(0), item_jobs::Job::strip_metadata());
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), Notice::warn("Couldn't clean \"f0.png\"", "decode failed: not a PNG"));
  auto bare = item(1);
  // Only the copy loses its staged path. The job goes by the item it was given and fails with a
  // notice.
  bare.staged_path.reset();
  view->run_job(bare, item_jobs::Job::strip_metadata());
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), Notice::warn("Couldn't clean \"f1.png\"", "no staged file"));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, ConvertAsAPresetFromTheMenu) {
  // Both presets have the same name on purpose: the menu passes only the label, and the first
  // match is used.
  prefs->conversion.quick_presets = {
      {"p1", "Web", augment::ConversionKind::image(augment::ImageFormat::Webp, 85, std::nullopt), {}},
      {"p2", "Web", augment::ConversionKind::image(augment::ImageFormat::Png, 0, std::nullopt), {}}};
  auto items = *stash->items();
  items[0].size_bytes = 200000;
  stash->hydrate_from_manifest(items, false);
  fake->new_size = 74000;
  view->run_item_dispatch("Convert as Web", item(0), 0);
  EXPECT_TRUE(stash->is_converting("id0")) << "marked on the main thread";
  fakes.spawner->run_all();
  // 74000 is 37% of 200000, so the file shrank by 63%.
  EXPECT_EQ(last_notice(), Notice::info("Converted to WebP 85%", "f0.webp (-63%)")) << "the first preset";
  fake->new_size = 300000;
  view->run_item_dispatch("Convert as Web", item(0), 0);
  fakes.spawner->run_all();
  // The first conversion left the item at 74000 bytes, so the change is measured from there:
  // 226000 / 74000 is about 3.05, or +305%.
  EXPECT_EQ(last_notice().message, "f0.webp (+305%)");
  fake->fail = augment::AugmentError::image_processing("bad");
  view->run_item_dispatch("Convert as Web", item(1), 1);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), Notice::warn("Conversion failed", "f1.png: image processing error: bad"));
  size_t before = fakes.spawner->names.size();
  // A label that matches no preset starts no job.
  view->run_item_dispatch("Convert as Nothing", item(1), 1);
  EXPECT_EQ(fakes.spawner->names.size(), before);
}

TEST_F(Jobs, ZeroByteConversionSaysDone) {
  view->run_job(item(0), item_jobs::Job::convert(augment::ConversionKind::document(augment::DocumentFormat::Markdown)));
  fakes.spawner->run_all();
  // Neither the item nor the fake was given a size here, and the notice says done where a
  // percentage would stand.
  EXPECT_EQ(last_notice(), Notice::info("Converted to Markdown", "f0.md (done)"));
}

TEST_F(Jobs, DuplicateOfAVanishedFileIsSilent) {
  view->run_duplicate(item(0));
  // The add is counted as soon as it is queued, before any copying.
  EXPECT_EQ(view->shared().pending_adds->load(), 1u);
  fakes.spawner->run_all();
  // The count goes down even though the copy failed, and the change is still announced once with
  // no item added.
  EXPECT_EQ(view->shared().pending_adds->load(), 0u);
  EXPECT_EQ(announcer->stash_changes, 1u);
  EXPECT_TRUE(announcer->notices.empty());
  EXPECT_EQ(stash->items()->size(), 2u);
  // The duplicate is made from the staged path, so the file has to exist there for the second try
  // to succeed.
  write_file(staged("f0.png"), "png");
  view->run_duplicate(item(0));
  fakes.spawner->run_all();
  EXPECT_EQ(stash->items()->size(), 3u);
  // The duplicate goes to the end and keeps the name of its original.
  EXPECT_EQ(stash->items()->back().name, "f0.png");
}

}  // namespace
