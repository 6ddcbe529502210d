// Page messages, their answers, the one-shot responder and main-thread posts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>

#include "framework/events.h"
#include "framework/ipc.h"
#include "framework/main_thread.h"

namespace {

using nlohmann::json;

// Runs the main loop until done() holds or max_ms rounds have passed. An idle round sleeps 1 ms
// and a busy one does not, so max_ms bounds the rounds and is just roughly a time. Running out is
// not reported; the caller has to check the result itself.
void pump_until(const std::function<bool()>& done, int max_ms = 5000) {
  for (int i = 0; i < max_ms && !done(); ++i) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(InvokeMessage, ReadsCommandAndArguments) {
  auto m = framework::parse_invoke_message(R"({"cmd": "get_stash_items", "args": {"a": 1}})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->cmd, "get_stash_items");
  EXPECT_EQ(m->args, (json{{"a", 1}}));
  // Missing args read as an empty object, not as null.
  auto no_args = framework::parse_invoke_message(R"({"cmd": "can_undo"})");
  ASSERT_TRUE(no_args.ok());
  EXPECT_EQ(no_args->args, json::object());
  // Valid JSON is not enough: the message has to be an object whose cmd is a string.
  for (const char* bad : {"", "[]", "{\"cmd\": 3}", "{\"args\": {}}", "not json"}) {
    EXPECT_FALSE(framework::parse_invoke_message(bad).ok()) << bad;
  }
}

// Messages nested past the bound are refused as they are read, wherever the
// nesting is: the arguments of any command, an event's payload, the
// message itself.
TEST(InvokeMessage, NestingPastTheBoundIsAnError) {
  // 100,000 levels are far past the bound of 256, so a reader that recursed through them all and
  // checked afterwards could run out of stack.
  const std::string open(100'000, '['), close(100'000, ']');
  const std::string deep = "invalid invoke message: arrays and objects are nested deeper than 256 levels";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"cmd": "get_stash_items", "args": {"a": )" + open + close + "}}", deep},
      {R"({"cmd": "no_such_command", "args": )" + open + close + "}", deep},
      {R"({"cmd": "plugin:event|emit", "args": {"event": "e", "payload": )" + open + close + "}}", deep},
      {open + close, deep},
      {R"({"cmd": "x", "args": )" + open, deep},  // never closed
      {R"({"cmd": "x", "args": )" + std::string(255, '[') + std::string(255, ']') + "}", ""},
  };
  // The last case sits exactly on the bound: the message object is one level and the 255 arrays in
  // args make 256, which is still read. The unclosed case gives the nesting error, not a syntax
  // error, so the bound acts before the end of the text is reached.
  for (const Case& c : cases) {
    // Shows just the start of the text, as most cases are over 100,000 characters long.
    SCOPED_TRACE(c.text.substr(0, 60));
    auto m = framework::parse_invoke_message(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(m.ok()) << m.error();
    } else {
      ASSERT_FALSE(m.ok());
      EXPECT_EQ(m.error(), c.error);
    }
  }
}

TEST(InvokeMessage, AnswersAreValueOrPlainError) {
  using ordered = nlohmann::ordered_json;
  // Answers that are parsed back are compared by content; the ones compared as text also pin key
  // order, spacing and number form.
  EXPECT_EQ(json::parse(framework::reply_text(ordered{{"n", 1}})), json::parse(R"({"ok": true, "value": {"n": 1}})"));
  EXPECT_EQ(json::parse(framework::reply_text(ordered(nullptr))), json::parse(R"({"ok": true, "value": null})"));
  EXPECT_EQ(framework::reply_text(ordered{{"version", "0.3.1"}, {"platform", "linux"}}),
            R"({"ok":true,"value":{"version":"0.3.1","platform":"linux"}})")
      << "keys keep the order the command built";
  EXPECT_EQ(json::parse(framework::reply_text(common::err(std::string("Command nope not found")))),
            json::parse(R"({"error": "Command nope not found"})"));
  // Text that is not UTF-8 still makes a valid answer.
  EXPECT_NO_THROW(json::parse(framework::reply_text(common::err(std::string("bad \xff byte")))));
  // Exponents carry no plus sign and no padding zero: 1e21, not 1e+21, and 1e-7, not 1e-07.
  EXPECT_EQ(framework::reply_text(ordered{{"f", 1e-7}, {"g", 1e21}}), R"({"ok":true,"value":{"f":1e-7,"g":1e21}})");
  // ASCII only, so the page gets a one-byte string: the same value.
  EXPECT_EQ(framework::reply_text(ordered{{"name", "caf\u00e9 \U0001F600"}}),
            R"({"ok":true,"value":{"name":"caf\u00e9 \ud83d\ude00"}})");
  // Bytes that are not UTF-8 in a value are replaced, at any depth.
  EXPECT_EQ(framework::reply_text(ordered{{"list", ordered::array({"x\xffy", ordered::array()})}}),
            R"({"ok":true,"value":{"list":["x\ufffdy",[]]}})");
}

TEST(Responder, AnswersOnceOnTheMainThread) {
  framework::set_main_thread();
  const auto main_id = std::this_thread::get_id();
  std::vector<framework::Answer> got;
  std::thread::id seen_on;
  {
    // The callback fills got without a lock. That holds as long as it runs on the main thread,
    // which seen_on checks.
    framework::Responder r([&](framework::Answer a) {
      seen_on = std::this_thread::get_id();
      got.push_back(std::move(a));
    });
    // The worker answers through its own copy of the responder. r still reports answered(), so
    // copies share one state, and the second respond() has no effect.
    std::thread worker([r] {
      r.respond(nlohmann::ordered_json(1));
      r.respond(nlohmann::ordered_json(2));
    });
    worker.join();
    EXPECT_TRUE(r.answered());
  }
  pump_until([&] { return !got.empty(); });
  pump_until([] { return false; }, 50);  // nothing else arrives
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value(), 1);
  EXPECT_EQ(seen_on, main_id);
}

TEST(Responder, TheTextFormSendsTheReplyTextOnceOnTheMainThread) {
  framework::set_main_thread();
  const auto main_id = std::this_thread::get_id();
  std::vector<std::string> got;
  std::thread::id seen_on;
  {
    auto r = framework::Responder::with_text([&](std::string text) {
      seen_on = std::this_thread::get_id();
      got.push_back(std::move(text));
    });
    std::thread worker([r] {
      r.respond(nlohmann::ordered_json{{"n", 1}});
      r.respond(nlohmann::ordered_json(2));
    });
    worker.join();
  }
  { auto dropped = framework::Responder::with_text([&](std::string text) { got.push_back(std::move(text)); }); }
  // Two answers are due, one per responder. A third from the worker's second respond() would show
  // up in the 50 extra rounds below.
  pump_until([&] { return got.size() == 2; });
  pump_until([] { return false; }, 50);
  // The dropped one, on the main thread, is sent at once; the worker's is queued.
  EXPECT_THAT(got, testing::UnorderedElementsAre(R"({"ok":true,"value":{"n":1}})",
                                                 R"({"error":"the command ended without an answer"})"));
  EXPECT_EQ(seen_on, main_id);
}

TEST(Responder, ADroppedCallIsAnsweredWithAnError) {
  framework::set_main_thread();
  // The responder dies at the end of its block without respond() being called, and that is what
  // sends the error, so the caller is not left waiting.
  std::optional<framework::Answer> got;
  { framework::Responder r([&](framework::Answer a) { got = std::move(a); }); }
  pump_until([&] { return got.has_value(); });
  ASSERT_TRUE(got && !got->ok());
  EXPECT_EQ(got->error(), "the command ended without an answer");
}

TEST(Post, RunsAtOnceOnTheMainThreadAndQueuesFromOthers) {
  framework::set_main_thread();
  int ran = 0;
  framework::post([&] { ++ran; });
  EXPECT_EQ(ran, 1) << "a post on the main thread runs at once";

  std::atomic<bool> on_main{false};
  std::thread worker([&] { framework::post([&] { on_main = framework::is_main_thread(); }); });
  // Joining before the main loop runs works because post() from another thread queues and returns.
  // If it waited for the function to run, this would hang.
  worker.join();
  pump_until([&] { return on_main.load(); });
  EXPECT_TRUE(on_main);
}

TEST(EventHub, PagesHearWhatTheyRegisteredUntilTheyLeave) {
  framework::EventHub hub;
  // Registrations are counted per page and event: two adds need two removals before the page stops
  // listening.
  hub.add_page_listener(1, "stash-changed");
  hub.add_page_listener(1, "stash-changed");
  hub.add_page_listener(2, "dock-notify");
  hub.remove_page_listener(1, "stash-changed");
  EXPECT_TRUE(hub.page_listens(1, "stash-changed")) << "one of two registrations is left";
  hub.remove_page_listener(1, "stash-changed");
  EXPECT_FALSE(hub.page_listens(1, "stash-changed"));
  EXPECT_TRUE(hub.page_listens(2, "dock-notify"));
  hub.forget_page(2);
  EXPECT_FALSE(hub.page_listens(2, "dock-notify"));

  // A page reads the payload while one of its listeners reads it.
  hub.add_page_listener(3, "stash-changed", false);
  EXPECT_TRUE(hub.page_listens(3, "stash-changed"));
  EXPECT_FALSE(hub.page_reads_payload(3, "stash-changed"));
  // The last argument says whether this listener reads the payload. The two kinds are counted
  // apart, so removing the reader leaves the other in place.
  hub.add_page_listener(3, "stash-changed", true);
  EXPECT_TRUE(hub.page_reads_payload(3, "stash-changed"));
  hub.remove_page_listener(3, "stash-changed", true);
  EXPECT_FALSE(hub.page_reads_payload(3, "stash-changed"));
  EXPECT_TRUE(hub.page_listens(3, "stash-changed")) << "the signal's listener is left";
  hub.remove_page_listener(3, "stash-changed", true);
  EXPECT_TRUE(hub.page_listens(3, "stash-changed")) << "a stray removal takes no other listener";
  hub.remove_page_listener(3, "stash-changed", false);
  EXPECT_FALSE(hub.page_listens(3, "stash-changed"));

  int heard = 0;
  auto id = hub.listen("dock-open-search", [&](const json&) { ++heard; });
  // The hub hands out the callbacks and the caller runs them; nullptr becomes a JSON null payload.
  for (auto& cb : hub.callbacks_for("dock-open-search")) cb(nullptr);
  hub.unlisten(id);
  EXPECT_TRUE(hub.callbacks_for("dock-open-search").empty());
  EXPECT_EQ(heard, 1);
}

}  // namespace
