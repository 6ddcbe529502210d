#pragma once
// Update check and install: `check_for_update` asks the update service on
// the user's channel and keeps what it offers as the pending update;
// `install_pending_update` downloads, verifies and installs it with
// progress events, then restarts. Both run as asynchronous tasks and log
// nothing; the windows show their error texts.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dock_notify.h"
#include "common/result.h"
#include "dispatch/row.h"
#include "framework/plugins/process.h"
#include "framework/plugins/updater.h"

namespace state {
class AppState;
}

namespace commands {

inline constexpr const char* kChannelHeader = "X-PebbleCove-Channel";
inline constexpr const char* kNoPendingUpdate = "no pending update; call check_for_update first";

// What the checks talk to: the plug-in's configuration (CA file, key) and
// the service's two origins, tried in order. Registered at start-up.
struct UpdateService {
  framework::updater::Config updater;
  std::string primary_origin;
  std::string fallback_origin;
};

// {"available", "version", "date", "notes"} in that order.
nlohmann::ordered_json check_result_json(const framework::updater::Update* update);

// {"downloaded", "total"}: the payload of "update-download-progress".
nlohmann::ordered_json progress_json(uint64_t downloaded, uint64_t total);

// Fills or empties the pending slot on success; leaves it as it was on failure.
common::Result<nlohmann::ordered_json, std::string> check_for_update(state::AppState& state,
                                                                     const UpdateService& service);

// Called once the new version is in place, with the new program and this
// process's arguments.
using RestartFn = std::function<void(framework::process::Relaunch)>;

// Takes the pending update out (a failed install needs a new check).
common::Status<std::string> install_pending_update(state::AppState& state, const EmitFn& emit,
                                                   const RestartFn& restart);

// The two commands' rows for the dispatcher.
std::vector<dispatch::Row> updates_rows();

}  // namespace commands
