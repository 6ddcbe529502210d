#pragma once
// The canonical text of a JSON value, the form a report is signed in: no
// white space, object members sorted by the bytes of their keys, strings
// escaped as JSON requires and nothing more ("/" and non-ASCII stay raw).

#include <string>

#include <nlohmann/json.hpp>

namespace bug_report {

std::string stable_stringify_value(const nlohmann::ordered_json& value);
std::string stable_stringify_value(const nlohmann::json& value);

}  // namespace bug_report
