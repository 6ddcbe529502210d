#pragma once
// The one HTTPS request of a submission: the signed report posted to the
// staging endpoint. Certificates are checked; only https is spoken, also
// on redirects.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace bug_report {

struct ClientOptions {
  std::string user_agent;                        // "PebbleCove/0.3.1 (bug-report)"
  std::optional<std::filesystem::path> ca_file;  // the only trusted CA; none: the system's store
  std::chrono::seconds timeout{20};
};

// The body text of a 2xx answer, or the error text: "network: {}" with the
// causes joined by " → " when no answer came; for an error status the
// body's "message", else "Server: {error} ({status})", else
// "Server returned HTTP {status}". An answer past 1 MiB is cut off as it
// arrives: "the server's answer is larger than 1 MiB".
common::Result<std::string, std::string> post_stage_request(const std::string& endpoint,
                                                            const nlohmann::ordered_json& request,
                                                            const ClientOptions& options);

// "502 Bad Gateway"; "599 <unknown status code>".
std::string status_text(long code);

}  // namespace bug_report
