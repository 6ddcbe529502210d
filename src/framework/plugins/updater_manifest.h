#pragma once
// The update service's answer for one target and architecture:
//   {"version", "notes"?, "pub_date"? (RFC 3339), "url" (https), "signature"}
// and the text form of its publication date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace framework::updater {

// A point in time as the service wrote it, with its UTC offset.
struct Timestamp {
  int year = 0;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t nanos = 0;
  int offset_seconds = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// "2025-03-04T09:05:00Z", "2025-03-04t09:05:00.25+02:00"; digits past
// nanoseconds are dropped.
common::Result<Timestamp, std::string> parse_rfc3339(std::string_view text);

// "2025-03-04 9:05:00.0 +00:00:00": the hour unpadded, the fraction without
// trailing zeros but at least one digit, the offset with its sign and seconds.
std::string date_text(const Timestamp& t);

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

// Unknown keys are ignored; "notes" and "pub_date" may be absent or null.
common::Result<Manifest, std::string> parse_manifest(std::string_view body);

}  // namespace framework::updater
