/*
 * Checks the notice texts of item jobs, then the job service itself: what happens to the item, its
 * busy mark, the output file and the announcements. The fixture puts one item with a real file
 * into a stash and gives the service fake operations, a fake announcer and a queue in place of a
 * pool. A test calls start, which marks the item and leaves the work queued until run_queued, or
 * run, which returns the settled result directly. The stash, the disk and the announcer's calls
 * are then compared.
 */
#include "modules/item_jobs/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "modules/augment/staging/staging.h"
#include "modules/item_jobs/texts.h"
#include "support/fake_announcer.h"
#include "support/fake_item_operations.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using item_jobs::Job;
using notices::Notice;

// The strip case passes sizes 10 and 8, yet its text mentions neither. The conversion text does
// use them: 74000 / 200000 is 0.37, hence -63%.
TEST(ItemJobTexts, OneSetForEveryJob) {
  const auto webp = Job::convert(augment::ConversionKind::image(augment::ImageFormat::Webp, 85, std::nullopt));
  struct Case {
    Notice got, want;
  } cases[] = {
      {item_jobs::success_notice(Job::extract(), "Pack.zip", 0, "Pack", 0),
       Notice::info("Extracted \"Pack.zip\"", "Unpacked into Pack.")},
      {item_jobs::success_notice(Job::compress(), "Photos", 0, "Photos.zip", 0),
       Notice::info("Zipped \"Photos\"", "Saved as Photos.zip.")},
      {item_jobs::success_notice(Job::strip_metadata(), "Photo.JPG", 10, "Photo.JPG", 8),
       Notice::info("Cleaned \"Photo.JPG\"", "Removed embedded metadata.")},
      {item_jobs::success_notice(webp, "a.png", 200000, "a.webp", 74000),
       Notice::info("Converted to WebP 85%", "a.webp (-63%)")},
      {item_jobs::failure_notice(Job::extract(), "x.zip", "zip error: bad"),
       Notice::warn("Couldn't extract \"x.zip\"", "zip error: bad")},
      {item_jobs::failure_notice(Job::compress(), "Big", item_jobs::kRemovedMeanwhile),
       Notice::warn("Couldn't zip \"Big\"", "removed from the stash meanwhile")},
      {item_jobs::failure_notice(Job::strip_metadata(), "f", item_jobs::kNoStagedFile),
       Notice::warn("Couldn't clean \"f\"", "no staged file")},
      {item_jobs::failure_notice(webp, "a.png", item_jobs::kBusy),
       Notice::warn("Conversion failed", "a.png: already being worked on")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.want.title;
  EXPECT_EQ(item_jobs::busy_answer("Big"), "\"Big\" is already being worked on");
}

// A starting size of 0 gives no ratio, so the text is "done" and nothing is divided by zero. An
// unchanged size still carries a plus sign.
TEST(ItemJobTexts, ChangeIsASignedWholePercent) {
  struct Case {
    uint64_t from, to;
    const char* text;
  } cases[] = {{0, 500, "done"}, {200000, 74000, "-63%"}, {100, 100, "+0%"}, {100, 250, "+150%"}, {3, 2, "-33%"}};
  for (const Case& c : cases) EXPECT_EQ(item_jobs::change_text(c.from, c.to), c.text) << c.from << " -> " << c.to;
}

// A service over a real stash whose pool is a queue the test runs.
class ItemJobsTest : public test_support::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    // A false return means the work was not taken. The lambda reads refuse at each call, so a test
    // can flip it after SetUp.
    jobs = std::make_shared<item_jobs::ItemJobs>(stash, announcer, ops, [this](std::function<void()> work) {
      if (refuse) return false;
      queued.push_back(std::move(work));
      return true;
    });
    const fs::path folder = augment::staging::get_staging_root() / "11111111-1111-4111-8111-111111111111";
    fs::create_directories(folder);
    stash::StashItem it;
    it.id = "id0";
    it.name = "Photos";
    it.kind = stash::StashItemKind::Folder;
    it.staged_path = (folder / "photo.png").string();
    std::ofstream(*it.staged_path) << "png";
    stash->hydrate_from_manifest({it}, false);
  }
  // Returns a copy, which a test can keep as the earlier state. It dereferences unchecked, so it
  // must not be called once id0 is removed.
  stash::StashItem item() { return *stash->get_item("id0"); }
  // The queue is moved out first, so work that submits more work does not grow the vector being
  // looped over; the new work waits for the next call.
  void run_queued() {
    auto work = std::move(queued);
    for (auto& w : work) w();
  }

  std::shared_ptr<stash::StashManager> stash = std::make_shared<stash::StashManager>();
  std::shared_ptr<test_support::FakeAnnouncer> announcer = std::make_shared<test_support::FakeAnnouncer>();
  std::shared_ptr<test_support::FakeOperations> ops = std::make_shared<test_support::FakeOperations>();
  std::shared_ptr<item_jobs::ItemJobs> jobs;
  std::vector<std::function<void()>> queued;
  bool refuse = false;
};

TEST_F(ItemJobsTest, AJobReplacesItsItemThenAnnounces) {
  ASSERT_TRUE(jobs->start(Job::compress(), item()).ok());
  EXPECT_TRUE(stash->is_converting("id0"));
  EXPECT_EQ(announcer->calls, (std::vector<std::string>{"redraw"})) << "the dock shows the item busy";
  run_queued();
  EXPECT_FALSE(stash->is_converting("id0"));
  EXPECT_EQ(item().name, "Folder.zip");
  // The notice comes last, after the stash has changed, and names the item as it was called when
  // the job began.
  EXPECT_EQ(announcer->calls,
            (std::vector<std::string>{"redraw", "stash-changed", "redraw", "notice:Zipped \"Photos\""}));
}

TEST_F(ItemJobsTest, AnItemRemovedMeanwhileLosesTheOutputAndFails) {
  ops->during = [this] { stash->remove_item("id0"); };
  auto settled = jobs->run(Job::compress(), item());
  EXPECT_EQ(settled.kind, item_jobs::Settled::Kind::Removed);
  // The operation did produce its file, so the next check shows a deletion and not an output that
  // was never written.
  ASSERT_EQ(ops->outputs.size(), 1u);
  EXPECT_FALSE(fs::exists(ops->outputs[0])) << "no copy stays without its item";
  EXPECT_FALSE(stash->get_item("id0"));
  EXPECT_EQ(announcer->last_notice(), Notice::warn("Couldn't zip \"Photos\"", "removed from the stash meanwhile"));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(ItemJobsTest, AStripWhoseItemWentKeepsTheFileItRewrote) {
  // The strip rewrites the item's own file: that file is the undo slot's now.
  const std::string staged = *item().staged_path;
  ops->during = [this] { stash->remove_item("id0"); };
  ops->new_size = 3;
  auto settled = jobs->run(Job::strip_metadata(), item());
  EXPECT_EQ(settled.kind, item_jobs::Settled::Kind::Removed);
  // Deleting the result, as happens to a compress output, would here take the item's own file. The
  // path is copied beforehand because item() is unusable after the removal.
  EXPECT_TRUE(fs::exists(staged));
  EXPECT_EQ(announcer->last_notice(), Notice::warn("Couldn't clean \"Photos\"", "removed from the stash meanwhile"));
}

TEST_F(ItemJobsTest, ABusyItemOrNoWorkerIsRefusedAndUnmarked) {
  ASSERT_TRUE(jobs->start(Job::extract(), item()).ok());
  auto second = jobs->start(Job::compress(), item());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), item_jobs::Refusal::Busy);
  EXPECT_EQ(queued.size(), 1u);
  run_queued();

  // The first job has been run by now, so the item is free and this refusal can come only from the
  // pool.
  refuse = true;
  auto none = jobs->start(Job::compress(), item());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), item_jobs::Refusal::NoWorker);
  EXPECT_FALSE(stash->is_converting_any()) << "the mark is taken back";
}

TEST_F(ItemJobsTest, AFailedOperationLeavesTheItemAsItWas) {
  const auto before = item();
  ops->fail = augment::AugmentError::zip("bad central directory");
  auto settled = jobs->run(Job::extract(), before);
  EXPECT_EQ(settled.kind, item_jobs::Settled::Kind::Failed);
  // Compares the whole item, so a change to any compared field by the failed job would show, not
  // just a new name.
  EXPECT_EQ(item(), before);
  EXPECT_EQ(announcer->last_notice(), Notice::warn("Couldn't extract \"Photos\"", "zip error: bad central directory"));
}

}  // namespace
