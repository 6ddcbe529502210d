/*
 * Checks for a program update and installs it, as two asynchronous commands joined by one slot in
 * the application state, the pending update. The check reads the channel from the preferences,
 * asks the updater with one endpoint for each of the two origins, and stores what it found, or
 * null. The install takes the update out of the slot, downloads it with progress events, installs
 * it and calls the restart callback. An install therefore needs a successful check before it, and
 * error texts name the step that failed.
 */
#include "commands/updates.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "config/updater.h"
#include "framework/app.h"
#include "modules/notices/events.h"
#include "state/app_state.h"

namespace commands {
namespace {

namespace up = framework::updater;
using nlohmann::ordered_json;

// Any value other than Beta gives "stable". The text goes into both endpoints and the channel
// header.
std::string channel_text(const state::AppState& state) {
  auto prefs = state.prefs->snapshot();
  return prefs->updates.channel == preferences::UpdateChannel::Beta ? "beta" : "stable";
}

std::shared_ptr<const UpdateService> service_of(framework::App& app) { return app.state<UpdateService>(); }

}  // namespace

// The four keys are present in every answer: a null update gives available false and three nulls.
// An offered update can still have a null date or null notes.
ordered_json check_result_json(const up::Update* update) {
  ordered_json out;
  out["available"] = update != nullptr;
  out["version"] = update ? ordered_json(update->version) : ordered_json(nullptr);
  out["date"] = update && update->date ? ordered_json(up::date_text(*update->date)) : ordered_json(nullptr);
  out["notes"] = update && update->notes ? ordered_json(*update->notes) : ordered_json(nullptr);
  return out;
}

ordered_json progress_json(uint64_t downloaded, uint64_t total) {
  ordered_json out;
  out["downloaded"] = downloaded;
  out["total"] = total;
  return out;
}

common::Result<ordered_json, std::string> check_for_update(state::AppState& state, const UpdateService& service) {
  std::string channel = channel_text(state);
  std::string primary = config::update_endpoint(service.primary_origin, channel);
  std::string fallback = config::update_endpoint(service.fallback_origin, channel);
  // Both endpoints are parsed before the builder gets them, so that the error text tells which of
  // the two is malformed.
  if (auto ok = up::parse_url(primary); !ok) {
    return common::err(fmt::format("invalid updater endpoint: {}", ok.error()));
  }
  if (auto ok = up::parse_url(fallback); !ok) {
    return common::err(fmt::format("invalid updater fallback endpoint: {}", ok.error()));
  }
  up::UpdaterBuilder builder(service.updater);
  if (auto ok = builder.endpoints({primary, fallback}); !ok) {
    return common::err(fmt::format("updater builder endpoints: {}", ok.error()));
  }
  if (auto ok = builder.header(kChannelHeader, channel); !ok) {
    return common::err(fmt::format("updater header: {}", ok.error()));
  }
  auto updater = std::move(builder).build();
  if (!updater) return common::err(fmt::format("updater build: {}", updater.error()));
  auto found = updater->check();
  if (!found) return common::err(fmt::format("updater check: {}", found.error()));
  std::shared_ptr<up::Update> update;
  if (*found) update = std::make_shared<up::Update>(std::move(**found));
  // Built before the store below: the move leaves update null, and the answer would then say that
  // nothing is available.
  auto answer = check_result_json(update.get());
  // When nothing was offered this stores null, which drops an update kept by an earlier check.
  state.pending_update->store(std::move(update));
  return answer;
}

common::Status<std::string> install_pending_update(state::AppState& state, const EmitFn& emit,
                                                   const RestartFn& restart) {
  std::shared_ptr<up::Update> update;
  {
    // The lock covers the exchange and not the download. Of two installs started at once, the
    // later one finds null and gets the error below.
    std::lock_guard lock(state.pending_update->mu);
    update = std::exchange(state.pending_update->value, nullptr);
  }
  if (!update) return common::err(std::string(kNoPendingUpdate));
  uint64_t downloaded = 0, total = 0;
  auto file = up::download(*update, [&](uint64_t chunk, std::optional<uint64_t> length) {
    // The first nonzero length is kept as the total, which stays 0 while no length is known.
    // Chunks of 1000 and 500 with a length of 4000 are reported as 1000 of 4000, then 1500 of
    // 4000.
    if (total == 0) total = length.value_or(0);
    downloaded += chunk;
    if (emit) emit(notices::kUpdateDownloadProgress, progress_json(downloaded, total));
  });
  if (!file) return common::err(fmt::format("install: {}", file.error()));
  auto executable = up::install(*update, std::move(*file));
  if (!executable) return common::err(fmt::format("install: {}", executable.error()));
  if (restart) restart({*executable, framework::process::own_arguments()});
  return common::Unit{};
}

std::vector<dispatch::Row> updates_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "check_for_update", Runs::Async,
          [](framework::App* app, std::shared_ptr<state::AppState> state) -> common::Result<ordered_json, std::string> {
            auto service = service_of(*app);
            if (!service) return common::err(std::string("updater build: the updater plug-in is not registered"));
            return check_for_update(*state, *service);
          },
          dispatch::app(), dispatch::state<state::AppState>()),
      dispatch::row(
          "install_pending_update", Runs::Async,
          [](framework::App* app, std::shared_ptr<state::AppState> state) -> framework::Answer {
            EmitFn emit = [app](const char* event, const ordered_json& payload) { app->emit(event, payload); };
            // The restart goes through the normal exit: pending saves are
            // written, then the exit path starts the new program.
            RestartFn restart = [app](framework::process::Relaunch relaunch) {
              framework::process::request_restart(std::move(relaunch));
              app->exit(0);
            };
            auto done = install_pending_update(*state, emit, restart);
            if (!done) return common::err(std::move(done).error());
            return nlohmann::ordered_json(nullptr);
          },
          dispatch::app(), dispatch::state<state::AppState>()),
  };
}

}  // namespace commands
