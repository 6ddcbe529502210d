// Opening, revealing, copying, sharing and e-mailing through the
// dispatcher, against a desktop that records what it is asked.

#include <filesystem>

#include "command_fixture.h"
#include "commands/open_share.h"
#include "modules/augment/staging/staging.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// The fake shell writes each request as one line, a verb and its argument, so the tests compare
// both what was asked and in which order.
class OpenShare : public CommandTest {};

TEST_F(OpenShare, OpeningAnswersTheCheckOrTheLauncher) {
  const fs::path file = dir() / "home" / "Quarterly report.pdf";
  write_file(file, "%PDF");
  EXPECT_EQ(text_of("open_file_path", {{"path", file.string()}}), "null");
  EXPECT_EQ(text_of("open_file_path", {{"path", "/usr/bin"}}), "error: Rejected system path: /usr/bin");
  EXPECT_EQ(text_of("open_file_path", {{"path", ""}}),
            "error: Path not accessible: No such file or directory (os error 2)");
  // One slash and 32767 letters make 32768 bytes, the longest text the length check lets through;
  // the file system then refuses it itself. One more letter and the check answers instead.
  const std::string longest = "/" + std::string(32767, 'a');
  EXPECT_EQ(text_of("open_file_path", {{"path", longest}}),
            "error: Path not accessible: File name too long (os error 36)");
  EXPECT_EQ(text_of("open_file_path", {{"path", longest + "a"}}), "error: Path is too long");
  // The length 7 is given so that the NUL and the two characters behind it reach the command.
  EXPECT_EQ(text_of("open_file_path", {{"path", std::string("/tmp\0/x", 7)}}), "error: Path contains NUL");
  // From here the path check passes and the launcher fails, so the answer is the launcher's text.
  // The error is cleared afterwards because the folder and roadmap commands launch too.
  shell->launch_error = "No application is registered as handling this file";
  EXPECT_EQ(text_of("open_file_path", {{"path", file.string()}}),
            "error: No application is registered as handling this file")
      << "a launch that finds no application is answered";
  shell->launch_error.clear();

  const fs::path root = augment::staging::get_staging_root();
  // Without its folder on disk, the command has to create the staging root before it can open it.
  fs::remove_all(root);
  EXPECT_EQ(text_of("open_stash_folder"), "null");
  EXPECT_TRUE(fs::is_directory(root)) << "the staging folder is made again";
  // An argument the command does not know is ignored.
  EXPECT_EQ(text_of("open_roadmap_url", {{"any", true}}), "null");
  // The report appears twice because the failed launch is recorded as well. The refused paths are
  // absent: they never reached the shell. The space is escaped as %20 in the file URI.
  EXPECT_EQ(shell->calls, (Calls{"launch file://" + fs::canonical(file).parent_path().string() + "/Quarterly%20report.pdf",
                                 "launch file://" + fs::canonical(file).parent_path().string() + "/Quarterly%20report.pdf",
                                 "launch file://" + root.string(), "launch https://app.pebblecove.app/roadmap"}));
  EXPECT_TRUE(events.empty());
}

TEST_F(OpenShare, ItemCommandsUseTheStagedCopyThenTheSourceAndNameTheirFailures) {
  const auto both = push("both.txt", "/home/me/both.txt", "/stage/1/both.txt");
  const auto source = push("source.txt", "/home/me/source.txt", std::nullopt);
  const auto neither = push("neither", std::nullopt, std::nullopt);
  // With a file manager and a mail program present, reveal and e-mail take their direct routes;
  // the fallbacks have their own tests below.
  shell->file_manager = true;
  shell->programs["xdg-email"] = "/usr/bin/xdg-email";

  // Each command runs once on an item with both paths and once on an item with a source only: the
  // staged copy wins where there is one, else the source is used. The mail subject is the item's
  // name.
  struct Case {
    std::string id, command, answer;
    Calls calls;
  } cases[] = {
      {both, "copy_stash_item_path", "null", {"clipboard /stage/1/both.txt"}},
      {source, "copy_stash_item_path", "null", {"clipboard /home/me/source.txt"}},
      {both, "reveal_stash_item", "null", {"show-items file:///stage/1/both.txt"}},
      {source, "reveal_stash_item", "null", {"show-items file:///home/me/source.txt"}},
      {both, "share_stash_item", "null", {"chooser /stage/1/both.txt"}},
      {source, "share_stash_item", "null", {"chooser /home/me/source.txt"}},
      {both, "email_stash_item", "null",
       {"spawn /usr/bin/xdg-email --subject both.txt --attach /stage/1/both.txt"}},
      {source, "email_stash_item", "null",
       {"spawn /usr/bin/xdg-email --subject source.txt --attach /home/me/source.txt"}},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the comparison sees the calls of one command only.
    shell->calls.clear();
    EXPECT_EQ(text_of(c.command, {{"id", c.id}}), c.answer) << c.command;
    EXPECT_EQ(shell->calls, c.calls) << c.command;
  }
  shell->calls.clear();
  // Three failures for each of four commands: an item without a path, an unknown id and no id at
  // all. None of the twelve may reach the shell.
  for (const char* command : {"copy_stash_item_path", "reveal_stash_item", "share_stash_item", "email_stash_item"}) {
    EXPECT_EQ(text_of(command, {{"id", neither}}), "error: stash item has no path") << command;
    EXPECT_EQ(text_of(command, {{"id", "absent"}}), "error: no such stash item") << command;
    EXPECT_EQ(text_of(command, json::object()),
              fmt::format("error: invalid args `id` for command `{0}`: command {0} missing required key id", command));
  }
  EXPECT_TRUE(shell->calls.empty());
  EXPECT_TRUE(events.empty()) << "the list is not changed";
}

TEST_F(OpenShare, AnEmptyPathIsCopiedButNotRevealedSharedOrMailed) {
  // An empty staged path is present, unlike nullopt, so the item does not count as having no path.
  // Copying passes the empty text on, while the other three commands refuse it with their own
  // words.
  const auto empty = push("empty", std::nullopt, std::string());
  EXPECT_EQ(text_of("copy_stash_item_path", {{"id", empty}}), "null");
  EXPECT_EQ(shell->clipboard, "");
  EXPECT_EQ(shell->calls, (Calls{"clipboard "}));
  EXPECT_EQ(text_of("reveal_stash_item", {{"id", empty}}), "error: no staged path to reveal");
  EXPECT_EQ(text_of("share_stash_item", {{"id", empty}}), "error: no staged path to share");
  EXPECT_EQ(text_of("email_stash_item", {{"id", empty}}), "error: no staged path to email");
  // The same item could be copied above, so this error comes from the clipboard alone.
  shell->clipboard_accepts = false;
  EXPECT_EQ(text_of("copy_stash_item_path", {{"id", empty}}), "error: clipboard: the text could not be set");
}

TEST_F(OpenShare, RevealFallsBackToTheFolderAndNamesAFailure) {
  platform::fake::FakeDesktopShell& s = *shell;
  EXPECT_TRUE(commands::reveal_in_folder(s, "/stage/1/a b.txt").ok());
  // The parent of a file at the top level is the root folder itself, so the URI keeps its single
  // slash as the path.
  EXPECT_TRUE(commands::reveal_in_folder(s, "/report.pdf").ok());
  EXPECT_EQ(s.calls, (Calls{"launch file:///stage/1", "launch file:///"})) << "no file manager: the folder opens";
  // Either route, opening the folder or asking the file manager, puts the same prefix before its
  // failure.
  s.launch_error = "Failed to execute child process";
  EXPECT_EQ(commands::reveal_in_folder(s, "/stage/1/a").error(), "reveal failed: Failed to execute child process");
  s.file_manager = true;
  s.show_items_error = "The connection is closed";
  EXPECT_EQ(commands::reveal_in_folder(s, "/stage/1/a").error(), "reveal failed: The connection is closed");
  EXPECT_EQ(commands::reveal_in_folder(s, "relative/a").error().rfind("reveal failed: ", 0), 0u);
}

// Share hands the file to the "open with" chooser: the portal's when it
// answers, else GTK's; an error at once is the answer, a later one a notice.
TEST_F(OpenShare, ShareOpensThePortalsChooserElseGtksAndNamesAFailure) {
  const auto item = push("plan.txt", "/home/me/plan.txt", "/stage/1/plan.txt");
  // The second row has the portal fail and still expects a single call: once the portal is there,
  // its error is the answer and GTK's chooser is not tried.
  struct Case {
    bool portal;
    std::string portal_error, chooser_error, answer, call;
  } cases[] = {
      {true, "", "", "null", "portal-open-with /stage/1/plan.txt"},
      {true, "the desktop portal is unavailable", "", "error: the desktop portal is unavailable",
       "portal-open-with /stage/1/plan.txt"},
      {false, "", "", "null", "chooser /stage/1/plan.txt"},
      {false, "", "no application chooser can be shown", "error: no application chooser can be shown",
       "chooser /stage/1/plan.txt"},
  };
  for (const auto& c : cases) {
    shell->calls.clear();
    shell->open_uri_portal = c.portal;
    shell->portal_error = c.portal_error;
    shell->chooser_error = c.chooser_error;
    EXPECT_EQ(text_of("share_stash_item", {{"id", item}}), c.answer) << c.call;
    EXPECT_EQ(shell->calls, Calls{c.call});
  }
  // The two errors above were answers to the command, so they must not show up as notices as well.
  EXPECT_TRUE(payloads("dock-notify").empty());
  ASSERT_TRUE(shell->late);
  // Calls the callback that sharing left with the shell, as when the chosen application fails to
  // start after the command has already answered null. A warning notice is then the only way to
  // report it.
  shell->late("Failed to execute child process \"chat\" (No such file or directory)");
  auto notices = payloads("dock-notify");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["kind"], "warn");
  EXPECT_EQ(notices[0]["title"], "Share failed");
  EXPECT_EQ(notices[0]["message"], "Failed to execute child process \"chat\" (No such file or directory)");
}

TEST_F(OpenShare, EmailSubjectLosesControlCharactersAndGoesAsOneArgument) {
  platform::fake::FakeDesktopShell& s = *shell;
  // Newline, return, tab, DEL and U+0085 (the bytes C2 85) are control characters and are dropped;
  // the space and the é stay.
  const std::string hostile = "Plan\n&attach=/etc/passwd\r\t\x7f\xc2\x85 é.pdf";
  // With neither a portal nor a mail program there is nothing to compose with.
  EXPECT_EQ(commands::compose_email(s, "/stage/1/p.pdf", hostile).error(), "Compose Email sharing service unavailable");
  s.programs["xdg-email"] = "/opt/bin/xdg-email";
  ASSERT_TRUE(commands::compose_email(s, "/stage/1/p.pdf", hostile).ok());
  ASSERT_EQ(s.spawned.size(), 1u);
  // The arguments are separate list entries, so "&attach=" remains plain text inside the subject
  // and cannot add an attachment.
  EXPECT_EQ(s.spawned[0], (std::vector<std::string>{"/opt/bin/xdg-email", "--subject", "Plan&attach=/etc/passwd é.pdf",
                                                    "--attach", "/stage/1/p.pdf"}));
  // The mail program is still registered here, so the call shows which of the two is preferred.
  s.email_portal = true;
  ASSERT_TRUE(commands::compose_email(s, "/stage/1/p.pdf", hostile).ok());
  EXPECT_EQ(s.calls.back(), "portal-email Plan&attach=/etc/passwd é.pdf|/stage/1/p.pdf") << "the portal comes first";
  s.email_portal = false;
  // A mail program that is found but does not start gives the same answer as a missing one; the
  // system's text is not passed on.
  s.spawn_error = "No such file or directory";
  EXPECT_EQ(commands::compose_email(s, "/stage/1/p.pdf", "x").error(), "Compose Email sharing service unavailable");
}

TEST_F(OpenShare, ShowAndHideTheDockWithAndWithoutOne) {
  // Without a dock both commands still answer null and send nothing. Once it is attached, each of
  // them causes one dock event.
  EXPECT_EQ(text_of("show_drop_zone"), "null");
  EXPECT_EQ(text_of("hide_drop_zone"), "null");
  EXPECT_TRUE(events.empty());
  attach_dock();
  EXPECT_EQ(text_of("show_drop_zone"), "null");
  EXPECT_EQ(text_of("hide_drop_zone", {{"x", 1}}), "null");
  EXPECT_EQ(take_event_names(), (std::vector<std::string>{"dock", "dock"}));
}

}  // namespace
}  // namespace command_test
