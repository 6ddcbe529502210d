// The embedded front end as the asset scheme serves it.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "common/base64.h"
#include "config/embedded_assets.h"
#include "config/security.h"
#include "framework/asset_server.h"
#include "framework/csp.h"
#include "modules/theme_icon/assets.h"

namespace {

// Builds a hash source as a policy writes it, single quotes included. A SHA-256 digest is 32
// bytes, which base64 turns into 44 characters; with the 8 of 'sha256- and the closing quote that
// makes the 53 the hash test expects.
std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return "'sha256-" + common::base64_encode({reinterpret_cast<char*>(digest), len}) + "'";
}

const framework::AssetSet& assets() { return config::embedded_assets(); }

TEST(EmbeddedAssets, EveryFileDecompressesToItsSize) {
  ASSERT_NE(assets().find("/index.html"), nullptr);
  for (const auto& f : assets().files) {
    auto data = framework::decompress(f);
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(data->size(), f.original_size) << f.path;
    // A file that compresses badly may grow a little in storage, but by less than 16 bytes: a
    // 100-byte file has to fit in 115.
    EXPECT_LT(f.size, f.original_size + 16) << f.path;
  }
  // Four bytes that are no valid compressed data, with a claimed size of 10, have to give an error
  // naming the path.
  const unsigned char junk[] = {1, 2, 3, 4};
  auto damaged = framework::decompress({"/x.js", junk, sizeof junk, 10});
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), "embedded file /x.js is damaged");
}

TEST(EmbeddedAssets, TheScriptHashIsTheBundlesDigest) {
  ASSERT_EQ(assets().global_script_hashes.size(), 1u);
  const std::string hash(assets().global_script_hashes.front());
  EXPECT_EQ(hash.size(), 53u);
  auto page = framework::decompress(*assets().find("/index.html"));
  ASSERT_TRUE(page.ok());
  const auto src = page->find("src=\"/assets/");
  ASSERT_NE(src, std::string::npos);
  // Skips the five characters of src=" so the name starts at its slash. It then runs to the next
  // quote, giving the /assets/ key that find() looks up.
  const auto start = src + 5;
  const std::string script = page->substr(start, page->find('"', start) - start);
  auto bundle = framework::decompress(*assets().find(script));
  ASSERT_TRUE(bundle.ok());
  // The digest is taken over the decompressed bundle, because a browser hashes the script text it
  // receives, not the stored bytes.
  EXPECT_EQ(hash, sha256_source(*bundle));
  EXPECT_NE(page->find("type=\"module\""), std::string::npos);
}

TEST(EmbeddedAssets, TheLightLogoIsTheApplicationIcon) {
  const framework::EmbeddedFile* logo = nullptr;
  std::string scripts;
  for (const auto& f : assets().files) {
    if (f.path.starts_with("/assets/logo-light-") && f.path.ends_with(".svg")) logo = &f;
    // Joins the text of every script, so the check below holds whichever one names the logo.
    if (f.path.ends_with(".js")) scripts += *framework::decompress(f);
  }
  ASSERT_NE(logo, nullptr);
  auto svg = framework::decompress(*logo);
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(*svg, std::string(theme_icon::APP_ICON_SVG.begin(), theme_icon::APP_ICON_SVG.end()));
  // The script names the logo by its key.
  EXPECT_NE(scripts.find(logo->path), std::string::npos);
}

TEST(AssetServer, PagesCarryThePolicyWithTheHashOtherFilesNone) {
  const std::string policy = config::content_security_policy();
  auto page = framework::serve_asset(assets(), policy, "/");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->mime_type, "text/html");
  ASSERT_TRUE(page->content_security_policy);
  auto served = framework::parse_policy(*page->content_security_policy);
  auto configured = framework::parse_policy(policy);
  ASSERT_EQ(served.size(), 6u);
  // Directives are compared by position, so serving has to keep the configured order. Just
  // script-src is checked apart: it has to be 'self' followed by the bundle's hash.
  for (size_t i = 0; i < served.size(); ++i) {
    if (served[i].first == "script-src") {
      EXPECT_EQ(served[i].second,
                (std::vector<std::string>{"'self'", std::string(assets().global_script_hashes.front())}));
    } else {
      EXPECT_EQ(served[i], configured[i]);
    }
  }

  for (const auto& f : assets().files) {
    if (f.path.ends_with(".html")) continue;
    auto file = framework::serve_asset(assets(), policy, f.path);
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->content_security_policy) << f.path;
    if (f.path.ends_with(".js")) {
      EXPECT_EQ(file->mime_type, "text/javascript");
    } else if (f.path.ends_with(".css")) {
      EXPECT_EQ(file->mime_type, "text/css");
    }
  }

  auto missing = framework::serve_asset(assets(), policy, "/../etc/passwd");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "/../etc/passwd not found");
}

TEST(AssetServer, AddressesOfTheEmbeddedAssets) {
  EXPECT_EQ(framework::asset_url("index.html#search"), "pebblecove://localhost/index.html#search");
  EXPECT_TRUE(framework::is_asset_url("pebblecove://localhost/index.html"));
  // These miss in different ways: a host that merely begins with localhost, another host, other
  // schemes, and the right host with no slash after it.
  for (const char* other : {"pebblecove://localhost.evil/index.html", "pebblecove://other/", "https://localhost/",
                            "file:///etc/passwd", "about:blank", "pebblecove://localhost"}) {
    EXPECT_FALSE(framework::is_asset_url(other)) << other;
  }
}

// The extension's case is ignored, and a dot counts only in the last path segment: /dir.v2/file
// has no extension.
TEST(MimeTypes, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/a.js", "text/javascript"},      {"/a.MJS", "text/javascript"}, {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},       {"/a.woff2", "font/woff2"},    {"/index.html", "text/html"},
      {"/noext", "application/octet-stream"}, {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(framework::mime_type_for(c.path), c.type) << c.path;
}

// policy_for_page edits the page in place, swapping each placeholder for a nonce, and returns the
// policy that goes with it. Nonces come before hashes, so two placeholders and one hash give
// script-src four sources, 'self' first.
TEST(Policy, NoncesAndHashesJoinTheirDirectives) {
  std::string page = "<script nonce=\"__PEBBLECOVE_SCRIPT_NONCE__\"></script>"
                     "<script nonce=\"__PEBBLECOVE_SCRIPT_NONCE__\"></script>";
  const std::string_view hashes[] = {"'sha256-AAA='"};
  auto policy = framework::parse_policy(framework::policy_for_page(page, "default-src 'self'", hashes, {}));
  EXPECT_EQ(page.find("__PEBBLECOVE"), std::string::npos);
  ASSERT_EQ(policy.size(), 2u) << "script-src is created; style-src stays absent without nonces or hashes";
  EXPECT_EQ(policy[1].first, "script-src");
  const auto& s = policy[1].second;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], "'self'");
  EXPECT_TRUE(s[1].starts_with("'nonce-") && s[2].starts_with("'nonce-"));
  EXPECT_NE(s[1], s[2]) << "each placeholder gets its own nonce";
  // Cuts the 7 characters of 'nonce- and the closing quote, 8 in all, leaving the bare nonce that
  // has to appear in the page.
  EXPECT_NE(page.find(s[1].substr(7, s[1].size() - 8)), std::string::npos);
  EXPECT_EQ(s[3], "'sha256-AAA='");

  // With no placeholder and no hash the policy text comes back character for character.
  std::string plain = "<p>";
  EXPECT_EQ(framework::policy_for_page(plain, "script-src 'self'; font-src data:", {}, {}),
            "script-src 'self'; font-src data:");
}

}  // namespace
