#pragma once
// Answers a request of the asset scheme from the embedded files.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/assets.h"

namespace framework {

inline constexpr std::string_view kScheme = "pebblecove";
inline constexpr std::string_view kOrigin = "pebblecove://localhost";

struct AssetResponse {
  std::string mime_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// path as requested ("/" means "/index.html"); "not found" for any other file.
common::Result<AssetResponse, std::string> serve_asset(const AssetSet& assets, std::string_view policy,
                                                       std::string_view path);

// The address of a page of the embedded assets ("index.html#search").
std::string asset_url(std::string_view page);

// Whether an address belongs to the embedded assets.
bool is_asset_url(std::string_view url);

}  // namespace framework
