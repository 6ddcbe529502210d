/*
 * Turns a page's message into a command with arguments, and carries the answer back. Copies of a
 * Responder share one Shared, whose done flag lets a single answer through; post then takes it to
 * the main thread, as a value or as finished reply text. written_value and written_text are a
 * pair: a binary value with its own subtype carries ready JSON through the Answer type, and
 * reply_text inserts it without parsing.
 */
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
  // Too deep nesting keeps its own explanation; other parse failures get the general text.
  if (!parsed && parsed.error() == common::json_too_deep_text()) {
    return common::err("invalid invoke message: " + parsed.error());
  }
  if (!parsed || !parsed->is_object()) return common::err(std::string("invalid invoke message"));
  json& msg = *parsed;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return common::err(std::string("invalid invoke message: no command"));
  auto args = msg.find("args");
  // A message without "args" gets an empty object, so commands can look up keys; an "args" of
  // another kind is passed on as it came.
  return InvokeMessage{cmd->get<std::string>(), args == msg.end() ? json::object() : std::move(*args)};
}

namespace {

// The binary subtype that marks a written value.
constexpr std::uint64_t kWrittenText = 0x6a;

}  // namespace

nlohmann::ordered_json written_value(const std::string& text) {
  return nlohmann::ordered_json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kWrittenText);
}

std::optional<std::string_view> written_text(const nlohmann::ordered_json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  // Binary values with no subtype, or with a different one, are not ready JSON and have to go
  // through the serializer.
  if (!bytes.has_subtype() || bytes.subtype() != kWrittenText) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string reply_text(const Answer& answer) {
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  if (!answer.ok()) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["error"] = answer.error();
    return common::json_text(reply, -1, true, kReplace);
  }
  // Written around the value, not from a copy of it in a reply object.
  std::string out = R"({"ok":true,"value":)";
  // A written "[1,2]" gives {"ok":true,"value":[1,2]}; the one extra byte reserved is for the
  // closing brace.
  if (auto text = written_text(answer.value())) {
    out.reserve(out.size() + text->size() + 1);
    out += *text;
  } else {
    common::append_json_line(out, answer.value(), true, kReplace);
  }
  out += '}';
  return out;
}

std::string command_not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

// The state behind all copies of a Responder. Either send or send_text is set, and send_text
// decides which path deliver takes.
struct Responder::Shared {
  Send send;
  SendText send_text;
  std::atomic<bool> done{false};

  void deliver(Answer answer) {
    // exchange sets the flag and reads its old value in one atomic step, so of two threads
    // answering at once only one goes on.
    if (done.exchange(true)) return;
    if (send_text) {
      // The text is written, and the value freed, on the answering thread.
      auto text = std::make_shared<std::string>(reply_text(answer));
      // std::function needs a copyable callable, so the text sits behind a shared_ptr; copying the
      // task does not copy the text, and it can still be moved out when the task runs.
      post([send = std::move(send_text), text = std::move(text)] { send(std::move(*text)); });
      return;
    }
    post([send = std::move(send), answer = std::move(answer)]() mutable { send(std::move(answer)); });
  }

  // Runs when the last copy goes away. deliver moves the callback into the posted task, which
  // therefore keeps no reference to this object and may run after it is gone.
  ~Shared() {
    if (!done.load()) deliver(common::err(std::string("the command ended without an answer")));
  }
};

Responder::Responder(Send send) : shared_(std::make_shared<Shared>()) { shared_->send = std::move(send); }

Responder Responder::with_text(SendText send) {
  // Starts with an empty send, which is not called because deliver tests send_text first.
  Responder r(Send{});
  r.shared_->send_text = std::move(send);
  return r;
}

void Responder::respond(Answer answer) const { shared_->deliver(std::move(answer)); }

bool Responder::answered() const { return shared_->done.load(); }

}  // namespace framework
