/*
 * Answers a request from the embedded files: the path picks a file, decompress yields its body and
 * mime_type_for its type. For an HTML page, policy_for_page then writes nonces into the body and
 * builds the policy that names them, so the two must be sent together.
 */
#include "framework/asset_server.h"

#include <fmt/format.h>

#include <vector>

#include "framework/csp.h"

namespace framework {

common::Result<AssetResponse, std::string> serve_asset(const AssetSet& assets, std::string_view policy,
                                                       std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = assets.find(path);
  if (!file) return common::err(fmt::format("{} not found", path));
  AssetResponse response{std::string(mime_type_for(path)), TRY(decompress(*file)), std::nullopt};
  // The length test comes first because size() - 5 would wrap around for a short path such as "/a"
  // and make substr throw.
  if (path.size() >= 5 && path.substr(path.size() - 5) == ".html") {
    std::vector<std::string_view> scripts(assets.global_script_hashes.begin(), assets.global_script_hashes.end());
    std::vector<std::string_view> styles;
    if (const PageHashes* page = assets.hashes_for(path)) {
      scripts.insert(scripts.end(), page->script_hashes.begin(), page->script_hashes.end());
      styles.assign(page->style_hashes.begin(), page->style_hashes.end());
    }
    response.content_security_policy = policy_for_page(response.body, policy, scripts, styles);
  }
  return response;
}

std::string asset_url(std::string_view page) { return fmt::format("{}/{}", kOrigin, page); }

bool is_asset_url(std::string_view url) {
  const std::string prefix = fmt::format("{}/", kOrigin);
  return url.substr(0, prefix.size()) == prefix;
}

}  // namespace framework
