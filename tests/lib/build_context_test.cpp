// The application context: identity, the main window, security, updater
// settings and the permission table.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <vips/vips8>

#include "common/base64.h"
#include "lib/build_context.h"
#include "config/embedded_assets.h"
#include "config/permissions.h"
#include "framework/acl.h"
#include "framework/csp.h"
#include "framework/updater_settings.h"
#include "media/vips.h"

namespace {

using nlohmann::json;

// Built on the first call and kept for the rest of the process, so the tests that call it read one
// shared, const context. A test that needs a fresh one calls build_context itself.
const pebblecove_lib::AppContext& context() {
  static const auto c = pebblecove_lib::build_context(config::embedded_assets());
  return c;
}

TEST(AppContext, IdentityAndPackage) {
  const auto& c = context();
  EXPECT_EQ(c.config.identity.product_name, "PebbleCove");
  EXPECT_EQ(c.config.identity.identifier, "com.pebblecove.desktop");
  EXPECT_EQ(c.package.version, (framework::SemVer{0, 3, 1, "", ""}));
  EXPECT_EQ(c.package.version.to_string(), "0.3.1");
  EXPECT_EQ(c.package.name, "PebbleCove");
  EXPECT_EQ(c.package.package_name, "pebblecove");
  EXPECT_EQ(c.package.description.size(), 40u);
  // Compares addresses, not contents: the context must point at the very assets object it was
  // given, so that object has to outlive it.
  EXPECT_EQ(c.assets, &config::embedded_assets());
  // A second build from the same assets must compare equal, which keeps anything that varies from
  // call to call out of these three parts.
  auto again = pebblecove_lib::build_context(config::embedded_assets());
  EXPECT_EQ(again.config, c.config);
  EXPECT_EQ(again.package, c.package);
  EXPECT_EQ(again.permissions, c.permissions);
}

// The icon is icons/32x32.png as the build decoded it: straight RGBA, rows
// top-down, the corners clear.
TEST(AppContext, DefaultWindowIconIsTheDecoded32PixelIcon) {
  const auto& icon = context().default_window_icon;
  // ASSERT rather than EXPECT, because the lines below dereference the icon and read 32 * 32 * 4
  // bytes through its raw pointer; a smaller icon would be read past its end.
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->height, 32u);
  const std::vector<unsigned char> pixels(icon->rgba, icon->rgba + 32 * 32 * 4);
  EXPECT_EQ(pixels.size(), 4096u);
  media::ensure_vips();
  // Decodes the source PNG at run time to compare it with the embedded pixels. Four bands are
  // required first, since a three-band image would give 3072 bytes instead of 4096.
  vips::VImage png = vips::VImage::new_from_file(PEBBLECOVE_SOURCE_DIR "/icons/32x32.png");
  ASSERT_EQ(png.bands(), 4);
  size_t size = 0;
  // write_to_memory hands over a buffer the caller owns and sets `size` to its length. It comes
  // from GLib's allocator, hence g_free, and only after the vector has copied the bytes.
  auto* bytes = static_cast<unsigned char*>(png.write_to_memory(&size));
  EXPECT_EQ(pixels, std::vector<unsigned char>(bytes, bytes + size));
  g_free(bytes);
  // Byte 3 of each four-byte pixel is its alpha. Row 16, column 16 is pixel 16 * 32 + 16 = 528, so
  // its alpha is at 528 * 4 + 3 = 2115.
  EXPECT_EQ(pixels[3], 0);                        // top-left corner
  EXPECT_EQ(pixels[(16 * 32 + 16) * 4 + 3], 255);  // the middle
}

TEST(AppContext, VersionsParseStrictly) {
  auto full = framework::SemVer::parse("1.20.3-beta.1+build5");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->to_string(), "1.20.3-beta.1+build5");
  // Exactly three numeric parts are wanted: "01.2.3" fails for its leading zero, "1.2.3-" for the
  // empty pre-release after the dash, and "v1.2.3" for its prefix.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "v1.2.3"}) {
    EXPECT_FALSE(framework::SemVer::parse(bad).ok()) << bad;
  }
}

TEST(AppContext, TheMainWindow) {
  ASSERT_EQ(context().config.windows.size(), 1u);
  const auto& w = context().config.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "PebbleCove");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(560, 660));
  // Flags are joined so that one line covers a group: a single false one fails this check, and a
  // single true one fails the next.
  EXPECT_TRUE(w.center && w.transparent && w.create && w.focus && w.drag_drop_enabled);
  EXPECT_FALSE(w.resizable || w.visible || w.decorations || w.shadow || w.always_on_top || w.skip_taskbar);
}

TEST(AppContext, SecurityPolicy) {
  const auto& s = context().config.security;
  EXPECT_FALSE(s.freeze_prototype || s.global_api || s.asset_protocol);
  auto policy = framework::parse_policy(s.csp);
  std::vector<std::string> names;
  // The policy keeps its directives in written order, so this list checks their order as well as
  // their names. The indexes below rely on it: 4 is script-src and 3 is connect-src.
  for (const auto& [name, sources] : policy) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "style-src", "img-src", "connect-src", "script-src",
                                             "font-src"}));
  EXPECT_EQ(policy[4].second, std::vector<std::string>{"'self'"});
  EXPECT_EQ(policy[3].second.size(), 6u);
  // Parsing and writing back must give the same string to the byte, so the configured policy has
  // to use the separators that to_string writes.
  EXPECT_EQ(framework::to_string(policy), s.csp) << "directives separated by \"; \", sources by blanks";
}

TEST(UpdaterSettings, TheConfiguredEntry) {
  const auto& plugins = context().config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const auto& updater = plugins.at("updater");
  // Going through text gives the parser an nlohmann::json whatever JSON type the configuration
  // stores.
  auto settings = framework::parse_updater_settings(json::parse(updater.dump()));
  ASSERT_TRUE(settings.ok()) << settings.error();
  ASSERT_EQ(settings->endpoints.size(), 2u);
  for (const auto& e : settings->endpoints) {
    EXPECT_TRUE(e.starts_with("https://"));
    EXPECT_TRUE(e.ends_with("/api/updates/stable/{{target}}/{{arch}}/latest.json")) << e;
  }
  EXPECT_EQ(settings->pubkey.size(), 152u);
  // The key is wrapped in base64 twice. The outer layer decodes to a text of two lines, a comment
  // and then the key line, which is base64 again and decodes to 42 bytes starting with "Ed".
  auto key_file = common::base64_decode(settings->pubkey);
  ASSERT_TRUE(key_file);
  auto newline = key_file->find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(key_file->starts_with("untrusted comment: "));
  auto key_line = key_file->substr(newline + 1);
  // Must hold before the next step: it proves key_line is not empty, so size() - 1 cannot wrap
  // around, and it is this newline that the substr drops before decoding.
  ASSERT_TRUE(key_line.ends_with("\n"));
  auto key = common::base64_decode(key_line.substr(0, key_line.size() - 1));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 42u);
  EXPECT_EQ(key->substr(0, 2), "Ed");

  // "active" and "dialog" change nothing.
  json bare = json::parse(updater.dump());
  bare.erase("active");
  bare.erase("dialog");
  auto without = framework::parse_updater_settings(bare);
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(without->endpoints, settings->endpoints);
  EXPECT_EQ(without->pubkey, settings->pubkey);
}

TEST(UpdaterSettings, EndpointsMustBeHttps) {
  // The inner braces become an array, because their elements are plain strings; the outer ones
  // become an object, because each element is a pair that starts with a string. One http endpoint
  // beside an https one is enough to refuse the whole list.
  json s = {{"pubkey", "k"}, {"endpoints", {"https://a/x", "http://b/x"}}};
  auto refused = framework::parse_updater_settings(s);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("The configured updater endpoint must use a secure protocol like `https`."),
            std::string::npos);
  EXPECT_NE(refused.error().find("updater"), std::string::npos) << "names the settings section";
  // The opt-out is read under its camelCase and its kebab-case spelling. Each round starts from a
  // new copy of `s`, so each key is tested alone.
  for (const char* key : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
    json allowed = s;
    allowed[key] = true;
    EXPECT_TRUE(framework::parse_updater_settings(allowed).ok()) << key;
  }
  EXPECT_EQ(framework::check_endpoints({"https://a/latest.json"}, false).ok(), true);
  auto replaced = framework::check_endpoints({"ftp://a/"}, false);
  ASSERT_FALSE(replaced.ok());
  // check_endpoints returns the bare message, so it is compared whole; the errors from
  // parse_updater_settings above are only searched, as they also name the section.
  EXPECT_EQ(replaced.error(), framework::kInsecureEndpoint);
}

TEST(UpdaterSettings, PlaceholdersInBothForms) {
  framework::EndpointValues v{"linux", "x86_64", "0.3.1", "deb"};
  EXPECT_EQ(framework::render_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}", v),
            "https://h/linux/x86_64/0.3.1/deb");
  // The braces may also arrive percent-encoded, %7B for { and %7D for }, with the hex digits in
  // either case.
  EXPECT_EQ(framework::render_endpoint("https://h/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d", v), "https://h/linux/x86_64");
}

TEST(Permissions, WhatTheWindowsMayCall) {
  const auto& table = context().permissions;
  // An exact count, so adding or removing an allowed command in the permission configuration means
  // updating it here.
  EXPECT_EQ(table.allowed.size(), 124u);
  EXPECT_TRUE(table.denied.empty());
  // With this check off, commands without a "plugin:" prefix are not held to the table:
  // get_stash_items passes below for the unlisted label "other" and for a caller that is not
  // local. Plugin commands depend on both, as plugin:window|show is refused in those two
  // situations.
  EXPECT_FALSE(table.app_command_check);

  struct Case {
    const char* command;
    const char* label;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:window|show", "main", true, true},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:process|restart", "main", true, true},
      {"plugin:process|exit", "main", true, false},
      {"plugin:window|start_dragging", "stash-search", true, true},
      {"plugin:window|internal_toggle_maximize", "quick-preview", true, true},
      {"plugin:window|set_ignore_cursor_events", "notifications", true, true},
      {"plugin:window|set_shape", "notifications", true, true},
      {"plugin:drag|start_drag", "stash-search", true, true},
      {"plugin:window|create", "main", true, false},
      {"plugin:window|unminimize", "main", true, false},
      {"plugin:window|show", "other", true, false},
      {"plugin:window|show", "main", false, false},
      {"get_stash_items", "other", true, true},
      {"get_stash_items", "main", false, true},
  };
  for (const auto& c : cases) {
    auto r = framework::check_command(table, c.command, c.label, c.local);
    EXPECT_EQ(r.ok(), c.allowed) << c.command << " from " << c.label;
    if (!r.ok()) {
      // The refusal names the command but not the window label or the origin, so the text is the
      // same for every reason.
      EXPECT_EQ(r.error(), fmt::format("Command {} not allowed by ACL", c.command));
    }
  }
}

}  // namespace
