/*
 * Builds the Content-Security-Policy for one page and changes the page to match it. The configured
 * text is parsed into a Policy, the nonce placeholders in the page are replaced, and the same
 * nonces, together with the recorded hashes, are added to the directives before the policy is
 * written out as text again. Script and style placeholders are handled separately, so a nonce made
 * for one directive is not listed in the other.
 */
#include "framework/csp.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdint>

namespace framework {
namespace {

std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n') ++j;
    // Leading or trailing blanks leave j equal to i, so no empty word is stored; " a  b " gives
    // "a" and "b".
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Takes 64 bits from the kernel's random source. A call interrupted by a signal returns -1, which
// differs from the size wanted, so the loop asks again.
uint64_t random_u64() {
  uint64_t v = 0;
  // getrandom on a small buffer does not return short reads.
  while (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
  }
  return v;
}

// Replaces each token with its own nonce; returns the nonces used.
std::vector<std::string> fill_nonces(std::string& page, std::string_view token) {
  std::vector<std::string> nonces;
  for (size_t pos = page.find(token); pos != std::string::npos; pos = page.find(token, pos)) {
    nonces.push_back(fmt::format("{}", random_u64()));
    page.replace(pos, token.size(), nonces.back());
    // Continues behind the inserted nonce, whose length differs from the token's; pos would
    // otherwise point into text just written.
    pos += nonces.back().size();
  }
  return nonces;
}

// Extends the first directive of that name, or appends a new one. With neither nonces nor hashes
// the policy stays as configured. For example, "script-src https:" with nonce 7 becomes
// "script-src https: 'self' 'nonce-7'".
void add_sources(Policy& policy, std::string_view directive, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(), [&](const auto& d) { return d.first == directive; });
  if (it == policy.end()) {
    policy.emplace_back(std::string(directive), std::vector<std::string>{});
    // emplace_back may have moved the elements, so the iterator is taken afresh.
    it = std::prev(policy.end());
  }
  auto& sources = it->second;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& n : nonces) sources.push_back(fmt::format("'nonce-{}'", n));
  for (const auto& h : hashes) sources.emplace_back(h);
}

}  // namespace

Policy parse_policy(std::string_view text) {
  Policy policy;
  size_t start = 0;
  // start may equal the length, as after a closing ";", which gives one empty piece that is
  // skipped. The last piece sets start to size() + 1, and that ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    auto words = split_ws(text.substr(start, end - start));
    if (!words.empty()) {
      std::string name = words.front();
      words.erase(words.begin());
      policy.emplace_back(std::move(name), std::move(words));
    }
    start = end + 1;
  }
  return policy;
}

std::string to_string(const Policy& policy) {
  std::string out;
  for (const auto& [name, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::string policy_for_page(std::string& page, std::string_view configured,
                            std::span<const std::string_view> script_hashes,
                            std::span<const std::string_view> style_hashes) {
  Policy policy = parse_policy(configured);
  add_sources(policy, "script-src", fill_nonces(page, kScriptNonceToken), script_hashes);
  add_sources(policy, "style-src", fill_nonces(page, kStyleNonceToken), style_hashes);
  return to_string(policy);
}

}  // namespace framework
