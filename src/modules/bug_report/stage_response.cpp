/*
 * Turns the text of the staging service's answer into a StageResponse in two steps: the parser
 * builds a JSON value while a callback notes repeated keys, then the object reader checks the
 * fields and fills them in. A syntax or depth failure is reported before a repeated key, and that
 * before a wrong field, so one body gives one text.
 */
#include "modules/bug_report/stage_response.h"

#include <set>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_read.h"

namespace bug_report {
namespace {

using nlohmann::json;

// The parser's message without its "[json.exception…] " tag.
std::string reader_text(const std::exception& e) {
  std::string_view what = e.what();
  // "[json.exception.parse_error.101] parse error" becomes "parse error"; a message without a
  // leading "[" or a closing "] " is kept whole.
  if (what.substr(0, 1) == "[") {
    if (const size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

common::Result<StageResponse, std::string> read_stage_response(std::string_view body) {
  // The parser keeps only the last of two equal keys, so the keys of the
  // top-level object are watched as they are read.
  std::set<std::string> top_keys;
  std::optional<std::string> duplicate;
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 means the keys of the outermost object; repeats inside nested values pass. Only the
    // first repeated key is kept for the text.
    if (event == json::parse_event_t::key && depth == 1 && !duplicate) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!top_keys.insert(key).second) duplicate = key;
    }
    return true;
  };
  bool too_deep = false;
  json value;
  try {
    value = json::parse(body.begin(), body.end(), common::depth_bound(too_deep, watch));
  } catch (const json::exception& e) {
    // When the depth bound was hit, its own text below takes the place of the parser's.
    if (!too_deep) return common::err(reader_text(e));
  }
  if (too_deep) return common::err(common::json_too_deep_text());
  if (duplicate) return common::err(fmt::format("duplicate field `{}`", *duplicate));

  namespace jr = common::json_read;
  StageResponse r;
  if (auto failure = jr::object<json>(value, "struct StageResponse",
                                      {{"ok", true, jr::boolean(r.ok)},
                                       {"url", false, jr::nullable_text(r.url)},
                                       {"expiresAt", false, jr::nullable_text(r.expires_at)},
                                       {"error", false, jr::nullable_text(r.error)},
                                       {"message", false, jr::nullable_text(r.message)}})) {
    return common::err(*failure);
  }
  return r;
}

}  // namespace bug_report
