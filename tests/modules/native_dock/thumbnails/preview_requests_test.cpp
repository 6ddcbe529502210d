/*
 * Drives ThumbnailCache's preview requests from the first ask to a cached or failed result, for
 * both preview kinds. World replaces clock, spawner and producers, so a request only queues a
 * worker and the test decides with run_next when it runs; the scenario table checks state, queue
 * and redraws between those steps. Two later tests use real detached threads to check the limit of
 * two workers and that a picture is decoded once. The last test compares log lines. The worker
 * count is a global shared by the tests, so a test must bring it back to zero before the next
 * begins.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "modules/native_dock/thumbnails/previews.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "platform/fake/dock_ports.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
namespace t = native_dock::thumbnails;
using t::PreviewKind;
using t::PreviewState;

// What the producers answer, set per test.
enum class Outcome { Picture, Nothing, Throws, ShortBuffer };

// Every byte is 255, so the picture is opaque white. For 6x3 the buffer holds 6 * 3 * 4 = 72
// bytes, or 71 with short_by_one, which must fail the size check.
shell_preview::NativePreview native_picture(uint32_t w, uint32_t h, bool short_by_one = false) {
  shell_preview::NativePreview p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t{w} * h * 4 - (short_by_one ? 1 : 0), 255);
  return p;
}

// Set by the test and read on worker threads, both under that test's mutex. The decoder gets only
// a path, the same for all items, so this tells it which item to count.
std::string current_item;  // the item a test's decoder is decoding

t::SharedPixmap small_pixmap() { return std::make_shared<const native_dock::render::Pixmap>(*native_dock::render::Pixmap::create(4, 2)); }

// Test bench with a cache whose work waits in the fake spawner. The callbacks capture this, so a
// World must stay where it was built. Tests change outcome before run_next, since the producers
// read it when the worker runs.
struct World {
  test_support::TempDir dir{"pebblecove-previews"};
  std::shared_ptr<platform::fake::FakeClock> clock = std::make_shared<platform::fake::FakeClock>();
  std::shared_ptr<platform::fake::FakeSpawner> spawner = std::make_shared<platform::fake::FakeSpawner>();
  Outcome outcome = Outcome::Picture;
  int produced = 0;
  int redraws = 0;
  uint32_t workers_at_redraw = 0;
  std::shared_ptr<t::ThumbnailCache> cache;

  World() {
    t::PreviewPorts ports{clock, spawner, nullptr, nullptr};
    ports.generate = [this](const std::string&, uint32_t target) -> std::optional<shell_preview::NativePreview> {
      ++produced;
      EXPECT_EQ(target, 512u);
      switch (outcome) {
        case Outcome::Picture: return native_picture(6, 3);
        case Outcome::Nothing: return std::nullopt;
        case Outcome::Throws: throw std::runtime_error("renderer died");
        case Outcome::ShortBuffer: return native_picture(6, 3, true);
      }
      return std::nullopt;
    };
    ports.decode = [this](const std::string&) -> t::SharedPixmap {
      ++produced;
      if (outcome == Outcome::Throws) throw std::runtime_error("decoder died");
      return outcome == Outcome::Picture ? small_pixmap() : nullptr;
    };
    cache = std::make_shared<t::ThumbnailCache>(ports);
    cache->set_redraw([this] {
      ++redraws;
      workers_at_redraw = t::ACTIVE_PREVIEW_WORKERS.load();
    });
  }
  ~World() {
    // Queued tasks are dropped before the cache goes. A task that never ran must still give its
    // slot back, otherwise the global count would stay above zero and take slots from the next
    // test.
    spawner->discard();
    cache.reset();
    EXPECT_EQ(t::ACTIVE_PREVIEW_WORKERS.load(), 0u);
  }

  std::string file(const std::string& name, const std::string& content = "content") {
    auto p = (dir.path() / name).string();
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  void set_mtime(const std::string& path, int64_t sec, long nsec) {
    // Access and modification time both get the value. utimensat takes nanoseconds, which the
    // one-nanosecond step in a scenario below depends on. A failed ASSERT leaves only this helper,
    // not the calling scenario.
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

// What differs between the two kinds: the expected thread name, and whether a failure asks for a
// redraw. Native does, high-resolution does not.
struct Kind {
  PreviewKind kind;
  const char* thread;
  bool redraw_after_failure;
};

t::SharedPixmap ask(World& w, const Kind& k, const std::string& id, std::optional<std::string> path) {
  return k.kind == PreviewKind::Native ? w.cache->get_native(id, path) : w.cache->get_highres(id, path);
}

struct Scenario {
  const char* name;
  std::function<void(World&, const Kind&)> run;
};

const Scenario kScenarios[] = {
    {"no staged path",
     [](World& w, const Kind& k) {
       EXPECT_FALSE(ask(w, k, "a", std::nullopt));
       EXPECT_EQ(w.spawner->waiting(), 0u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Absent);
     }},
    {"missing file: nothing recorded, tried once it exists",
     [](World& w, const Kind& k) {
       // A missing file must not be remembered as a failure, or the 60 s wait would hide it after
       // it appears. The first ask leaves Absent, so the second one, with the file there, queues a
       // worker at once.
       auto path = (w.dir.path() / "later.bin").string();
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.spawner->waiting(), 0u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Absent);
       w.file("later.bin");
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.spawner->waiting(), 1u);
       EXPECT_EQ(w.spawner->names, std::vector<std::string>{k.thread});
     }},
    {"in flight: one worker, nothing answered",
     [](World& w, const Kind& k) {
       auto path = w.file("a.bin");
       EXPECT_FALSE(ask(w, k, "a", path));
       // The second ask finds the InFlight mark and returns without queueing, so one worker and
       // one production serve both.
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.spawner->waiting(), 1u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::InFlight);
       EXPECT_EQ(t::ACTIVE_PREVIEW_WORKERS.load(), 1u);
       ASSERT_TRUE(w.spawner->run_next());
       EXPECT_EQ(t::ACTIVE_PREVIEW_WORKERS.load(), 0u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Cached);
       auto pm = ask(w, k, "a", path);
       ASSERT_TRUE(pm);
       EXPECT_EQ(ask(w, k, "a", path), pm);
       EXPECT_EQ(w.produced, 1);
     }},
    {"a third request at the limit: no mark, asked again after a redraw",
     [](World& w, const Kind& k) {
       ask(w, k, "a", w.file("a.bin"));
       ask(w, k, "b", w.file("b.bin"));
       auto c = w.file("c.bin");
       // Two slots are taken, so c is turned away unmarked. If it were marked InFlight with no
       // worker behind it, no later ask would start one; Absent keeps it eligible for the next
       // redraw.
       EXPECT_FALSE(ask(w, k, "c", c));
       EXPECT_EQ(w.spawner->waiting(), 2u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "c"), PreviewState::Absent);
       EXPECT_EQ(t::ACTIVE_PREVIEW_WORKERS.load(), 2u);
       w.spawner->run_next();
       EXPECT_EQ(w.redraws, 1);
       EXPECT_EQ(w.workers_at_redraw, 1u) << "the finished worker's slot is free when the redraw asks";
       EXPECT_FALSE(ask(w, k, "c", c));
       EXPECT_EQ(w.cache->preview_state(k.kind, "c"), PreviewState::InFlight);
       EXPECT_EQ(w.spawner->waiting(), 2u);
     }},
    {"a thread that cannot start leaves nothing behind",
     [](World& w, const Kind& k) {
       // The mark and the slot are taken back when the spawner refuses. A leftover mark would keep
       // the item waiting for a worker that does not exist, and a leftover slot would lower the
       // limit for other items.
       w.spawner->refuse = true;
       EXPECT_FALSE(ask(w, k, "a", w.file("a.bin")));
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Absent);
       EXPECT_EQ(t::ACTIVE_PREVIEW_WORKERS.load(), 0u);
     }},
    {"a failure is kept 60 s, then tried again",
     [](World& w, const Kind& k) {
       auto path = w.file("a.bin");
       w.outcome = Outcome::Nothing;
       ask(w, k, "a", path);
       w.spawner->run_next();
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Failed);
       EXPECT_EQ(w.redraws, k.redraw_after_failure ? 1 : 0);
       // The failure was recorded at the fake clock's present time. After 59999 ms it still holds
       // and nothing is queued; one more millisecond makes 60000 and the next ask starts a worker.
       w.clock->advance(59999ms);
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.spawner->waiting(), 0u);
       w.clock->advance(1ms);
       w.outcome = Outcome::Picture;
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.spawner->waiting(), 1u);
       w.spawner->run_next();
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Cached);
       EXPECT_TRUE(ask(w, k, "a", path));
     }},
    {"a failed file touched or resized is tried at once",
     [](World& w, const Kind& k) {
       auto path = w.file("a.bin");
       // A fixed time makes the later steps exact: first only the nanosecond changes, then only
       // the size, from 7 to 8 bytes. The clock is not advanced, so it is the changed file and not
       // the 60 s expiry that allows each retry.
       w.set_mtime(path, 1700000000, 0);
       w.outcome = Outcome::Nothing;
       ask(w, k, "a", path);
       w.spawner->run_next();
       w.set_mtime(path, 1700000000, 1);
       ask(w, k, "a", path);
       EXPECT_EQ(w.spawner->waiting(), 1u);
       w.spawner->run_next();
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::Failed);
       std::ofstream(path, std::ios::app) << "x";
       w.set_mtime(path, 1700000000, 1);  // same time, other size
       ask(w, k, "a", path);
       EXPECT_EQ(w.spawner->waiting(), 1u);
     }},
    {"a changed file misses and is made again",
     [](World& w, const Kind& k) {
       auto path = w.file("a.bin");
       ask(w, k, "a", path);
       w.spawner->run_next();
       auto first = ask(w, k, "a", path);
       ASSERT_TRUE(first);
       // Appending grows the file from 7 to 11 bytes, so the change is seen even where two writes
       // fall on the same timestamp. The old picture is not returned meanwhile.
       std::ofstream(path, std::ios::app) << "more";
       EXPECT_FALSE(ask(w, k, "a", path));
       EXPECT_EQ(w.cache->preview_state(k.kind, "a"), PreviewState::InFlight);
       w.spawner->run_next();
       auto second = ask(w, k, "a", path);
       ASSERT_TRUE(second);
       EXPECT_NE(second, first);
     }},
    {"the 25th picture trims to the 18 most recently used",
     [](World& w, const Kind& k) {
       auto path = w.file("a.bin");
       for (int i = 0; i < 24; ++i) {
         ask(w, k, "item-" + std::to_string(i), path);
         w.spawner->run_next();
       }
       EXPECT_EQ(w.cache->preview_count(k.kind), 24u);
       EXPECT_TRUE(ask(w, k, "item-0", path));  // renewed: among the newest
       // This makes the 25th entry, and 25 - 18 = 7 must go. With item-0 renewed, the seven oldest
       // are item-1 to item-7, so item-7 is the last to leave and item-8 the first to stay.
       ask(w, k, "item-24", path);
       w.spawner->run_next();
       EXPECT_EQ(w.cache->preview_count(k.kind), 18u);
       EXPECT_EQ(w.cache->preview_state(k.kind, "item-0"), PreviewState::Cached);
       EXPECT_EQ(w.cache->preview_state(k.kind, "item-24"), PreviewState::Cached);
       EXPECT_EQ(w.cache->preview_state(k.kind, "item-7"), PreviewState::Absent);
       EXPECT_EQ(w.cache->preview_state(k.kind, "item-8"), PreviewState::Cached);
     }},
};

void run_scenarios(const Kind& k) {
  for (const auto& s : kScenarios) {
    SCOPED_TRACE(s.name);
    // A new World for each scenario gives an empty cache, a clock at its start and, through the
    // destructor, a check that no slot leaked.
    World w;
    s.run(w, k);
  }
}

TEST(NativePreviewRequests, Lifecycle) { run_scenarios({PreviewKind::Native, "pebblecove-native-preview", true}); }

TEST(HighresRequests, Lifecycle) { run_scenarios({PreviewKind::Highres, "pebblecove-highres-decode", false}); }

TEST(PreviewRequests, NativeInFlightIsKnownBeforeTheFileIsLookedAt) {
  World w;
  auto path = w.file("a.pdf");
  w.cache->get_native("a", path);
  // The InFlight mark is looked up before the file, so losing the file does not undo it.
  // High-resolution item b was never in flight, and a missing file leaves it Absent.
  std::filesystem::remove(path);
  // Gone now, but in flight: nothing, still in flight.
  EXPECT_FALSE(w.cache->get_native("a", path));
  EXPECT_EQ(w.cache->preview_state(PreviewKind::Native, "a"), PreviewState::InFlight);
  EXPECT_FALSE(w.cache->get_highres("b", path));
  EXPECT_EQ(w.cache->preview_state(PreviewKind::Highres, "b"), PreviewState::Absent);
}

// Detached std::threads, as on the desktop.
class ThreadsSpawner : public platform::Spawner {
 public:
  bool spawn(const std::string&, platform::Task work) override {
    std::thread([work = std::move(work)]() mutable {
      work();
      work = nullptr;
    }).detach();
    return true;
  }
};

TEST(PreviewRequests, RealWorkersStayWithinTwoAndEveryItemGetsItsPicture) {
  test_support::TempDir dir{"pebblecove-previews"};
  auto path = (dir.path() / "a.bin").string();
  std::ofstream(path) << "x";
  std::atomic<int> running{0}, most{0};
  t::PreviewPorts ports{nullptr, std::make_shared<ThreadsSpawner>(), nullptr, nullptr};
  ports.decode = [&](const std::string&) -> t::SharedPixmap {
    int now = ++running;
    // Raises most to now if now is higher. A failed exchange reloads seen, so the loop either
    // retries or stops because another worker has stored a value at least as high.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Gives decodes time to overlap; without it a breach of the limit could go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
    return small_pixmap();
  };
  auto cache = std::make_shared<t::ThumbnailCache>(ports);
  std::atomic<int> redraws{0};
  cache->set_redraw([&] { ++redraws; });
  // Painting asks for every item again and again, as frames do.
  EXPECT_TRUE(test_support::eventually([&] {
    // Counted afresh each pass, so all ten must be cached in the same pass. An item refused for
    // lack of a slot is simply asked for again in a later one.
    size_t cached = 0;
    for (int i = 0; i < 10; ++i) cached += cache->get_highres("item-" + std::to_string(i), path) ? 1 : 0;
    return cached == 10;
  }));
  EXPECT_TRUE(test_support::eventually([] { return t::ACTIVE_PREVIEW_WORKERS.load() == 0; }));
  EXPECT_LE(most.load(), 2);
  // A worker frees its slot before it asks for the redraw: the last may follow.
  EXPECT_TRUE(test_support::eventually([&] { return redraws.load() >= 10; }));
  EXPECT_EQ(redraws.load(), 10);
}

// Frames asking from two threads while the worker ends: a picture that
// arrives between a request's look at the cache and its mark is taken as
// it is, never decoded twice.
TEST(PreviewRequests, APictureIsDecodedOnceWhateverAsksMeanwhile) {
  test_support::TempDir dir{"pebblecove-previews"};
  auto path = (dir.path() / "a.bin").string();
  std::ofstream(path) << "x";
  std::mutex mu;
  std::map<std::string, int> decodes;
  t::PreviewPorts ports{nullptr, std::make_shared<ThreadsSpawner>(), nullptr, nullptr};
  ports.decode = [&](const std::string&) -> t::SharedPixmap {
    std::lock_guard lock(mu);
    ++decodes[current_item];
    return small_pixmap();
  };
  auto cache = std::make_shared<t::ThumbnailCache>(ports);
  for (int round = 0; round < 300; ++round) {
    const std::string id = "item-" + std::to_string(round);
    {
      std::lock_guard lock(mu);
      current_item = id;
    }
    auto ask = [&] {
      while (!cache->get_highres(id, path)) {
      }
    };
    std::thread other(ask);
    ask();
    other.join();
    // No worker may be left when current_item changes. A surplus decode from this round is then
    // counted under its own id and makes its count 2, rather than slipping into the next round.
    ASSERT_TRUE(test_support::eventually([] { return t::ACTIVE_PREVIEW_WORKERS.load() == 0; }));
  }
  std::lock_guard lock(mu);
  for (const auto& [id, n] : decodes) EXPECT_EQ(n, 1) << id;
}

TEST(PreviewRequests, WorkersLogTheirStepsAndAskForRedraws) {
  struct Case {
    const char* name;
    PreviewKind kind;
    Outcome outcome;
    // An @ stands for the staged path, which is known only once the temporary file exists.
    std::vector<std::string> lines;
    int redraws;
  };
  const std::string target = "[pebblecove_lib::modules::native_dock::thumbnails]";
  const Case cases[] = {
      {"native picture", PreviewKind::Native, Outcome::Picture,
       {"[DEBUG] native_preview worker: started id=a staged=@", "[INFO] native_preview worker: cached id=a 6x3"}, 1},
      {"native nothing", PreviewKind::Native, Outcome::Nothing,
       {"[DEBUG] native_preview worker: started id=a staged=@",
        "[WARN] native_preview worker: marked unavailable id=a (preview generation returned None)"},
       1},
      {"native generator throws", PreviewKind::Native, Outcome::Throws,
       {"[DEBUG] native_preview worker: started id=a staged=@",
        "[WARN] native_preview worker: shell_preview::generate panicked for id=a staged=@; treating as no-preview",
        "[WARN] native_preview worker: marked unavailable id=a (preview generation returned None)"},
       1},
      {"native buffer one byte short", PreviewKind::Native, Outcome::ShortBuffer,
       {"[DEBUG] native_preview worker: started id=a staged=@",
        "[WARN] native_preview worker: native_to_pixmap failed for id=a (rgba.len=71 expected=72)",
        "[WARN] native_preview worker: marked unavailable id=a (preview generation returned None)"},
       1},
      {"high-resolution picture", PreviewKind::Highres, Outcome::Picture, {}, 1},
      {"high-resolution failure", PreviewKind::Highres, Outcome::Nothing,
       {"[DEBUG] highres_decode worker: failed for id=a (decode returned None); marking unavailable"}, 0},
      {"high-resolution decoder throws", PreviewKind::Highres, Outcome::Throws,
       {"[DEBUG] highres_decode worker: failed for id=a (decode returned None); marking unavailable"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto path = w.file("a.bin");
    w.outcome = c.outcome;
    std::vector<std::string> lines;
    {
      test_support::LogCapture log(common::log::Level::Debug);
      if (c.kind == PreviewKind::Native) {
        w.cache->get_native("a", path);
      } else {
        w.cache->get_highres("a", path);
      }
      // Returns normally in the throwing cases too: the worker catches the producer's exception
      // and records a failure.
      ASSERT_TRUE(w.spawner->run_next());
      lines = log.lines();
    }
    std::vector<std::string> want;
    for (std::string l : c.lines) {
      if (auto at = l.find('@'); at != std::string::npos) l.replace(at, 1, path);
      want.push_back(l);
    }
    // Lines read "[date][time][target][LEVEL] message".
    std::vector<std::string> got;
    for (const auto& l : lines) {
      auto at = l.find(target);
      got.push_back(at == std::string::npos ? l : l.substr(at + target.size()));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(w.redraws, c.redraws);
    EXPECT_EQ(w.cache->preview_state(c.kind, "a"),
              c.outcome == Outcome::Picture ? PreviewState::Cached : PreviewState::Failed);
  }
}

}  // namespace
