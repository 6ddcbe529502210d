// One change of a large stash: the text of its "stash-changed" event and
// one save of the stash file, with a seeded stash of 2,000 and 10,000 items
// (every other one a 1,500-character text preview, the rest a PNG thumbnail's
// data URL). Each is timed beside the former way, which dumped the value and
// then rewrote its floats in a second copy (and copied the key tree to save);
// the change's own cost (the save queued) beside the key tree it built.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "commands/stash.h"
#include "common/json_text.h"
#include "modules/persistence/persister.h"
#include "modules/persistence/store.h"
#include "modules/stash/manager.h"
#include "modules/stash/types.h"
#include "state/app_state.h"

namespace {
namespace fs = std::filesystem;

std::vector<stash::StashItem> seeded(size_t count) {
  std::mt19937 rng(33);
  std::string thumb_bytes(7000, '\0');
  for (char& c : thumb_bytes) c = static_cast<char>(rng());
  const std::string thumbnail = "data:image/png;base64," + common::base64_encode(thumb_bytes);
  std::string text;
  while (text.size() < 1500) text += "Line " + std::to_string(text.size()) + " of a \"note\" with caf\u00e9\tand digits 3.25e7\n";
  text.resize(1500);
  std::vector<stash::StashItem> items(count);
  for (size_t i = 0; i < count; ++i) {
    stash::StashItem& it = items[i];
    it.id = "5f0c2a9e-1b7d-4c3a-9e2f-" + std::to_string(100000000000 + i);
    it.name = "item " + std::to_string(i) + (i % 2 ? ".png" : ".txt");
    it.size_bytes = 1000 + i * 37;
    it.path = "/home/user/Documents/stash/" + it.name;
    it.preview = i % 2 ? thumbnail : text;
    it.mime_type = i % 2 ? "image/png" : "text/plain";
    it.selected = i % 3 == 0;
    it.staged_at = 1760000000000 + i;
  }
  return items;
}

nlohmann::ordered_json event_list(size_t count) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& item : seeded(count)) list.push_back(item.serialize());
  return list;
}

nlohmann::json stored_keys(size_t count) {
  nlohmann::json keys = nlohmann::json::object();
  keys["payload"] = {{"data", nlohmann::json(event_list(count))}, {"schemaVersion", 1}};
  return keys;
}

using H = nlohmann::ordered_json::error_handler_t;

void BM_EventText(benchmark::State& state) {
  const auto list = event_list(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = common::json_text(list, -1, true, H::replace);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// What a change costs the main thread now: the list's text written from the
// items, beside the former way that built the key tree first.
void BM_EventTextFromTheItems(benchmark::State& state) {
  const stash::StashManager::Snapshot items =
      std::make_shared<const std::vector<stash::StashItem>>(seeded(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    std::string text = commands::stash_list_text(items);
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_EventTextThroughATree(benchmark::State& state) {
  const stash::StashManager::Snapshot items =
      std::make_shared<const std::vector<stash::StashItem>>(seeded(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    std::string text = common::json_text(commands::stash_list_json(items), -1, true, H::replace);
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_EventTextDumpThenRewrite(benchmark::State& state) {
  const auto list = event_list(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = common::shortest_floats(list.dump(-1, ' ', true, H::replace));
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_SaveRender(benchmark::State& state) {
  const auto keys = stored_keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto bytes = persistence::render(keys);
    benchmark::DoNotOptimize(bytes->data());
  }
}

void BM_SaveRenderCopyDumpThenRewrite(benchmark::State& state) {
  const auto keys = stored_keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    nlohmann::json copy = keys;
    std::string bytes = common::shortest_floats(copy.dump(2));
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The whole save as the flusher does it: render, write, fsync, rename.
void BM_Save(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const nlohmann::json data = nlohmann::json(event_list(count));
  const fs::path dir = fs::temp_directory_path() / ("pebblecove-bench-save-" + std::to_string(::getpid()));
  auto store = std::make_shared<persistence::Store>(dir);
  persistence::Persister persister(store);
  for (auto _ : state) {
    state.PauseTiming();
    (void)persister.queue_save("stash.json", data);
    state.ResumeTiming();
    auto written = persister.write_through("stash.json");
    if (!written) state.SkipWithError(written.error().c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A stash of `count` seeded items, its change hook saving through a
// persister without a flusher, into a folder of its own.
struct SavedStash {
  explicit SavedStash(size_t count)
      : dir(fs::temp_directory_path() / ("pebblecove-bench-stash-" + std::to_string(::getpid()))),
        persister(std::make_shared<persistence::Persister>(std::make_shared<persistence::Store>(dir))),
        stash(std::make_shared<stash::StashManager>()) {
    stash->hydrate_from_manifest(seeded(count), false);
  }
  ~SavedStash() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::shared_ptr<persistence::Persister> persister;
  std::shared_ptr<stash::StashManager> stash;
};

// What one change costs the thread that makes it: the save queued.
void BM_ChangeQueuesTheSave(benchmark::State& state) {
  SavedStash s(static_cast<size_t>(state.range(0)));
  for (auto _ : state) state::save_stash_manifest(*s.persister, s.stash);
}

// The former way: the list turned into a key tree on that thread.
void BM_ChangeQueuesTheSaveAsATree(benchmark::State& state) {
  SavedStash s(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto items = s.stash->items();
    (void)s.persister->queue_save("stash.json", [&] {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& item : *items) list.push_back(item.serialize());
      return nlohmann::json(list);
    });
  }
}

// The whole save as the flusher does it now: rendered from the list,
// written, synced, renamed.
void BM_SaveFromTheList(benchmark::State& state) {
  SavedStash s(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    state::save_stash_manifest(*s.persister, s.stash);
    state.ResumeTiming();
    auto written = s.persister->write_through("stash.json");
    if (!written) state.SkipWithError(written.error().c_str());
  }
}

BENCHMARK(BM_ChangeQueuesTheSave)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeQueuesTheSaveAsATree)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFromTheList)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventTextFromTheItems)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventTextThroughATree)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventText)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventTextDumpThenRewrite)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRender)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRenderCopyDumpThenRewrite)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
