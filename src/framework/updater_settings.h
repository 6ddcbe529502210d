#pragma once
// The updater plug-in's settings, as it reads them from the configuration.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace framework {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates
  std::string pubkey;                  // Base64 of a minisign public-key file
  nlohmann::json windows;              // installer options, unused on Linux
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the "updater" settings; unknown keys are ignored.
common::Result<UpdaterSettings, std::string> parse_updater_settings(const nlohmann::json& value);

// Every endpoint must be https unless insecure transport is allowed.
common::Status<std::string> check_endpoints(const std::vector<std::string>& endpoints, bool allow_insecure);

struct EndpointValues {
  std::string target;  // operating-system name
  std::string arch;
  std::string current_version;
  std::string bundle_type;
};

// Replaces {{target}}, {{arch}}, {{current_version}} and {{bundle_type}},
// written plainly or with URL-encoded braces.
std::string render_endpoint(std::string_view endpoint, const EndpointValues& values);

}  // namespace framework
