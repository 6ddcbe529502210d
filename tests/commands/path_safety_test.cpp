// The check of paths from a window: its order, texts and folders.

#include "commands/path_safety.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/uuid.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using commands::validate_user_path;

// The answer as text: the canonical path, or "refused: {text}".
std::string check(const std::string& text, const std::optional<fs::path>& data_dir = std::nullopt) {
  auto r = validate_user_path(text, data_dir);
  return r ? r->string() : "refused: " + r.error();
}

class PathSafety : public test_support::TempTree {};

TEST_F(PathSafety, TextLimitsComeFirst) {
  // The slash counts too, so this is exactly kMaxUserPathBytes long and reaches the file system,
  // which refuses it with its own error.
  const std::string at_limit = "/" + std::string(commands::kMaxUserPathBytes - 1, 'a');
  EXPECT_EQ(check(at_limit), "refused: Path not accessible: File name too long (os error 36)")
      << "32768 bytes are not refused for their length";
  EXPECT_EQ(check(at_limit + "b"), "refused: Path is too long");
  // This text breaks both rules at once, with 5 + 32768 bytes and a NUL, so the answer shows which
  // check runs first.
  EXPECT_EQ(check(std::string("/tmp\0", 5) + at_limit), "refused: Path is too long") << "length before NUL";
  EXPECT_EQ(check(std::string("/tmp\0x", 6)), "refused: Path contains NUL");
  // Empty text has no check of its own; it fails as a path that does not exist.
  EXPECT_EQ(check(""), "refused: Path not accessible: No such file or directory (os error 2)");
}

TEST_F(PathSafety, SystemFoldersAreRefusedAsResolved) {
  // The denial covers what lies below a system folder, so "/usr" passes while "/usr/bin" does not.
  EXPECT_EQ(check("/usr"), "/usr") << "the folder itself has no slash after its name";
  EXPECT_EQ(check("/usr/bin"), "refused: Rejected system path: /usr/bin");
  // The refusal names the resolved path, not the text that was sent: "/usr/.." collapses before
  // the comparison.
  EXPECT_EQ(check("/usr/../etc/passwd"), "refused: Rejected system path: /etc/passwd");
  const fs::path link = dir() / "home" / "hosts";
  fs::create_symlink("/etc/passwd", link);
  EXPECT_EQ(check(link.string()), "refused: Rejected system path: /etc/passwd") << "links are followed first";
  for (const char* denied : {"/proc/self/status", "/dev/null", "/sys/kernel", "/bin/sh"}) {
    // Not every machine has all of these, and a missing one would fail as not accessible instead.
    if (!fs::exists(denied)) continue;
    // Only the start is compared because links decide the rest: /bin/sh often resolves to a shell
    // below /usr/bin.
    EXPECT_EQ(check(denied).rfind("refused: Rejected system path: /", 0), 0u) << denied;
  }
  const fs::path mine = dir() / "home" / "notes.txt";
  write_file(mine, "x");
  EXPECT_EQ(check(mine.string()), fs::canonical(mine).string());
}

TEST_F(PathSafety, AllowedFoldersLiftTheDenialForThemselvesAndWhatIsInsideOnly) {
  // Folders under /dev (denied), for the temporary folder and the data folder.
  const fs::path base = fs::path("/dev/shm") / ("pebblecove-test-" + common::uuid_v4());
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  fs::create_directories(base / "tmp");
  fs::create_directories(base / "com.pebblecove.desktop");
  // This folder and tmp-x begin with the names of allowed folders. A comparison without a folder
  // boundary would let them through.
  fs::create_directories(base / "com.pebblecove.desktop-x");
  fs::create_directories(base / "tmp-x");
  for (const char* f : {"tmp/a", "com.pebblecove.desktop/b", "com.pebblecove.desktop-x/c", "tmp-x/d"}) {
    write_file(base / f, "x");
  }
  test_support::ScopedEnv env;
  // TMPDIR decides what counts as the temporary folder, so base/tmp becomes allowed although it
  // lies under /dev.
  env.set("TMPDIR", (base / "tmp").string());
  const fs::path data = base / "com.pebblecove.desktop";

  EXPECT_EQ(check((base / "tmp/a").string()), (base / "tmp/a").string()) << "TMPDIR in a denied folder";
  EXPECT_EQ(check((base / "tmp").string()), (base / "tmp").string());
  EXPECT_EQ(check((base / "com.pebblecove.desktop/b").string(), data), (base / "com.pebblecove.desktop/b").string());
  EXPECT_EQ(check(data.string(), data), data.string());
  // The same file passed two checks earlier with the data folder given, so the allowance comes
  // from that argument alone.
  EXPECT_EQ(check((base / "com.pebblecove.desktop/b").string()),
            "refused: Rejected system path: " + (base / "com.pebblecove.desktop/b").string())
      << "without a data folder";
  EXPECT_EQ(check((base / "com.pebblecove.desktop-x/c").string(), data),
            "refused: Rejected system path: " + (base / "com.pebblecove.desktop-x/c").string())
      << "a sibling that only shares the text prefix";
  EXPECT_EQ(check((base / "tmp-x/d").string(), data), "refused: Rejected system path: " + (base / "tmp-x/d").string());
  // The folder lies outside the fixture's tree, so it is removed by hand.
  fs::remove_all(base);
}

TEST_F(PathSafety, AllowPrefixIsTheLoweredCanonicalFormOrTheFolderAsGiven) {
  const fs::path folder = dir() / "home" / "Mixed";
  fs::create_directories(folder);
  // The prefix is asked for through the link but has to name the link's target, "Mixed", in lower
  // case.
  fs::create_symlink(folder, dir() / "home" / "Link");
  std::string lowered = fs::canonical(folder).string();
  // The cast is needed because tolower is undefined for negative values, which a signed char has
  // for bytes above 127.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(commands::canonical_allow_prefix(dir() / "home" / "Link"), lowered);
  // A folder that does not exist cannot be resolved, so its text is lowered as it stands.
  EXPECT_EQ(commands::canonical_allow_prefix("/No/Such/Folder"), "/no/such/folder");
}

}  // namespace
