#include "common/json_parse.h"

#include <fmt/format.h>

namespace common {

Result<nlohmann::json, std::string> parse_json(std::string_view text) {
  using json = nlohmann::json;
  bool too_deep = false;
  // Declining a container at the limit keeps the parser from building it;
  // the parse itself keeps its own stack and goes on to the end.
  json::parser_callback_t bound = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<size_t>(depth) >= kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json value = json::parse(text, bound, false);
  if (too_deep) return err(fmt::format("arrays and objects are nested deeper than {} levels", kMaxJsonDepth));
  if (value.is_discarded()) return err(std::string("the text is not valid JSON"));
  return value;
}

}  // namespace common
