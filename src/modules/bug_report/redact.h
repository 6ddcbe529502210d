#pragma once
// Redaction of log text before it goes into a bug report: credentials,
// tokens, e-mail addresses, home-folder paths and public IPv4 addresses
// become "[redacted: LABEL]".

#include <span>
#include <string>
#include <string_view>

namespace bug_report {

inline constexpr std::string_view kMarkerPrefix = "[redacted: ";

struct RedactionRule {
  const char* label;
  const char* pattern;  // RE2 syntax
};

// The rules in the order they are applied.
std::span<const RedactionRule> redaction_rules();

// "[redacted: EMAIL]"
std::string marker(std::string_view label);

// Applies every rule in turn to the whole text; each rule sees the text the
// rules before it produced, so markers are never matched again. Patterns are
// compiled on each call. Linear in the length of the text.
std::string redact(std::string_view text);

// Occurrences of the marker prefix, counted left to right without overlap.
uint32_t count_markers(std::string_view text);

// Whether a dotted-quad match is one of the private forms kept in the text.
bool is_private_ipv4(std::string_view match);

}  // namespace bug_report
