/*
 * Checks the wording of the delete question for both outcomes, and the asynchronous move of a file
 * to the Trash. The failure callback is delivered while the default GLib main context runs, so the
 * tests have to turn that context themselves until a condition holds or the time is up.
 */
#include "platform/linux/dock_actions.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "support/temp_home.h"

namespace {

namespace pl = platform::linux;

TEST(DockActions, TheDeleteQuestionSaysWhatHappens) {
  struct Case {
    bool trashes;
    pl::DeleteQuestion q;
  } cases[] = {
      {true,
       {"Delete File", "Move \"a%s b.pdf\" to the Trash?",
        "The original file goes to the Trash and the item leaves the dock.", "Cancel", "Delete"}},
      {false,
       {"Delete File", "Remove \"a%s b.pdf\" from the dock?",
        "Its file is a copy the dock keeps; no file of yours goes to the Trash.", "Cancel", "Delete"}},
  };
  for (const auto& c : cases) {
    // The name contains %s, which has to come out unchanged: a message that had passed the name
    // through as a printf format would not match.
    auto q = pl::delete_question("a%s b.pdf", c.trashes);
    EXPECT_EQ(q.title, c.q.title);
    EXPECT_EQ(q.message, c.q.message);
    EXPECT_EQ(q.detail, c.q.detail);
    EXPECT_EQ(q.cancel, c.q.cancel);
    EXPECT_EQ(q.confirm, c.q.confirm);
    EXPECT_EQ(q.message.find("Permanently"), std::string::npos);
  }
}

// Runs the default main context until `done` or ten seconds.
template <class Pred>
bool iterate_until(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  // Asks once more, so a condition met by the last turn before the deadline still counts.
  return done();
}

class Trash : public test_support::TempHome {};

TEST_F(Trash, AFileThatCannotGoToTheTrashReportsTheSystemsMessage) {
  std::optional<std::string> failed;
  pl::trash_file_async((dir() / "gone.pdf").string(), [&](const std::string& why) { failed = why; });
  ASSERT_TRUE(iterate_until([&] { return failed.has_value(); }));
  EXPECT_NE(failed->find("No such file"), std::string::npos) << *failed;

  // A file that goes reports nothing.
  const auto file = dir() / "kept.pdf";
  std::ofstream(file) << "pdf";
  bool called = false;
  pl::trash_file_async(file.string(), [&](const std::string&) { called = true; });
  ASSERT_TRUE(iterate_until([&] { return !std::filesystem::exists(file); }));
  // The file may be gone before the operation has reported back. Fifty more turns, none of which
  // blocks, give a late callback the chance to arrive before the flag is checked.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(called);
}

}  // namespace
