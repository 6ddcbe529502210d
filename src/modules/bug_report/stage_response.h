#pragma once
// The staging service's answer: {"ok", "url", "expiresAt", "error", "message"}.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace bug_report {

struct StageResponse {
  bool ok = false;
  std::optional<std::string> url;
  std::optional<std::string> expires_at;
  std::optional<std::string> error;
  std::optional<std::string> message;
};

// "ok" is a required boolean; the others are optional texts (null counts as
// absent); other keys are ignored; a key given twice is refused. A failure
// is the JSON reader's text.
common::Result<StageResponse, std::string> read_stage_response(std::string_view body);

}  // namespace bug_report
