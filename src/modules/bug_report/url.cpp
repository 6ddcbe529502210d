/*
 * Splits an absolute URL into a lower-case scheme and host, or says why it cannot. The text is
 * narrowed from left to right: scheme, a character check over the whole URL, the authority up to
 * the path, then user info, port and host. Each cut relies on the one before. The port is checked
 * but not returned.
 */
#include "modules/bug_report/url.h"

#include <cctype>

namespace bug_report {
namespace {

// The cast is needed because the character functions are undefined for negative char values.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Printable ASCII without the back slash.
bool is_url_char(char c) { return c > 0x20 && c < 0x7f && c != '\\'; }

// Brackets and colons are let through for IPv6 hosts such as "[::1]".
bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' ||
         c == ':';
}

}  // namespace

common::Result<UrlParts, std::string> parse_absolute_url(std::string_view url) {
  const size_t colon = url.find(':');
  // An empty URL has no colon, so the test for npos also keeps url[0] from being read on empty
  // text.
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return common::err(std::string("relative URL without a base"));
  }
  UrlParts parts;
  for (char c : url.substr(0, colon)) {
    if (!is_scheme_char(c)) return common::err(std::string("relative URL without a base"));
    parts.scheme.push_back(lower(c));
  }
  // Path, query and fragment are checked too, before any early return below.
  for (char c : url) {
    if (!is_url_char(c)) return common::err(std::string("invalid character"));
  }

  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return parts;  // no authority: mailto:, data:
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return common::err(std::string("invalid IPv6 address"));
    // The brackets stay part of the host: "[::1]:8080" gives host "[::1]" and port "8080". This
    // case comes first because the colons inside would mislead the search for a port.
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return common::err(std::string("invalid character"));
      port = after.substr(1);
    }
  } else if (const size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  // Five digits at most keep the sum below from overflowing; 99999 still fails the range test. An
  // empty port, as in "web.example:", is accepted.
  if (port.size() > 5) return common::err(std::string("invalid port number"));
  unsigned long number = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return common::err(std::string("invalid port number"));
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  if (number > 65535) return common::err(std::string("invalid port number"));
  // A file URL may go without a host, as its three slashes show.
  if (host.empty() && parts.scheme != "file") return common::err(std::string("empty host"));
  for (char c : host) {
    if (!is_host_char(c)) return common::err(std::string("invalid domain character"));
    parts.host.push_back(lower(c));
  }
  return parts;
}

}  // namespace bug_report
