#pragma once
// Submission of a bug report: the chosen sections of a fresh collection,
// signed with the installation's key, staged on the web service over HTTPS;
// the review page it answers is opened in the browser when it lies on a
// trusted host. Nothing is sent before the user submits.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "modules/bug_report/context.h"

namespace bug_report {

inline constexpr size_t kMaxPayloadBytes = 65536;
inline constexpr std::string_view kEndpointPath = "/api/app/bug-stage";

struct SubmitArgs {
  bool include_system_info = false;
  bool include_prefs = false;
  bool include_logs = false;
};

// An object with the three booleans "includeSystemInfo", "includePrefs",
// "includeLogs" (other keys ignored), or an array of exactly three booleans
// in that order; failures in the JSON reader's wording.
common::Result<SubmitArgs, std::string> read_submit_args(const nlohmann::json& value);

struct SubmitResult {
  std::string url;
  std::string expires_at;  // empty when the service gave none
};
// {"url", "expiresAt"}
nlohmann::ordered_json to_json(const SubmitResult& r);

// Where and how reports are staged; the program passes its build's, tests
// their own.
struct SubmissionConfig {
  std::string base_url;                          // https://{web-app host}
  std::optional<std::filesystem::path> key_file; // none: no configuration folder
  std::optional<std::filesystem::path> ca_file;  // none: the system's trust store
  std::string web_app_host;
  std::string app_version;
};

// What a submission reaches outside itself.
struct SubmitPorts {
  std::function<CollectedContext()> collect;
  // Opens a checked URL in the browser; the failure text when it cannot.
  std::function<common::Status<std::string>(const std::string& url)> open_url;
};

// The payload: the mandatory fields, then "systemInfo", "prefs" and "logs"
// as chosen ("logs" only when the tail is not empty).
nlohmann::ordered_json app_bug_context(const CollectedContext& context, const SubmitArgs& args);

// The base URL without trailing "/" followed by the endpoint path.
std::string staging_endpoint_url(std::string_view base_url);

// The web-app host, its development form (last label "localhost"),
// "localhost" and "127.0.0.1".
std::vector<std::string> trusted_hosts(std::string_view web_app_host);

// A returned review URL: on a trusted host, then https (or http on
// "localhost" or "127.0.0.1"); the refusal text otherwise.
common::Status<std::string> check_review_url(std::string_view url, std::string_view web_app_host);

// The whole submission; the answer, or the one text that says what failed.
common::Result<SubmitResult, std::string> submit_report(const SubmissionConfig& config, const SubmitArgs& args,
                                                        const SubmitPorts& ports);

}  // namespace bug_report
