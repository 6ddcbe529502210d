#pragma once
// The updater's transport: HTTPS GET with libcurl. Only https is spoken,
// for the request and for every redirect; peer and host name are verified;
// a connection that cannot be made or stalls times out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace framework::updater {

using Headers = std::vector<std::pair<std::string, std::string>>;

// libcurl's URL parser; its error text on failure.
common::Status<std::string> parse_url(std::string_view url);
// parse_url, and the scheme must be https.
common::Status<std::string> check_https_url(std::string_view url);

namespace http {

struct Request {
  std::string url;
  Headers headers;
  std::optional<std::filesystem::path> ca_file;  // none: the system's trust store
  std::string user_agent;
  long connect_timeout_s = 30;
  long stall_timeout_s = 60;  // aborted when below 1 byte/s for this long
};

// Receives each chunk of a 2xx answer's body with the announced content
// length (none when the server announces none); an error stops the transfer.
using Sink = std::function<common::Status<std::string>(std::span<const char> chunk, std::optional<uint64_t> length)>;

// The error is display text: libcurl's description, the status the server
// answered, or the sink's own error.
common::Status<std::string> get(const Request& request, const Sink& sink);

}  // namespace http
}  // namespace framework::updater
