#pragma once
// Calls from a page: the message, its answer channel and the handler that
// the program installs for its own commands.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace framework {

class App;

// Keys keep the order in which the command built its value.
using Answer = common::Result<nlohmann::ordered_json, std::string>;

struct InvokeMessage {
  std::string cmd;
  nlohmann::json args;
};

// The page posts {"cmd": text, "args": value} as JSON text.
common::Result<InvokeMessage, std::string> parse_invoke_message(std::string_view text);

// The answer the page receives: {"ok": true, "value": …} or {"error": "…"},
// as ASCII text (other characters escaped).
std::string reply_text(const Answer& answer);

// A value given as its JSON text, already written (a long list written
// straight from what it lists, without a tree of it): the page's answer
// carries the text as it stands, so it must be the text reply_text would
// write for the value.
nlohmann::ordered_json written_value(const std::string& text);
// The text of a written value; none for any other value.
std::optional<std::string_view> written_text(const nlohmann::ordered_json& value);

// A one-shot answer channel. Copies share one call; the first respond wins,
// later ones are ignored. The answer is handed to `send` on the main thread;
// a call dropped without an answer is answered with an error.
class Responder {
 public:
  using Send = std::function<void(Answer)>;
  using SendText = std::function<void(std::string)>;
  explicit Responder(Send send);
  // The answer as its reply text, made on the thread that answers (a large
  // value is written off the main thread); `send` still runs on the main one.
  static Responder with_text(SendText send);
  void respond(Answer answer) const;
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// One call of a program command, as the command handler receives it.
struct Invocation {
  App* app = nullptr;
  std::string command;
  nlohmann::json args;
  std::string window_label;
  Responder responder;
};

// Answers whether it recognised the command; an unrecognised one is
// rejected by the framework with "Command {} not found".
using InvokeHandler = std::function<bool(Invocation&)>;

std::string command_not_found(std::string_view command);

}  // namespace framework
