#include "common/json_parse.h"

#include <fmt/format.h>

namespace common {

using nlohmann::json;

std::string json_too_deep_text() {
  return fmt::format("arrays and objects are nested deeper than {} levels", kMaxJsonDepth);
}

json::parser_callback_t depth_bound(bool& too_deep, json::parser_callback_t watch) {
  // Declining a container at the limit keeps the parser from building it;
  // the parse itself keeps its own stack and goes on to the end.
  return [&too_deep, watch = std::move(watch)](int depth, json::parse_event_t event, json& parsed) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<size_t>(depth) >= kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    return watch ? watch(depth, event, parsed) : true;
  };
}

Result<json, std::string> parse_json(std::string_view text) {
  bool too_deep = false;
  json value = json::parse(text, depth_bound(too_deep), false);
  if (too_deep) return err(json_too_deep_text());
  if (value.is_discarded()) return err(std::string("the text is not valid JSON"));
  return value;
}

}  // namespace common
