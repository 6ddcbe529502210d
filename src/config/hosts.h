#pragma once
// The maker's hosts: deployment settings shared by the security policy, the
// update endpoints and the bug report.

#include <string_view>

namespace config {

inline constexpr std::string_view kApiHost = "api.pebblecove.app";
inline constexpr std::string_view kWebAppHost = "app.pebblecove.app";
inline constexpr std::string_view kUpdateHost = "updates.pebblecove.app";
// The public roadmap page lives at "/roadmap" on this host.
inline constexpr std::string_view kRoadmapHost = "app.pebblecove.app";

}  // namespace config
