/*
 * Fills one context value from the constants and helper functions of the config headers, then
 * returns it to the caller. The only step checked here is parsing the version: on failure the
 * error text goes to standard error and the process aborts. No partly built context is therefore
 * returned.
 */
#include "lib/build_context.h"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "config/identity.h"
#include "config/main_window.h"
#include "config/permissions.h"
#include "config/security.h"
#include "config/updater.h"
#include "config/window_icon.h"

namespace pebblecove_lib {
namespace {

// The constants always parse; a failure is a defect of the program.
[[noreturn]] void defect(const std::string& what) {
  fmt::print(stderr, "application context: {}\n", what);
  std::abort();
}

}  // namespace

AppContext build_context(const framework::AssetSet& assets) {
  using namespace config;
  AppContext c;
  auto& cfg = c.config;
  cfg.identity = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};
  cfg.windows = {main_window()};
  cfg.security = security_settings();
  cfg.build.frontend_dist = "../dist";
  cfg.build.dev_url = "http://localhost:5173/";
  cfg.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
  cfg.plugins = nlohmann::ordered_json::object();
  cfg.plugins["updater"] = updater_settings();

  auto version = framework::SemVer::parse(kVersion);
  // defect never returns, so the dereference below is reached only with a parsed version.
  if (!version) defect(version.error());
  c.package = {std::string(kProductName), *version, std::string(kAuthors), std::string(kDescription),
               std::string(kPackageName)};
  c.default_window_icon = framework::IconImage{kDefaultWindowIcon.data(), kWindowIconSide, kWindowIconSide};
  c.permissions = permission_table();
  // Stores the address, not a copy: the asset set must outlive the context and each copy made of
  // it.
  c.assets = &assets;
  return c;
}

}  // namespace pebblecove_lib
