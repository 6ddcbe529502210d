// The conversion job and the size estimate through the dispatcher: the
// progress events, the history entry, the stash afterwards, and the
// estimate's arithmetic.

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include <tbb/global_control.h>

#include "command_fixture.h"
#include "commands/convert.h"
#include "modules/augment/convert/image/estimate.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/augment/staging/staging.h"
#include "support/eventually.h"
#include "support/hostile_images.h"
#include "support/temp_tree.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;
using test_support::hostile::encoded;

// A null maxDimension asks for no scaling. Format, quality and the missing limit match what
// webp_size passes to the converter, so a size measured there is the size a job with these options
// writes. Change both together.
json webp_target() { return {{"type", "image"}, {"format", "webp"}, {"quality", 85}, {"maxDimension", nullptr}}; }

// Works on real files: a test stages pictures, starts the job through the dispatcher and reads the
// outcome from the recorded events and the stash. The dock attached in SetUp records its posts in
// the same event list, so tests select events by name and do not count the whole list.
class ConvertCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    attach_dock();
  }

  // A staged file of its own folder; the item's id, with the given size.
  std::string stage(const std::string& name, const std::string& bytes, uint64_t size_bytes) {
    // A fresh folder for each call lets two items share a file name, as when p.png is staged once
    // per case in the test with three items.
    auto folder = augment::staging::get_staging_root() / common::uuid_v4();
    fs::create_directories(folder);
    write_file(folder / name, bytes);
    stash::StashItem item;
    item.id = common::uuid_v4();
    item.name = name;
    item.staged_path = (folder / name).string();
    // The recorded size is whatever the test says, not bytes.size(). The job's size difference
    // starts from this number, so a test picks its delta here: out + 1024 recorded and out written
    // gives -1024.
    item.size_bytes = size_bytes;
    state->stash->push_item(item);
    return item.id;
  }

  // What converting these bytes to lossless WebP writes, in bytes.
  uint64_t webp_size(const std::string& name, const std::string& bytes) {
    const fs::path scratch = dir() / "scratch";
    fs::create_directories(scratch);
    write_file(scratch / name, bytes);
    stash::StashItem probe;
    probe.id = "probe";
    // The probe item is not in the stash, so this measures the output without marking or changing
    // any item there. The 85 and the missing limit repeat webp_target.
    auto out = augment::image::convert(probe, scratch / name, augment::ImageFormat::Webp, 85, std::nullopt, scratch);
    EXPECT_TRUE(out.ok());
    return out ? out->size_bytes : 0;
  }

  // Starts the job and waits for its history entry; the job id.
  std::string run_job(const std::vector<std::string>& ids, json options = webp_target()) {
    // Forgets events of earlier runs, so that the last progress event and the last entry belong to
    // this job even when a test runs several.
    events.clear();
    // The command answers with the job id while the conversion may still be going on, so the
    // answer alone is no sign that the stash or the events are final.
    auto answer = call("convert_stash_items", {{"ids", ids}, {"options", options}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    // The history entry is the signal that the job is over; the tests read the closing progress
    // event right after this wait. A failed wait is reported but does not stop the test.
    EXPECT_TRUE(pump_until([&] { return !payloads("notification-added").empty(); }));
    return answer ? answer->get<std::string>() : "";
  }

  // Takes the last element, so there must be at least one such event: call it after run_job or
  // finish, not before.
  ordered_json final_event() { return payloads("conversion-progress").back(); }
  ordered_json entry() { return payloads("notification-added").back(); }
};

TEST_F(ConvertCommands, OneImageTwoKilobytesToOne) {
  const std::string png = encoded(64, 48, ".png");
  const uint64_t out = webp_size("photo.png", png);
  // Recording exactly 1024 bytes more than the output makes the delta -1024 whatever size the
  // encoder produces.
  const std::string id = stage("photo.png", png, out + 1024);
  const std::string job = run_job({id});

  const auto progress = payloads("conversion-progress");
  // One started event, one progress event for the single item, one done event.
  ASSERT_EQ(progress.size(), 3u);
  // Comparing the dumped text pins the order of the keys as well as their values, and shows that
  // the absent message is sent as null and not left out.
  EXPECT_EQ(progress[0].dump(), ordered_json({{"jobId", job}, {"completed", 0}, {"total", 1}, {"currentName", ""},
                                              {"phase", "started"}, {"message", nullptr}, {"deltaBytes", 0}})
                                    .dump());
  EXPECT_EQ(progress[1]["phase"], "progress");
  EXPECT_EQ(progress[1]["completed"], 1);
  EXPECT_EQ(progress[1]["currentName"], "photo.png");
  EXPECT_EQ(progress[1]["deltaBytes"], -1024);
  EXPECT_TRUE(progress[1]["message"].is_null());
  EXPECT_EQ(progress[2]["phase"], "done");
  EXPECT_EQ(progress[2]["completed"], 1);
  EXPECT_TRUE(progress[2]["message"].is_null());

  EXPECT_EQ(entry()["kind"], "conversion");
  EXPECT_EQ(entry()["title"], "Conversion complete");
  // The sign of the delta turns into the word: -1024 / 1024 is printed as 1.0 and called smaller.
  EXPECT_EQ(entry()["message"], "1.0 KB smaller overall");
  EXPECT_EQ(state->notification_history().front().title, "Conversion complete");

  // The item keeps its id through the conversion; its name gets the new extension, its size is
  // replaced, and its converting mark is gone once the job has ended.
  const auto item = state->stash->get_item(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "photo.webp");
  EXPECT_EQ(item->size_bytes, out);
  EXPECT_FALSE(state->stash->is_converting(id));
  EXPECT_FALSE(payloads("stash-changed").empty());
}

TEST_F(ConvertCommands, TextFilesToAnImageTargetAllFail) {
  const std::string a = stage("a.txt", "alpha", 5), b = stage("b.txt", "beta", 4);
  run_job({a, b});
  // Items may finish in either order, so the messages are gathered in a set here, and both orders
  // of the joined text are accepted below.
  std::set<std::string> messages;
  for (const auto& p : payloads("conversion-progress")) {
    if (p["phase"] == "progress") messages.insert(p["message"].get<std::string>());
  }
  EXPECT_EQ(messages, (std::set<std::string>{"Skipped a.txt: unsupported", "Skipped b.txt: unsupported"}));
  // The phase is error only because no item succeeded. Failed items still count as completed,
  // hence 2 of 2.
  EXPECT_EQ(final_event()["phase"], "error");
  EXPECT_EQ(final_event()["completed"], 2);
  const std::string joined = final_event()["message"];
  EXPECT_TRUE(joined == "a.txt: unsupported kind; b.txt: unsupported kind" ||
              joined == "b.txt: unsupported kind; a.txt: unsupported kind")
      << joined;
  EXPECT_EQ(entry()["kind"], "error");
  EXPECT_EQ(entry()["title"], "2 conversions failed");
  EXPECT_EQ(entry()["message"], joined);
  // An item that fails stays in the stash under its old name.
  EXPECT_EQ(state->stash->get_item(a)->name, "a.txt");
}

TEST_F(ConvertCommands, OneOfThreeFailsAndTheSizeTextOrTheFailureIsTheMessage) {
  const std::string png = encoded(32, 32, ".png");
  const uint64_t out = webp_size("p.png", png);
  struct Case {
    uint64_t first, second;  // the two good items' recorded sizes
    const char* message;
  };
  // The good items add up to -200 bytes in the first case, and 200 / 1024 prints as 0.2. In the
  // second, -50 and +50 cancel to 0, so there is no size text and the failure becomes the message.
  // That also shows the broken item adds nothing, though its recorded size is 13.
  for (const Case& c : {Case{out + 100, out + 100, "0.2 KB smaller overall"},
                        Case{out + 50, out - 50, "broken.png: image processing error: "}}) {
    const std::string good1 = stage("p.png", png, c.first), good2 = stage("q.png", png, c.second);
    const std::string bad = stage("broken.png", "not a picture", 13);
    run_job({good1, bad, good2});
    // One success is enough for done, and this event carries the failure text in both cases, even
    // where the history entry shows the size text.
    EXPECT_EQ(final_event()["phase"], "done");
    EXPECT_EQ(final_event()["completed"], 3);
    // rfind with position 0 matches only at the start, so this is a prefix test; the decoder's own
    // words after the colon are left open.
    EXPECT_EQ(final_event()["message"].get<std::string>().rfind("broken.png: image processing error: ", 0), 0u);
    EXPECT_EQ(entry()["kind"], "conversion");
    // The count in the title is the whole request, including the item that failed.
    EXPECT_EQ(entry()["title"], "Converted 3 items");
    EXPECT_EQ(entry()["message"].get<std::string>().rfind(c.message, 0), 0u) << entry()["message"];
  }
}

TEST_F(ConvertCommands, RefusalsAndPassingOver) {
  EXPECT_EQ(text_of("convert_stash_items", {{"ids", json::array()}, {"options", webp_target()}}),
            "error: No items to convert");
  EXPECT_TRUE(payloads("conversion-progress").empty());

  // An id absent when the request arrives is passed over in silence.
  const std::string png = encoded(16, 16, ".png");
  const std::string id = stage("p.png", png, 1);
  run_job({"00000000-0000-4000-8000-000000000000", id});
  // The absent id gets no progress event of its own, leaving started, one progress and done, yet
  // it counts in the completed number and in the title.
  EXPECT_EQ(payloads("conversion-progress").size(), 3u);
  EXPECT_EQ(final_event()["completed"], 2);
  EXPECT_EQ(entry()["title"], "Converted 2 items");

  // One already being worked on, and a repeat within the request.
  const std::string busy = stage("busy.png", png, 1), twice = stage("twice.png", png, 1);
  // The test takes the mark itself and so plays another job that is working on this item.
  ASSERT_TRUE(state->stash->try_mark_converting(busy));
  // Of the two equal ids one gets the converting mark and the other finds it taken, so the file is
  // converted once and the repeat is reported as a failure.
  run_job({busy, twice, twice});
  // A multiset and not a set, so that a message reported twice would show up as a difference.
  std::multiset<std::string> failures;
  for (const auto& p : payloads("conversion-progress")) {
    if (p["phase"] == "progress" && !p["message"].is_null()) failures.insert(p["message"].get<std::string>());
  }
  EXPECT_EQ(failures, (std::multiset<std::string>{"busy.png: already being worked on",
                                                  "twice.png: already being worked on"}));
  EXPECT_EQ(final_event()["total"], 3);
  EXPECT_EQ(final_event()["phase"], "done");
  EXPECT_EQ(state->stash->get_item(twice)->name, "twice.webp");
  EXPECT_EQ(state->stash->get_item(busy)->name, "busy.png");
  // A job clears only the marks it took itself: busy keeps the one set above, while twice has lost
  // its own.
  EXPECT_TRUE(state->stash->is_converting(busy)) << "another job's mark stays";
  EXPECT_FALSE(state->stash->is_converting(twice));
}

// With one thread the steps run in order, and the first waits for memory
// the test holds while it changes the stash under the job.
class ConvertUnderTheJob : public ConvertCommands {
 protected:
  // Returns once the job's first conversion is waiting for memory. That item has been looked up by
  // then and the later ones have not, which is the moment when a test changes the stash. Call
  // finish afterwards to let the job go on.
  std::string start(const std::vector<std::string>& ids) {
    events.clear();
    auto answer = call("convert_stash_items", {{"ids", ids}, {"options", webp_target()}});
    EXPECT_TRUE(answer.ok());
    EXPECT_TRUE(test_support::eventually([] { return augment::image::conversion_budget().waiting() == 1; }));
    return answer ? answer->get<std::string>() : "";
  }
  void finish() {
    // Giving the memory back lets the waiting conversion proceed; without this the job would not
    // end and the wait below would run into its deadline.
    held.release();
    EXPECT_TRUE(pump_until([&] { return !payloads("notification-added").empty(); }));
  }

  // Limits TBB to one thread for the life of the fixture, so the second item is not looked at
  // while the first one waits, and progress events can be checked by index.
  tbb::global_control one_thread{tbb::global_control::max_allowed_parallelism, 1};
  // Leases the entire capacity, so that a conversion asking for memory has to wait. As a member it
  // is taken when the fixture is constructed, before SetUp and before a job can start.
  augment::MemoryBudget::Lease held =
      augment::image::conversion_budget().admit(augment::image::conversion_budget().capacity());
};

TEST_F(ConvertUnderTheJob, AnIdThatLeavesBeforeItsTurnFails) {
  const std::string png = encoded(16, 16, ".png");
  const std::string first = stage("first.png", png, 1), gone = stage("gone.png", png, 1);
  start({first, gone});
  // The first item is held at the memory budget, so this id disappears after the request was
  // accepted but before its turn. Unlike an id absent from the start, it is reported as a failure.
  state->stash->remove_item(gone);
  finish();
  const auto progress = payloads("conversion-progress");
  // Started, first.png, the missing item, then done.
  ASSERT_EQ(progress.size(), 4u);
  // With the item gone there is no name to show, so currentName is empty and the message
  // identifies it by its id.
  EXPECT_EQ(progress[2]["currentName"], "");
  EXPECT_EQ(progress[2]["message"], gone + ": no longer in the stash");
  EXPECT_EQ(final_event()["message"], gone + ": no longer in the stash");
  EXPECT_EQ(entry()["title"], "Converted 2 items");
  EXPECT_FALSE(state->stash->is_converting(gone));
}

TEST_F(ConvertUnderTheJob, AnItemRemovedWhileItConvertsLeavesNothingBehind) {
  const std::string png = encoded(16, 16, ".png");
  const std::string id = stage("photo.png", png, 1);
  start({id});
  state->stash->remove_item(id);
  // Taken after the removal and while the job still waits, so a difference at the end can only
  // come from what the job wrote and left behind.
  const auto before = entries(augment::staging::get_staging_root());
  finish();
  EXPECT_EQ(final_event()["phase"], "error");
  EXPECT_EQ(final_event()["message"], "photo.png: removed from the stash meanwhile");
  // The output was thrown away, so it does not count towards the size difference.
  EXPECT_EQ(final_event()["deltaBytes"], 0);
  EXPECT_EQ(entry()["title"], "Conversion failed");
  EXPECT_EQ(entries(augment::staging::get_staging_root()), before) << "the new copy is deleted";
}

TEST(ConvertSummary, KilobytesAndTitles) {
  using commands::kb_text;
  EXPECT_EQ(kb_text(-1024), "1.0");
  EXPECT_EQ(kb_text(10), "0.0");
  // 256 / 1024 is exactly 0.25 and 768 / 1024 exactly 0.75; these ties go to the even digit,
  // giving 0.2 and 0.8.
  EXPECT_EQ(kb_text(256), "0.2");
  EXPECT_EQ(kb_text(768), "0.8");
  // The magnitude is 2^63, which int64_t cannot hold, so negating the value as an integer would
  // overflow. Divided by 1024 it is 2^53, the number expected here.
  EXPECT_EQ(kb_text(INT64_MIN), "9007199254740992.0");

  struct Case {
    uint32_t total;
    std::vector<std::string> failures;
    int64_t delta;
    const char* title;
    std::optional<std::string> message;
  };
  // The title depends on whether the failures equal the total, and the message prefers a non-zero
  // delta over the failures. With neither there is no message at all. A delta of 10 still yields a
  // text, although it rounds to 0.0.
  for (const Case& c : {Case{1, {}, 10, "Conversion complete", "0.0 KB larger overall"},
                        Case{1, {"x: bad"}, 0, "Conversion failed", "x: bad"},
                        Case{3, {"x: bad"}, 0, "Converted 3 items", "x: bad"},
                        Case{3, {}, 0, "Converted 3 items", std::nullopt},
                        Case{2, {"x: bad", "y: bad"}, 0, "2 conversions failed", "x: bad; y: bad"}}) {
    const auto s = commands::summarize(c.total, c.failures, c.delta);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.message, c.message) << c.title;
  }
}

TEST(ConvertEstimate, SizesAndScaling) {
  using augment::image::EstimateSizes;
  using augment::image::estimate_sizes;
  // The first pair is the size after the limit, the second the size that is actually encoded, with
  // its long side at most 384: 4000 x 3000 becomes 1000 x 750, then 384 x 288. The flag is true
  // when the encoded picture is smaller than the source, as it is here.
  EXPECT_EQ(estimate_sizes(4000, 3000, 1000), (EstimateSizes{1000, 750, 384, 288, true}));
  EXPECT_EQ(estimate_sizes(300, 200, 1000), (EstimateSizes{300, 200, 300, 200, false}));
  // 4 * 100 / 1000 is 0.4, but a side does not fall below 1. The flag is true although both pairs
  // are equal, since the source was shrunk.
  EXPECT_EQ(estimate_sizes(1000, 4, 100), (EstimateSizes{100, 1, 100, 1, true}));
  // A limit of 0 means none: the target stays 800 x 600 and only the sample shrinks, 600 * 384 /
  // 800 = 288.
  EXPECT_EQ(estimate_sizes(800, 600, 0), (EstimateSizes{800, 600, 384, 288, true}));
  // Bytes grow in proportion to the pixel count: 20000 * 750000 / 110592 is 135633 after integer
  // division.
  EXPECT_EQ(augment::image::scaled_estimate(20000, 384 * 288, 1000 * 750), 20000ull * 750000 / 110592);
  EXPECT_EQ(augment::image::scaled_estimate(UINT64_MAX / 2, 1, 4), UINT64_MAX) << "held in 64 bits";
  // A sample of no pixels would divide by zero, so the byte count comes back unscaled.
  EXPECT_EQ(augment::image::scaled_estimate(500, 0, 10), 500u);
}

TEST_F(ConvertCommands, EstimateAnswers) {
  const std::string big = encoded(4000, 3000, ".jpg");
  const std::string small = encoded(300, 200, ".png");
  const std::string big_id = stage("big.jpg", big, big.size());
  // 777 is not the file's real size; it shows that the "before" value is taken from the item's
  // record.
  const std::string small_id = stage("small.png", small, 777);
  const std::string text_id = stage("notes.txt", "hello", 5);
  // The path points at nothing, so an estimate that tried to open the file would fail.
  const std::string doc_id = push("gone.png", std::nullopt, (dir() / "nowhere.png").string());
  // push takes no size, so a copy of the item is read, given 42 bytes and stored back under the
  // same id.
  state->stash->update_item(doc_id, [&] {
    auto item = *state->stash->get_item(doc_id);
    item.size_bytes = 42;
    return item;
  }());

  auto estimate = [&](const std::string& id, json options) { return call("estimate_conversion", {{"id", id}, {"options", options}}); };
  json webp1000 = {{"type", "image"}, {"format", "webp"}, {"quality", 85}, {"maxDimension", 1000}};

  auto small_answer = estimate(small_id, webp1000);
  ASSERT_TRUE(small_answer.ok()) << small_answer.error();
  auto decoded = augment::image::decode_file(fs::path(*state->stash->get_item(small_id)->staged_path));
  ASSERT_TRUE(decoded.ok());
  // 300 x 200 lies within both the limit of 1000 and the sample size of 384, so nothing is scaled
  // and the estimate must equal a full encode byte for byte.
  const auto whole = augment::image::encode_to_buffer(*decoded, augment::ImageFormat::Webp, 85);
  EXPECT_EQ(small_answer->dump(), ordered_json({{"bytes", whole->size()}, {"before", 777}}).dump());

  auto big_answer = estimate(big_id, webp1000);
  ASSERT_TRUE(big_answer.ok()) << big_answer.error();
  // This answer is extrapolated from a shrunken sample, so only a rough lower bound is checked.
  EXPECT_GT(big_answer->at("bytes").get<uint64_t>(), 1000u);
  EXPECT_EQ(big_answer->at("before"), big.size());

  EXPECT_EQ(text_of("estimate_conversion", {{"id", doc_id}, {"options", {{"type", "document"}, {"format", "html"}}}}),
            R"({"bytes":42,"before":42})")
      << "a document target reads no file";
  EXPECT_EQ(text_of("estimate_conversion", {{"id", text_id}, {"options", webp1000}}),
            "error: the image format \"txt\" is not supported");
  EXPECT_EQ(text_of("estimate_conversion", {{"id", "nope"}, {"options", webp1000}}), "error: Item not found");
  // Neither an original nor a staged path, so there is no file to estimate from.
  const std::string bare = push("bare.png", std::nullopt, std::nullopt);
  EXPECT_EQ(text_of("estimate_conversion", {{"id", bare}, {"options", webp1000}}), "error: Item has no source path");
}

// Header bombs and damaged files answer the same errors as the conversion,
// through the whole decode and through the shrink-on-load one.
TEST_F(ConvertCommands, EstimateRefusesBombsAndDamage) {
  using namespace test_support::hostile;
  const std::string png = encoded(300, 200, ".png");
  // The error texts for the cut and the damaged PNG name this offset, so it is looked up and not
  // written as a fixed number.
  const size_t idat = png_chunk(png, "IDAT");
  std::string bad_crc = png;
  // Twenty bytes on is past the chunk's length and type and inside its data. One flipped bit
  // leaves the structure readable, and only the checksum disagrees.
  bad_crc[idat + 20] ^= 0x01;
  const std::string big_jpg = encoded(4000, 3000, ".jpg");
  std::string corrupt_jpg = big_jpg;
  // Overwrites 40 bytes in the middle and keeps the length, so the picture data is damaged while
  // the file is not cut short.
  for (size_t i = big_jpg.size() / 2; i < big_jpg.size() / 2 + 40; ++i) corrupt_jpg[i] = 0x55;
  const std::string limit = "more than the limit of 200 megapixels";
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // The first three only claim their size: 60000 x 60000 is 3600 megapixels, far over the limit of
  // 200, and must be refused on the declared dimensions. The others have acceptable dimensions and
  // fail on their content.
  const Case cases[] = {
      {"bomb.png", png_claiming(60000, 60000), "the picture is 60000 x 60000 pixels, " + limit},
      {"bomb.jpg", jpeg_claiming(60000, 60000), "the picture is 60000 x 60000 pixels, " + limit},
      {"bomb.gif", gif_claiming(65535, 65535), "the picture is 65535 x 65535 pixels, " + limit},
      {"cut.png", png.substr(0, png.size() / 2),
       fmt::format("the PNG file is cut short: chunk IDAT at byte {} runs past its end", idat)},
      {"bad-crc.png", bad_crc, fmt::format("the PNG chunk IDAT at byte {} fails its CRC check", idat)},
      {"cut.jpg", big_jpg.substr(0, big_jpg.size() / 2), "VipsJpeg: Premature end of input file"},
      {"corrupt.jpg", corrupt_jpg, "VipsJpeg: Corrupt JPEG data: premature end of data segment"},
  };
  for (const Case& c : cases) {
    const std::string id = stage(c.name, c.bytes, c.bytes.size());
    // The error must not depend on the size limit, so each file is estimated without one and with
    // 1000.
    for (json max : {json(nullptr), json(1000)}) {
      json target = {{"type", "image"}, {"format", "webp"}, {"quality", 85}, {"maxDimension", max}};
      EXPECT_EQ(text_of("estimate_conversion", {{"id", id}, {"options", target}}), "error: " + c.error)
          << c.name << " within " << max;
    }
  }
}

}  // namespace
}  // namespace command_test
