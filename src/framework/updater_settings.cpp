/*
 * Reads the updater's settings from JSON and fills in the placeholders of an endpoint URL.
 * parse_updater_settings stops at the first error it finds and puts one common prefix before it;
 * its last step hands the endpoints to check_endpoints, which needs the insecure-transport flag
 * read before it. render_endpoint stands apart from this and works on a copy of the template.
 */
#include "framework/updater_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace framework {
namespace {

using nlohmann::json;

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains `from` is not replaced
  // again and cannot loop forever. `from` must not be empty.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// The same placeholder with each brace written %7B/%7D, in either letter case.
void replace_encoded(std::string& s, std::string_view name, std::string_view to) {
  for (const char* open : {"%7B%7B", "%7b%7b"}) {
    for (const char* close : {"%7D%7D", "%7d%7d"}) replace_all(s, fmt::format("{}{}{}", open, name, close), to);
  }
}

// The first key present decides, even when a later spelling is there too; with none present the
// flag is false. A null value is an error, not false.
common::Result<bool, std::string> flag(const json& v, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    if (!it->is_boolean()) return common::err(fmt::format("`{}` must be a boolean", key));
    return it->get<bool>();
  }
  return false;
}

}  // namespace

common::Result<UpdaterSettings, std::string> parse_updater_settings(const json& value) {
  auto fail = [](std::string_view why) {
    return common::err(fmt::format("error deserializing 'plugins.updater' within your config: {}", why));
  };
  if (!value.is_object()) return fail("expected an object");
  UpdaterSettings s;
  // Without an `endpoints` key the list stays empty, which check_endpoints accepts.
  if (auto it = value.find("endpoints"); it != value.end()) {
    if (!it->is_array()) return fail("`endpoints` must be a list of URLs");
    for (const auto& e : *it) {
      if (!e.is_string()) return fail("`endpoints` must be a list of URLs");
      s.endpoints.push_back(e.get<std::string>());
    }
  }
  auto key = value.find("pubkey");
  if (key == value.end() || !key->is_string()) return fail("missing field `pubkey`");
  // Only the type is checked here, not whether the text is a usable key.
  s.pubkey = key->get<std::string>();
  s.windows = value.value("windows", json::object());
  auto insecure = flag(value, {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"});
  auto certs = flag(value, {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"});
  auto hosts = flag(value, {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"});
  for (auto* f : {&insecure, &certs, &hosts}) {
    if (!*f) return fail(f->error());
  }
  s.dangerous_insecure_transport_protocol = *insecure;
  s.dangerous_accept_invalid_certs = *certs;
  s.dangerous_accept_invalid_hostnames = *hosts;
  if (auto ok = check_endpoints(s.endpoints, s.dangerous_insecure_transport_protocol); !ok) {
    return fail(ok.error());
  }
  return s;
}

common::Status<std::string> check_endpoints(const std::vector<std::string>& endpoints, bool allow_insecure) {
  if (allow_insecure) return common::Unit{};
  for (const auto& e : endpoints) {
    auto colon = e.find("://");
    std::string scheme = e.substr(0, colon == std::string::npos ? 0 : colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https") return common::err(std::string(kInsecureEndpoint));
  }
  return common::Unit{};
}

std::string render_endpoint(std::string_view endpoint, const EndpointValues& values) {
  std::string out(endpoint);
  const std::pair<std::string_view, const std::string*> names[] = {
      {"target", &values.target},
      {"arch", &values.arch},
      {"current_version", &values.current_version},
      {"bundle_type", &values.bundle_type},
  };
  for (const auto& [name, value] : names) {
    // In the format text a doubled brace prints one, so this gives `{{target}}` for target.
    replace_all(out, fmt::format("{{{{{}}}}}", name), *value);
    replace_encoded(out, name, *value);
  }
  return out;
}

}  // namespace framework
