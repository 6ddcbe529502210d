#pragma once
// Content-Security-Policy handling for the pages the asset scheme serves.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// Placeholders a page may carry; each occurrence becomes a fresh nonce.
inline constexpr std::string_view kScriptNonceToken = "__PEBBLECOVE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceToken = "__PEBBLECOVE_STYLE_NONCE__";

// Directives in their written order, each with its sources.
using Policy = std::vector<std::pair<std::string, std::vector<std::string>>>;

Policy parse_policy(std::string_view text);
std::string to_string(const Policy& policy);

// Replaces every nonce placeholder in page with a fresh random number and
// returns the policy to send with it: "script-src" and "style-src" gain
// "'self'" (when missing), the nonces and the recorded hashes.
std::string policy_for_page(std::string& page, std::string_view configured,
                            std::span<const std::string_view> script_hashes,
                            std::span<const std::string_view> style_hashes);

}  // namespace framework
