#pragma once
// The compile-time application context the framework is built from.

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/acl.h"
#include "framework/assets.h"
#include "framework/window_definition.h"

namespace framework {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre, build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
  std::string to_string() const;
  static common::Result<SemVer, std::string> parse(std::string_view text);
};

// Semantic-version precedence: build metadata is ignored, a pre-release
// sorts before its release, pre-release fields compare numerically or by text.
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct SecuritySettings {
  std::string csp;
  bool freeze_prototype = false;
  bool global_api = false;     // no global script object in the pages
  bool asset_protocol = false; // no scheme serving local files
  std::vector<std::string> asset_scope;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct BuildSettings {
  std::string frontend_dist;
  std::string dev_url;  // development builds only; never used by the program
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

struct AppConfiguration {
  Identity identity;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
  friend bool operator==(const AppConfiguration&, const AppConfiguration&) = default;
};

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
  friend bool operator==(const PackageDetails&, const PackageDetails&) = default;
};

// Straight-alpha RGBA, rows top to bottom.
struct IconImage {
  const unsigned char* rgba = nullptr;
  unsigned width = 0, height = 0;
};

struct Context {
  AppConfiguration config;
  PackageDetails package;
  std::optional<IconImage> default_window_icon;
  PermissionTable permissions;
  const AssetSet* assets = nullptr;
};

}  // namespace framework
