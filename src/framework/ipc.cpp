#include "framework/ipc.h"

#include <fmt/format.h>

#include <atomic>

#include "common/json_parse.h"
#include "common/json_text.h"
#include "framework/main_thread.h"

namespace framework {

using nlohmann::json;

common::Result<InvokeMessage, std::string> parse_invoke_message(std::string_view text) {
  auto parsed = common::parse_json(text);
  if (!parsed && parsed.error() == common::json_too_deep_text()) {
    return common::err("invalid invoke message: " + parsed.error());
  }
  if (!parsed || !parsed->is_object()) return common::err(std::string("invalid invoke message"));
  json& msg = *parsed;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return common::err(std::string("invalid invoke message: no command"));
  auto args = msg.find("args");
  return InvokeMessage{cmd->get<std::string>(), args == msg.end() ? json::object() : std::move(*args)};
}

std::string reply_text(const Answer& answer) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  if (answer.ok()) {
    reply["ok"] = true;
    reply["value"] = answer.value();
  } else {
    reply["error"] = answer.error();
  }
  return common::json_text(reply, -1, false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string command_not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

struct Responder::Shared {
  Send send;
  std::atomic<bool> done{false};

  void deliver(Answer answer) {
    if (done.exchange(true)) return;
    post([send = std::move(send), answer = std::move(answer)]() mutable { send(std::move(answer)); });
  }

  ~Shared() {
    if (!done.load()) deliver(common::err(std::string("the command ended without an answer")));
  }
};

Responder::Responder(Send send) : shared_(std::make_shared<Shared>()) { shared_->send = std::move(send); }

void Responder::respond(Answer answer) const { shared_->deliver(std::move(answer)); }

bool Responder::answered() const { return shared_->done.load(); }

}  // namespace framework
