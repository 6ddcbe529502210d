// The dispatcher: name matching, argument readers and their texts, where a
// command runs, and the answer it gets.

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "dispatch/invoke_handler.h"
#include "framework/app.h"
#include "framework/main_thread.h"

namespace {

using nlohmann::json;

// Lets a test see whether a command body ran and with which arguments. Only `reorder_stash_item`
// and `select_all_stash` raise the count.
struct Recorded {
  std::string text;  // last argument seen by a command
  int runs = 0;
};

class DispatchTest : public ::testing::Test {
 protected:
  // Answers are expected on the thread named here, and it is the one that `call()` pumps.
  void SetUp() override { framework::set_main_thread(); }

  // Dispatches one call; the answer once it has come back on this thread.
  std::optional<framework::Answer> call(const std::string& name, json args, bool* handled = nullptr) {
    std::optional<framework::Answer> answer;
    // The app pointer is null, which suffices for commands that take only JSON arguments; the one
    // row that asks for state has to answer with an error. The responder writes into the local
    // `answer`, which the loop below watches.
    framework::Invocation inv{nullptr, name, std::move(args), "main",
                              framework::Responder([&](framework::Answer a) { answer = std::move(a); })};
    const bool known = dispatch::dispatch(rows, inv);
    if (handled) *handled = known;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // An unknown name skips the loop, as no answer will come for it, and an answer given during
    // `dispatch` skips it too. Otherwise the default GLib context is turned without blocking, with
    // a short sleep when it has nothing to do. After five seconds the caller gets an empty
    // optional, so a lost answer fails the test instead of hanging it.
    while (known && !answer && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer;
  }

  std::string error_of(const std::string& name, json args) {
    auto a = call(name, std::move(args));
    // A missing answer and a success give the same marker text, which matches none of the expected
    // errors.
    if (!a || a->ok()) return "<no error>";
    return a->error();
  }

  Recorded seen;
  // Each row joins a command name, the place where it runs, a callable and one reader per
  // parameter, in parameter order. The key is the name used in the JSON, so `maxBytes` feeds the
  // parameter called `max`. The lambdas that capture `this` write to `seen`, which lives as long
  // as the table.
  std::vector<dispatch::Row> rows{
      dispatch::row("reorder_stash_item", dispatch::Runs::MainThread,
                    [this](std::string id, std::int32_t delta) {
                      ++seen.runs;
                      seen.text = id + ":" + std::to_string(delta);
                    },
                    dispatch::key<std::string>("id"), dispatch::key<std::int32_t>("delta")),
      dispatch::row("select_all_stash", dispatch::Runs::MainThread, [this](bool) { ++seen.runs; },
                    dispatch::key<bool>("selected")),
      dispatch::row("read_stash_text", dispatch::Runs::Async,
                    [](std::string path, std::uint64_t max) -> common::Result<std::string, std::string> {
                      // A `Result` return value is taken apart by the dispatcher: its error
                      // becomes the error of the answer, and its value the answer's value.
                      if (path.empty()) return common::err(std::string("path is empty"));
                      return path.substr(0, max);
                    },
                    dispatch::key<std::string>("path"), dispatch::key<std::uint64_t>("maxBytes")),
      dispatch::row("get_native_preview_data_uri", dispatch::Runs::MainThread,
                    [](std::uint32_t px) { return px; }, dispatch::key<std::uint32_t>("targetPx")),
      dispatch::row("zip_stash_items", dispatch::Runs::MainThread,
                    [](std::vector<std::string> ids) { return ids.size(); }, dispatch::key<std::vector<std::string>>("ids")),
      dispatch::row("get_stash_stats", dispatch::Runs::MainThread, [] { return json{{"count", 0}}; }),
      dispatch::row("clear_notification_history", dispatch::Runs::MainThread, [](std::shared_ptr<Recorded>) {},
                    dispatch::state<Recorded>()),
  };
};

TEST_F(DispatchTest, NamesMatchExactly) {
  for (const char* name : {"Reorder_stash_item", "reorder_stash_item ", "nope", ""}) {
    // Starts as true so that only the return value of `dispatch` can make the check pass.
    bool handled = true;
    call(name, json::object(), &handled);
    EXPECT_FALSE(handled) << '"' << name << '"';
  }
  EXPECT_TRUE(dispatch::command_table().empty() ||
              dispatch::command_table().front().name != "nope");
  // This goes through the program's own command table instead of the fixture's rows. An unknown
  // name is reported by the return value, and the text for the caller is built separately.
  framework::Invocation inv{nullptr, "nope", json::object(), "main", framework::Responder([](framework::Answer) {})};
  EXPECT_FALSE(dispatch::invoke_handler(inv));
  EXPECT_EQ(framework::command_not_found("nope"), "Command nope not found");
}

TEST_F(DispatchTest, ArgumentErrorsNameTheKeyAndTheCommand) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"reorder_stash_item", json::object(),
       "invalid args `id` for command `reorder_stash_item`: command reorder_stash_item missing required key id"},
      {"reorder_stash_item", nullptr,
       "invalid args `id` for command `reorder_stash_item`: command reorder_stash_item missing required key id"},
      {"reorder_stash_item", {{"id", "a"}, {"delta", 1.5}},
       "invalid args `delta` for command `reorder_stash_item`: invalid type: floating point `1.5`, expected i32"},
      {"reorder_stash_item", {{"id", "a"}, {"delta", 3000000000LL}},
       "invalid args `delta` for command `reorder_stash_item`: invalid value: integer `3000000000`, expected i32"},
      {"reorder_stash_item", {{"id", "a"}, {"delta", json::parse("1e2")}},
       "invalid args `delta` for command `reorder_stash_item`: invalid type: floating point `100`, expected i32"},
      {"reorder_stash_item", {{"id", nullptr}, {"delta", 1}},
       "invalid args `id` for command `reorder_stash_item`: invalid type: null, expected a string"},
      {"select_all_stash", {{"selected", "true"}},
       "invalid args `selected` for command `select_all_stash`: invalid type: string \"true\", expected a boolean"},
      {"read_stash_text", {{"path", "/x"}, {"maxBytes", -1}},
       "invalid args `maxBytes` for command `read_stash_text`: invalid value: integer `-1`, expected u64"},
      {"read_stash_text", {{"path", "/x"}, {"maxBytes", "5"}},
       "invalid args `maxBytes` for command `read_stash_text`: invalid type: string \"5\", expected u64"},
      {"get_native_preview_data_uri", {{"targetPx", 4294967296LL}},
       "invalid args `targetPx` for command `get_native_preview_data_uri`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"zip_stash_items", {{"ids", {"a", 2}}},
       "invalid args `ids` for command `zip_stash_items`: invalid type: integer `2`, expected a string"},
      {"zip_stash_items", {{"ids", "a"}},
       "invalid args `ids` for command `zip_stash_items`: invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.error) << c.args.dump();
  EXPECT_EQ(seen.runs, 0) << "no command ran after a bad argument";
}

TEST_F(DispatchTest, GoodArgumentsRunTheCommandAndAnswerItsValue) {
  // The delta is the smallest i32 and must pass the range check unchanged. The unknown key `extra`
  // is ignored.
  auto a = call("reorder_stash_item", {{"id", "x"}, {"delta", -2147483648LL}, {"extra", true}});
  ASSERT_TRUE(a && a->ok());
  // A command that returns nothing answers with JSON null.
  EXPECT_EQ(a->value(), nullptr);
  EXPECT_EQ(seen.text, "x:-2147483648");

  auto yes = call("select_all_stash", {{"selected", true}});
  ASSERT_TRUE(yes && yes->ok());
  EXPECT_EQ(yes->value(), nullptr);

  auto list = call("zip_stash_items", {{"ids", {"a", "b"}}});
  ASSERT_TRUE(list && list->ok());
  EXPECT_EQ(list->value(), 2);

  // With no readers in the row, the shape of the arguments is not looked at, so even null or an
  // array is accepted.
  for (json args : {json(nullptr), json::object(), json{{"any", 1}}, json::array()}) {
    auto stats = call("get_stash_stats", args);
    ASSERT_TRUE(stats && stats->ok());
    EXPECT_EQ(stats->value(), (json{{"count", 0}})) << "a command without arguments ignores them";
  }
}

TEST_F(DispatchTest, AsyncCommandsAnswerOnTheMainThreadWithValueOrError) {
  // A limit of 0 gives an empty string as a success, which must stay distinct from an error or a
  // missing answer.
  auto zero = call("read_stash_text", {{"path", "/abc"}, {"maxBytes", 0}});
  ASSERT_TRUE(zero && zero->ok());
  EXPECT_EQ(zero->value(), "");
  auto two = call("read_stash_text", {{"path", "/abc"}, {"maxBytes", 2}});
  ASSERT_TRUE(two && two->ok());
  EXPECT_EQ(two->value(), "/a");
  auto failed = call("read_stash_text", {{"path", ""}, {"maxBytes", 2}});
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error(), "path is empty");
}

TEST_F(DispatchTest, StateMustBeRegisteredFirst) {
  // The invocation carries no app, so the state reader finds nothing and the command body is not
  // entered.
  EXPECT_EQ(error_of("clear_notification_history", json::object()),
            dispatch::state_not_managed("clear_notification_history"));
  EXPECT_NE(dispatch::state_not_managed("x").find("`state`"), std::string::npos);
}

}  // namespace

// An application ending while a command still runs on the pool waits for it:
// the command reads the app's state after the end was asked for.
TEST(DispatchLifetime, TheAppOutlivesTheCommandsStillRunning) {
  framework::set_main_thread();
  std::atomic<bool> started = false, finished = false;
  const dispatch::Row table[] = {
      dispatch::row("slow_state", dispatch::Runs::Async,
                    [&](std::shared_ptr<int> value) {
                      started = true;
                      std::this_thread::sleep_for(std::chrono::milliseconds(200));
                      finished = true;
                      return *value;
                    },
                    dispatch::state<int>()),
  };
  // Held by pointer so that the test can choose the moment of destruction.
  auto app = std::make_unique<framework::App>(framework::Context{});
  // The state is found by its type: `state<int>()` in the row picks up this value.
  app->manage(std::make_shared<int>(7));
  framework::Invocation inv{app.get(), "slow_state", json::object(), "main", framework::Responder([](framework::Answer) {})};
  ASSERT_TRUE(dispatch::dispatch(table, inv));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The command sleeps 200 ms before setting `finished` and then reads the state. Were the
  // destructor to return without waiting, the flag would still be false in the check below.
  app.reset();
  EXPECT_TRUE(finished);
}
