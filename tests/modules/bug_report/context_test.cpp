// The context of a bug report: locale, operating-system text, the log tail,
// the preferences summary and the preview built from one collection.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <optional>
#include <string>

#include "modules/bug_report/context.h"
#include "modules/bug_report/log_tail.h"
#include "modules/bug_report/system_info.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace {

using nlohmann::ordered_json;
using std::nullopt;
using std::optional;
using std::string;

TEST(ReadLocale, FirstSetVariableShortened) {
  struct Case {
    optional<string> lang, lc_all, lc_messages;
    string locale;
  } cases[] = {
      {"fr_CA.UTF-8", "de_DE", nullopt, "fr-CA"},
      {nullopt, "de_DE", "it_IT", "de-DE"},
      {nullopt, nullopt, "pt_BR.UTF-8", "pt-BR"},
      {nullopt, nullopt, nullopt, "C"},
      {"", "de_DE", nullopt, ""},  // set but empty still wins
      {"\xff\xfe", "es_ES.UTF-8", nullopt, "es-ES"},  // not valid Unicode counts as unset
      {"sr_RS_latin_variant_x.UTF-8", nullopt, nullopt, "sr-RS-latin-vari"},
      {"C.UTF-8", nullopt, nullopt, "C"},
      {"ja_JP_日本語_日本語_日本語", nullopt, nullopt, "ja-JP-日本語-日本語-日本"},  // characters, not bytes
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env;
    const std::pair<const char*, const optional<string>*> vars[] = {
        {"LANG", &c.lang}, {"LC_ALL", &c.lc_all}, {"LC_MESSAGES", &c.lc_messages}};
    for (const auto& [name, value] : vars) {
      if (*value) {
        env.set(name, **value);
      } else {
        env.unset(name);
      }
    }
    EXPECT_EQ(bug_report::read_locale(), c.locale) << c.lang.value_or("<unset>");
  }
}

TEST(OsVersion, ProductAndKernelJoined) {
  struct Case {
    string os, kernel, text;
  } cases[] = {
      {"15.5", "24.5.0", "15.5 (kernel 24.5.0)"},
      {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"},
      {"Fedora Linux 40", "", "Fedora Linux 40"},
      {"", "6.8.0", "6.8.0"},
      {"", "", "unknown"},
      {string(130, 'x'), "", string(128, 'x')},
      {string(120, 'x'), "6.1", string(120, 'x') + " (kernel"},
      {string(127, 'x') + "éé", "", string(127, 'x') + "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(bug_report::os_version_text(c.os, c.kernel), c.text) << c.os;
}

TEST(OsVersion, PrettyNameOfOsRelease) {
  struct Case {
    string file, name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=Gentoo\n", "Gentoo"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
      {"# PRETTY_NAME=\"commented\"\nNAME=x\n", ""},
      {"ID=alpine", ""},
      {"PRETTY_NAME=\"Bad \xff byte\"", "Bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(bug_report::pretty_name(c.file), c.name) << c.file;
}

TEST(OsVersion, ThisMachineNamesItsKernel) {
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  const string text = bug_report::read_os_version();
  EXPECT_NE(text.find(string("(kernel ") + names.release + ")"), string::npos) << text;
  EXPECT_LE(text.size(), 4u * 128);
}

class LogTail : public test_support::TempTree {};

TEST_F(LogTail, DropsTheFirstLineOfWhatItReads) {
  const string long_log = string(3000, 'a') + "\n" + string(10000, 'b') + "\nline two\n" + string(6989, 'c');
  ASSERT_EQ(long_log.size(), 20000u);
  struct Case {
    string name, bytes, tail;
  } cases[] = {
      {"three.log", "first line of the log file, thirty-five\nsecond line\nthird line and the end of it, longer\n",
       "second line\nthird line and the end of it, longer\n"},
      {"no-newline.log", "only one line without an end", "only one line without an end"},
      {"one-line.log", "a single line\n", ""},
      {"empty.log", "", ""},
      // 20000 bytes: the last 16384 start inside the run of b
      {"long.log", long_log, "line two\n" + string(6989, 'c')},
      {"latin1.log", "x\ncaf\xe9 ok\n", "caf\xef\xbf\xbd ok\n"},
  };
  for (const auto& c : cases) {
    write_file(dir() / c.name, c.bytes);
    auto tail = bug_report::read_file_tail(dir() / c.name, bug_report::kLogTailBytes);
    ASSERT_TRUE(tail.ok()) << c.name;
    EXPECT_EQ(*tail, c.tail) << c.name;
  }
}

TEST_F(LogTail, FailuresAreTheSystemsText) {
  auto missing = bug_report::read_file_tail(dir() / "none.log", 16384);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  auto folder = bug_report::read_file_tail(dir(), 16384);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");
}

TEST(PrefsSummary, SixKeysAndNothingElse) {
  auto prefs = preferences::Preferences::defaults();
  prefs.general.theme = preferences::ThemeMode::Dark;
  prefs.general.reduced_motion = true;
  prefs.general.stash_ttl_hours = 0;
  prefs.drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  const ordered_json summary = bug_report::to_json(bug_report::summarize_prefs(prefs, 3));
  EXPECT_EQ(summary.dump(),
            R"({"theme":"dark","reducedMotion":true,"stashSlotLimit":20,"stashTtlHours":0,)"
            R"("hideBehavior":"peek","stashItemCount":3})");

  const auto defaults = bug_report::to_json(bug_report::summarize_prefs(preferences::Preferences::defaults(), 0));
  EXPECT_EQ(defaults["theme"], "system");
  EXPECT_EQ(defaults["hideBehavior"], "autoHide");

  // Absent fields leave their keys out.
  bug_report::PrefsContext partial;
  partial.stash_slot_limit = 5;
  EXPECT_EQ(bug_report::to_json(bug_report::PrefsContext{}).dump(), "{}");
  EXPECT_EQ(bug_report::to_json(partial).dump(), R"({"stashSlotLimit":5})");
}

class Collect : public test_support::TempTree {};

TEST_F(Collect, PreviewCarriesTheRedactedTailAndItsMarkerCount) {
  const auto logs = dir() / "state" / "logs";
  write_file(logs / "pebblecove.log",
             "[2025-03-01][08:00:00][x][INFO] cut-off first line\n"
             "[2025-03-01][08:00:01][stash][INFO] added /home/jane/Pictures/cat.png\n"
             "[2025-03-01][08:00:02][sync][WARN] mail to jane@example.com bounced; earlier [redacted: EMAIL]\n");
  bug_report::CollectInputs in;
  in.app_version = "0.3.1";
  in.prefs = bug_report::summarize_prefs(preferences::Preferences::defaults(), 2);
  in.screen_count = 2;
  in.log_dir = logs;
  const ordered_json preview = bug_report::preview_json(bug_report::collect_context(in));

  std::vector<string> keys;
  for (auto it = preview.begin(); it != preview.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<string>{"mandatory", "systemInfo", "prefs", "logs", "logRedactionCount"}));
  EXPECT_EQ(preview["mandatory"]["appVersion"], "0.3.1");
  EXPECT_EQ(preview["mandatory"]["osPlatform"], "linux");
  EXPECT_FALSE(preview["mandatory"]["osVersion"].get<string>().empty());
  EXPECT_EQ(preview["systemInfo"]["cpuArch"], string(bug_report::cpu_arch()));
  EXPECT_GT(preview["systemInfo"]["ramMb"].get<uint64_t>(), 0u);
  EXPECT_EQ(preview["systemInfo"]["screenCount"], 2);
  EXPECT_EQ(preview["prefs"]["stashItemCount"], 2);
  EXPECT_EQ(preview["logs"],
            "[2025-03-01][08:00:01][stash][INFO] added [redacted: USER_PATH_LINUX]\n"
            "[2025-03-01][08:00:02][sync][WARN] mail to [redacted: EMAIL] bounced; earlier [redacted: EMAIL]\n");
  EXPECT_EQ(preview["logRedactionCount"], 3);
}

TEST_F(Collect, NoLogFolderOrFileMeansAnEmptyTail) {
  for (optional<std::filesystem::path> folder : {optional<std::filesystem::path>{}, optional(dir() / "nothing")}) {
    bug_report::CollectInputs in;
    in.log_dir = folder;
    const ordered_json preview = bug_report::preview_json(bug_report::collect_context(in));
    EXPECT_EQ(preview["logs"], "");
    EXPECT_EQ(preview["logRedactionCount"], 0);
    EXPECT_EQ(preview["systemInfo"]["screenCount"], 1);
  }
}

}  // namespace
