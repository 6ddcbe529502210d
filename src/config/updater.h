#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace config {

// The update service's two origins, tried in this order: the web-app host,
// then the API host.
std::string update_primary_origin();
std::string update_fallback_origin();

// The "updater" entry of the plug-in settings: the stable channel's two
// endpoints and the public key that every update's signature must match.
nlohmann::ordered_json updater_settings();

// The endpoint template for a channel on one origin ("https://host").
std::string update_endpoint(std::string_view origin, std::string_view channel);

}  // namespace config
