/*
 * Builds the updater's plug-in settings from the configured hosts: an endpoint template on each
 * origin, plus the public key. The web-app origin stands first in the endpoint array.
 */
#include "config/updater.h"

#include <fmt/format.h>

#include "config/hosts.h"

namespace config {
namespace {

// A deployment setting: published builds are signed with its secret key.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzQyNEU5MUZCNjJCMEVGNgpSV1QyRGl1Mkgra2tkRFdCSkdneHVRc2Y0bS9t"
    "a0xQdW9CU0NMNzVuZ1QzUENWdFFGRm1xSitSUwo=";

}  // namespace

std::string update_primary_origin() { return fmt::format("https://{}", kWebAppHost); }
std::string update_fallback_origin() { return fmt::format("https://{}", kApiHost); }

std::string update_endpoint(std::string_view origin, std::string_view channel) {
  // Four braces leave fmt as two, so the channel "stable" gives a path ending in
  // /api/updates/stable/{{target}}/{{arch}}/latest.json, with target and arch still as
  // placeholders.
  return fmt::format("{}/api/updates/{}/{{{{target}}}}/{{{{arch}}}}/latest.json", origin, channel);
}

nlohmann::ordered_json updater_settings() {
  return {
      {"active", true},
      {"dialog", false},
      {"endpoints",
       {update_endpoint(update_primary_origin(), "stable"), update_endpoint(update_fallback_origin(), "stable")}},
      {"pubkey", kUpdaterPublicKey},
  };
}

}  // namespace config
