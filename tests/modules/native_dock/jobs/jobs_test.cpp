#include "modules/native_dock/jobs/jobs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "modules/augment/staging/staging.h"

#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

namespace fs = std::filesystem;
using native_dock::jobs::ItemResult;
using platform::DockNotice;

// Answers what the test sets; the replacement items it makes are real
// staged folders so their removal can be seen.
class FakeAugment : public native_dock::jobs::Augment {
 public:
  ItemResult extract_zip(const stash::StashItem& item) override { return answer(item, "Pack"); }
  ItemResult compress_to_zip(const stash::StashItem& item) override { return answer(item, "Folder.zip"); }
  ItemResult convert_image(const stash::StashItem& item, const fs::path&, augment::ImageFormat, uint8_t,
                           std::optional<uint32_t>, const fs::path&) override {
    return answer(item, "f0.webp");
  }
  ItemResult convert_document(const stash::StashItem& item, const fs::path&, augment::DocumentFormat,
                              const fs::path&) override {
    return answer(item, "f0.md");
  }
  common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) override {
    stripped.push_back(path);
    if (strip_error) return common::err(*strip_error);
    return new_size;
  }

  ItemResult answer(const stash::StashItem& item, const std::string& name) {
    if (fail) return common::err(*fail);
    if (during) during();
    auto folder = augment::staging::get_staging_root() / ("out-" + name);
    fs::create_directories(folder);
    std::ofstream(folder / name) << "x";
    outputs.push_back(folder);
    stash::StashItem out = item;
    out.name = name;
    out.staged_path = (folder / name).string();
    out.size_bytes = new_size;
    return out;
  }

  std::optional<augment::AugmentError> fail;
  std::optional<std::string> strip_error;
  std::function<void()> during;
  uint64_t new_size = 0;
  std::vector<fs::path> outputs;
  std::vector<std::string> stripped;
};

class Jobs : public dock_test::DockInput {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeAugment>();
    augment = fake;
    DockInput::SetUp();
    seed(2);
  }
  stash::StashItem item(size_t i) { return (*stash->items())[i]; }
  DockNotice last_notice() { return fakes.host->notices.at(fakes.host->notices.size() - 1); }
  std::shared_ptr<FakeAugment> fake;
};

TEST(ChangeText, SignedWholePercent) {
  using native_dock::jobs::change_text;
  EXPECT_EQ(change_text(0, 500), "done");
  EXPECT_EQ(change_text(200000, 74000), "-63%");
  EXPECT_EQ(change_text(100, 100), "+0%");
  EXPECT_EQ(change_text(100, 250), "+150%");
  EXPECT_EQ(change_text(3, 2), "-33%");
}

TEST_F(Jobs, ExtractAndCompressNotices) {
  auto zip = item(0);
  zip.name = "Pack.zip";
  view->run_job(zip, native_dock::jobs::JobKind::Extract);
  EXPECT_TRUE(stash->is_converting("id0"));
  EXPECT_EQ(fakes.spawner->names.size(), 1u);
  EXPECT_EQ(fakes.host->count("stash-changed"), 1u);
  fakes.spawner->run_all();
  EXPECT_FALSE(stash->is_converting("id0"));
  EXPECT_EQ(item(0).name, "Pack") << "replaced in place";
  EXPECT_EQ(last_notice(), DockNotice::info("Extracted \"Pack.zip\"", "Unpacked into Pack."));
  view->run_job(item(1), native_dock::jobs::JobKind::Compress);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::info("Zipped \"f1.png\"", "Saved as Folder.zip."));
  fake->fail = augment::AugmentError::zip("bad central directory");
  view->run_job(item(0), native_dock::jobs::JobKind::Extract);
  view->run_job(item(1), native_dock::jobs::JobKind::Compress);
  fakes.spawner->run_all();
  auto& n = fakes.host->notices;
  EXPECT_EQ(n[n.size() - 2], DockNotice::warn("Couldn't extract \"Pack\"", "zip error: bad central directory"));
  EXPECT_EQ(n[n.size() - 1], DockNotice::warn("Couldn't zip \"Folder.zip\"", "zip error: bad central directory"));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, AnItemRemovedWhileItsJobRanLosesTheOutputAndReportsIt) {
  fake->during = [this] { stash->remove_item("id0"); };
  view->run_job(item(0), native_dock::jobs::JobKind::Compress);
  fakes.spawner->run_all();
  EXPECT_FALSE(fs::exists(fake->outputs.at(0)));
  EXPECT_EQ(last_notice(), DockNotice::warn("Couldn't zip \"f0.png\"", "The item was removed while this ran."));
  prefs->conversion.quick_presets.push_back(
      {"p1", "Web", augment::ConversionKind::image(augment::ImageFormat::Webp, 80, std::nullopt), {}});
  fake->during = [this] { stash->remove_item("id1"); };
  view->run_item_dispatch("Convert as Web", item(0), 0);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::warn("Conversion failed", "f1.png: The item was removed while this ran."));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, OneJobPerItemAtATime) {
  view->run_job(item(0), native_dock::jobs::JobKind::Compress);
  view->run_job(item(0), native_dock::jobs::JobKind::Extract);
  view->run_job(item(0), native_dock::jobs::JobKind::StripMetadata);
  view->run_convert_preset(item(0), augment::ConversionKind::document(augment::DocumentFormat::Markdown));
  EXPECT_EQ(fakes.spawner->names.size(), 1u);
  const char* busy = "Another job on this item is still running.";
  EXPECT_EQ(fakes.host->notices,
            (std::vector<DockNotice>{DockNotice::warn("Couldn't extract \"f0.png\"", busy),
                                     DockNotice::warn("Couldn't clean \"f0.png\"", busy),
                                     DockNotice::warn("Conversion failed", std::string("f0.png: ") + busy)}));
  fakes.spawner->run_all();
  view->run_job(item(0), native_dock::jobs::JobKind::Extract);
  EXPECT_EQ(fakes.spawner->names.size(), 2u) << "free again once the first job ended";
}

TEST_F(Jobs, AThreadThatCannotStartUndoesItsMarkOrCount) {
  fakes.spawner->refuse = true;
  view->run_job(item(0), native_dock::jobs::JobKind::Compress);
  EXPECT_FALSE(stash->is_converting_any());
  EXPECT_EQ(fakes.host->count("stash-changed"), 2u);
  view->run_duplicate(item(0));
  EXPECT_EQ(view->shared().pending_adds->load(), 0u);
}

TEST_F(Jobs, RemoveMetadata) {
  fake->new_size = 1234;
  view->run_job(item(0), native_dock::jobs::JobKind::StripMetadata);
  fakes.spawner->run_all();
  EXPECT_EQ(fake->stripped, (std::vector<std::string>{staged("f0.png")}));
  EXPECT_EQ(item(0).size_bytes, 1234u);
  EXPECT_EQ(last_notice(), DockNotice::info("Cleaned \"f0.png\"", "Removed embedded metadata."));
  fake->strip_error = "decode failed: not a PNG";
  view->run_job(item(0), native_dock::jobs::JobKind::StripMetadata);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::warn("Couldn't clean \"f0.png\"", "decode failed: not a PNG"));
  auto bare = item(1);
  bare.staged_path.reset();
  view->run_job(bare, native_dock::jobs::JobKind::StripMetadata);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::warn("Couldn't clean \"f1.png\"", "no staged file"));
  EXPECT_FALSE(stash->is_converting_any());
}

TEST_F(Jobs, ConvertAsAPresetFromTheMenu) {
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
  EXPECT_EQ(last_notice(), DockNotice::info("Converted to WebP 85%", "f0.webp (-63%)")) << "the first preset";
  fake->new_size = 300000;
  view->run_item_dispatch("Convert as Web", item(0), 0);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice().message, "f0.webp (+305%)");
  fake->fail = augment::AugmentError::image_processing("bad");
  view->run_item_dispatch("Convert as Web", item(1), 1);
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::warn("Conversion failed", "f1.png: image processing error: bad"));
  size_t before = fakes.spawner->names.size();
  view->run_item_dispatch("Convert as Nothing", item(1), 1);
  EXPECT_EQ(fakes.spawner->names.size(), before);
}

TEST_F(Jobs, ZeroByteConversionSaysDone) {
  view->run_convert_preset(item(0), augment::ConversionKind::document(augment::DocumentFormat::Markdown));
  fakes.spawner->run_all();
  EXPECT_EQ(last_notice(), DockNotice::info("Converted to Markdown", "f0.md (done)"));
}

TEST_F(Jobs, DuplicateOfAVanishedFileIsSilent) {
  view->run_duplicate(item(0));
  EXPECT_EQ(view->shared().pending_adds->load(), 1u);
  fakes.spawner->run_all();
  EXPECT_EQ(view->shared().pending_adds->load(), 0u);
  EXPECT_EQ(fakes.host->count("stash-changed"), 1u);
  EXPECT_TRUE(fakes.host->notices.empty());
  EXPECT_EQ(stash->items()->size(), 2u);
  write_file(staged("f0.png"), "png");
  view->run_duplicate(item(0));
  fakes.spawner->run_all();
  EXPECT_EQ(stash->items()->size(), 3u);
  EXPECT_EQ(stash->items()->back().name, "f0.png");
}

}  // namespace
