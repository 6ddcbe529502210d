/*
 * Carries a bug report from the user's choice of sections to an open review page. submit_report
 * runs the steps in a fixed order: key and endpoint, collection, size check, signature, request,
 * answer, address check, browser. The first failure ends the run with its text, so later steps may
 * rely on the earlier ones. The other functions are its parts and keep no state; the outside world
 * is reached through the ports, the key file, the clock and the client.
 */
#include "modules/bug_report/submit.h"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "common/json_read.h"
#include "modules/bug_report/canonical.h"
#include "modules/bug_report/signing.h"
#include "modules/bug_report/stage_client.h"
#include "modules/bug_report/stage_response.h"
#include "modules/bug_report/url.h"

namespace bug_report {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Names the expected type in the failure texts of both accepted shapes, array and object.
constexpr const char* kArgsType = "struct SubmitArgs";

template <class T>
common::Result<T, std::string> fail(std::string text) {
  return common::err(std::move(text));
}

}  // namespace

// Every field must be given in either shape; a missing one is a failure and does not fall back to
// the false of SubmitArgs.
common::Result<SubmitArgs, std::string> read_submit_args(const json& value) {
  namespace jr = common::json_read;
  SubmitArgs a;
  if (value.is_array()) {
    if (value.size() != 3) return fail<SubmitArgs>(fmt::format("invalid length {}, expected {} with 3 elements",
                                                               value.size(), kArgsType));
    // The order of these pointers is the order of the array's elements: [true, false, true] asks
    // for system info and logs without preferences.
    bool* fields[] = {&a.include_system_info, &a.include_prefs, &a.include_logs};
    for (size_t i = 0; i < 3; ++i) {
      if (auto failure = jr::boolean(*fields[i])(value[i])) return fail<SubmitArgs>(*failure);
    }
    return a;
  }
  if (auto failure = jr::object<json>(value, kArgsType,
                                      {{"includeSystemInfo", true, jr::boolean(a.include_system_info)},
                                       {"includePrefs", true, jr::boolean(a.include_prefs)},
                                       {"includeLogs", true, jr::boolean(a.include_logs)}})) {
    return fail<SubmitArgs>(*failure);
  }
  return a;
}

ordered_json to_json(const SubmitResult& r) { return {{"url", r.url}, {"expiresAt", r.expires_at}}; }

// A section that was not chosen is left out altogether, not sent as null. The ordered JSON type
// keeps the keys in the order they are added here.
ordered_json app_bug_context(const CollectedContext& context, const SubmitArgs& args) {
  ordered_json payload = to_json(context.mandatory);
  if (args.include_system_info) payload["systemInfo"] = to_json(context.system_info);
  if (args.include_prefs) payload["prefs"] = to_json(context.prefs);
  if (args.include_logs && !context.logs.empty()) payload["logs"] = context.logs;
  return payload;
}

// kEndpointPath brings its own leading slash, so all trailing ones are dropped first. A base made
// only of slashes leaves the bare path, which submit_report then refuses for want of a scheme.
std::string staging_endpoint_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + std::string(kEndpointPath);
}

std::vector<std::string> trusted_hosts(std::string_view web_app_host) {
  std::string host(web_app_host);
  // "web.example" is cut after its last dot to "web." and becomes "web.localhost"; a host without
  // a dot is cut to nothing and gives plain "localhost".
  std::string development = host.substr(0, host.rfind('.') == std::string::npos ? 0 : host.rfind('.') + 1);
  development += "localhost";
  return {host, development, "localhost", "127.0.0.1"};
}

common::Status<std::string> check_review_url(std::string_view url, std::string_view web_app_host) {
  auto parts = parse_absolute_url(url);
  if (!parts) return common::err(fmt::format("server URL parse: {}", parts.error()));
  bool trusted = false;
  // Whole names are compared, so a longer name that merely contains a trusted one does not match.
  // Parsed hosts are in lower case, and web_app_host must be too.
  for (const auto& host : trusted_hosts(web_app_host)) trusted = trusted || parts->host == host;
  if (!trusted) {
    return common::err(fmt::format("Server returned a URL on an untrusted host ({}); aborting.", parts->host));
  }
  // Only these two names may use http; the development form, such as "web.localhost", needs https
  // like the web-app host.
  const bool local = parts->host == "localhost" || parts->host == "127.0.0.1";
  if (parts->scheme != "https" && !(parts->scheme == "http" && local)) {
    return common::err(fmt::format("Server returned a URL with the scheme {}; aborting.", parts->scheme));
  }
  return common::Unit{};
}

common::Result<SubmitResult, std::string> submit_report(const SubmissionConfig& config, const SubmitArgs& args,
                                                        const SubmitPorts& ports) {
  // Nothing is collected or sent without a key and an https endpoint.
  if (!config.key_file) {
    return fail<SubmitResult>(fmt::format("signing key: cannot read {}: the configuration folder is unknown",
                                          kKeyFileName));
  }
  const SigningKey key = TRY(read_signing_key(*config.key_file));
  const std::string endpoint = staging_endpoint_url(config.base_url);
  if (auto parts = parse_absolute_url(endpoint); !parts || parts->scheme != "https") {
    return fail<SubmitResult>(fmt::format("endpoint: {} is not https", endpoint));
  }

  CollectedContext context;
  // The port is a caller's function and may throw, also when it was left empty; either way the
  // submission ends with a text instead of an exception.
  try {
    context = ports.collect();
  } catch (const std::exception& e) {
    return fail<SubmitResult>(fmt::format("collect failed: {}", e.what()));
  }

  const ordered_json payload = app_bug_context(context, args);
  // Compact text, used only to measure the payload. Invalid UTF-8 is replaced, since the default
  // handler would throw. The limit is inclusive: 65536 bytes pass and 65537 are refused; the
  // timestamp, nonce and signature sent around the payload are not counted.
  const std::string body = payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (body.size() > kMaxPayloadBytes) {
    return fail<SubmitResult>(fmt::format(
        "payload too large ({} bytes; cap is {}). Untick the optional sections (Logs / Preferences) and try again.",
        body.size(), kMaxPayloadBytes));
  }

  const uint64_t timestamp = TRY(unix_millis_now(std::chrono::system_clock::now()));
  const std::string nonce = make_nonce();
  // The signature covers timestamp, nonce and payload text, joined by dots in this order. The
  // request below must carry these same values; a change to the payload between the two would make
  // the signature wrong.
  const std::string message = fmt::format("{}.{}.{}", timestamp, nonce, stable_stringify_value(payload));
  ordered_json request = {
      {"timestamp", timestamp}, {"nonce", nonce}, {"hmac", hmac_sha256_hex(key, message)}, {"payload", payload}};

  ClientOptions client{fmt::format("PebbleCove/{} (bug-report)", config.app_version), config.ca_file};
  // A placeholder for the assignment inside the try block. It does not reach the caller: the
  // answer replaces it or the catch returns.
  common::Result<std::string, std::string> answer = fail<std::string>("dispatch: no answer");
  try {
    answer = post_stage_request(endpoint, request, client);
  } catch (const std::exception& e) {
    return fail<SubmitResult>(fmt::format("dispatch: {}", e.what()));
  }
  // A failure the client reports is passed on as it stands; only a thrown one gets the "dispatch:
  // " prefix.
  const std::string answered = TRY(std::move(answer));

  auto response = read_stage_response(answered);
  if (!response) return fail<SubmitResult>(fmt::format("server response not JSON: {}", response.error()));
  // A successful HTTP status can still carry a refusal in the body. Its "message" is preferred to
  // its "error".
  if (!response->ok) {
    if (response->message) return fail<SubmitResult>(*response->message);
    if (response->error) return fail<SubmitResult>(*response->error);
    return fail<SubmitResult>("Unknown server error");
  }
  if (!response->url) return fail<SubmitResult>("Server response missing url");
  // The check has to come before the browser is given the address, as the address is the server's
  // choice. If opening fails, the submission is reported as failed although the report is already
  // staged.
  TRY(check_review_url(*response->url, config.web_app_host));
  TRY(ports.open_url(*response->url));
  return SubmitResult{*response->url, response->expires_at.value_or("")};
}

}  // namespace bug_report
