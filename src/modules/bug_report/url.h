#pragma once
// A strict reader of absolute URLs, enough to decide where a URL leads:
// scheme and host. It refuses what browsers might read differently
// (back slashes, white space, control characters, non-ASCII), so a host it
// accepts is the host a browser goes to.

#include <string>
#include <string_view>

#include "common/result.h"

namespace bug_report {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty when the URL has no authority
};

// A failure is the reason: "relative URL without a base", "invalid port
// number", "empty host", "invalid character".
common::Result<UrlParts, std::string> parse_absolute_url(std::string_view url);

}  // namespace bug_report
