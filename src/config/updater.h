#pragma once

#include <nlohmann/json.hpp>

namespace config {

// The "updater" entry of the plug-in settings: the stable channel's two
// endpoints and the public key that every update's signature must match.
nlohmann::ordered_json updater_settings();

// The endpoint template for a channel on one host.
std::string update_endpoint(std::string_view host, std::string_view channel);

}  // namespace config
