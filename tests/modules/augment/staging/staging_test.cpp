#include "modules/augment/staging/staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file.h"
#include "common/uuid.h"
#include "modules/augment/fs_util.h"
#include "support/deep_tree.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class Staging : public test_support::TempTree {
 protected:
  fs::path root() const { return augment::staging::get_staging_root(); }
};

TEST_F(Staging, SameFileTwiceGivesTwoPrivateFoldersWithTheSameBytesAndMode) {
  const fs::path src = dir() / "in" / "report.bin";
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
  write_file(src, bytes);
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);

  auto a = augment::staging::stage_path(src);
  auto b = augment::staging::stage_path(src);
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_NE(a->parent_path(), b->parent_path());
  for (const fs::path& staged : {*a, *b}) {
    EXPECT_EQ(staged.filename(), "report.bin");
    EXPECT_EQ(staged.parent_path().parent_path(), root());
    EXPECT_TRUE(common::is_uuid(staged.parent_path().filename().string()));
    EXPECT_EQ(augment::staging::uuid_from_staged_path(staged), staged.parent_path().filename().string());
    EXPECT_EQ(read_file(staged), bytes);
    EXPECT_EQ(mode_of(staged), 0640u);
    EXPECT_EQ(mode_of(staged.parent_path()), 0700u);
  }
  EXPECT_EQ(read_file(src), bytes);
}

TEST_F(Staging, FolderTreeIsCopiedWithLinkedFilesAsRegularFiles) {
  const fs::path src = dir() / "Project";
  write_file(src / "a.txt", "alpha");
  write_file(src / "sub" / "deep" / "b.txt", "beta!");
  write_file(dir() / "outside.txt", "linked content");
  fs::create_symlink(dir() / "outside.txt", src / "sub" / "link.txt");

  auto staged = augment::staging::stage_path(src);
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  EXPECT_EQ(staged->filename(), "Project");
  EXPECT_EQ(read_file(*staged / "a.txt"), "alpha");
  EXPECT_EQ(read_file(*staged / "sub" / "deep" / "b.txt"), "beta!");
  EXPECT_FALSE(fs::is_symlink(*staged / "sub" / "link.txt"));
  EXPECT_EQ(read_file(*staged / "sub" / "link.txt"), "linked content");
  // The source counts its link as nothing; the copy counts the linked bytes.
  EXPECT_EQ(common::directory_size(src), 10u);
  EXPECT_EQ(common::directory_size(*staged), 24u);
}

TEST_F(Staging, FolderDeeperThanAPathCanNameIsCopiedWhole) {
  const test_support::DeepTree deep;
  const fs::path src = dir() / "Deep";
  ASSERT_TRUE(deep.make(src, "leaf"));
  auto staged = augment::staging::stage_path(src);
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  EXPECT_EQ(deep.leaf(*staged), "leaf");
  deep.remove(*staged);
  deep.remove(src);
}

TEST_F(Staging, NamesTheCopyAfterTheLastNamedComponent) {
  write_file(dir() / "x" / "sub" / "f.txt", "f");
  auto trailing = augment::staging::stage_path((dir() / "x" / "sub").string() + "/");
  auto parent = augment::staging::stage_path(dir() / "x" / "sub" / "..");
  ASSERT_TRUE(trailing.ok() && parent.ok());
  EXPECT_EQ(trailing->filename(), "sub");
  EXPECT_EQ(parent->filename(), "unnamed");
  EXPECT_EQ(read_file(*parent / "sub" / "f.txt"), "f");
}

TEST_F(Staging, FailedStagingLeavesNoFolderBehind) {
  fs::create_directories(dir() / "folder");
  fs::create_symlink(dir() / "folder", dir() / "folder-link");
  write_file(dir() / "half" / "a.txt", "a");
  ASSERT_EQ(::mkfifo((dir() / "half" / "pipe").c_str(), 0600), 0);
  const std::string bad_utf8 = (dir() / "caf\xE9.txt").string();
  write_file(bad_utf8, "latin-1 name");

  struct Case {
    fs::path source;
    std::string error_start;
  };
  const Case cases[] = {
      {dir() / "missing.txt", "No such file or directory (os error 2)"},
      {dir() / "folder-link", "the source path is neither a regular file"},
      {dir() / "half", "the source path is neither a regular file"},
      {bad_utf8, "path is not valid UTF-8: " + (dir() / "caf\xEF\xBF\xBD.txt").string()},
  };
  for (const auto& c : cases) {
    auto r = augment::staging::stage_path(c.source);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.error().message.rfind(c.error_start, 0), 0u) << r.error().message;
    EXPECT_TRUE(entries(root()).empty()) << c.source;
  }
}

TEST_F(Staging, TextIsWrittenUnchanged) {
  for (const std::string& text : {std::string(), std::string("Grüße\n\tline two\r\n")}) {
    auto staged = augment::staging::stage_text(text);
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    EXPECT_EQ(staged->filename(), "snippet.txt");
    EXPECT_EQ(read_file(*staged), text);
    EXPECT_EQ(mode_of(staged->parent_path()), 0700u);
  }
}

TEST_F(Staging, NewFileCopyNeverOverwritesOrFollowsALink) {
  write_file(dir() / "src.txt", "new");
  write_file(dir() / "existing.txt", "keep me");
  fs::create_symlink(dir() / "target.txt", dir() / "dangling");
  fs::create_symlink(dir() / "existing.txt", dir() / "to-existing");

  for (const char* dest : {"existing.txt", "dangling", "to-existing"}) {
    auto r = augment::staging::copy_new_file(dir() / "src.txt", dir() / dest);
    ASSERT_FALSE(r.ok()) << dest;
    EXPECT_EQ(r.error().code, EEXIST) << dest;
  }
  EXPECT_EQ(read_file(dir() / "existing.txt"), "keep me");
  EXPECT_FALSE(fs::exists(dir() / "target.txt"));
}

TEST_F(Staging, FolderNameOfAStagedPath) {
  const std::string upper = "0F6B2C4A-1D2E-4F00-8A9B-112233445566";
  EXPECT_EQ(augment::staging::uuid_from_staged_path("/r/" + upper + "/a.txt"), upper);
  EXPECT_EQ(augment::staging::uuid_from_staged_path("/r/not-a-uuid/a.txt"), std::nullopt);
  EXPECT_EQ(augment::staging::uuid_from_staged_path("a.txt"), std::nullopt);
  EXPECT_EQ(augment::staging::uuid_from_staged_path("/"), std::nullopt);
  EXPECT_EQ(augment::staging::uuid_from_staged_path("/r/\xFF" + upper.substr(1) + "/a"), std::nullopt);
}

TEST_F(Staging, OrphanSweepRemovesOnlyUnreferencedUuidFolders) {
  const std::string live = common::uuid_v4(), orphan = common::uuid_v4();
  write_file(root() / live / "a.txt", "a");
  write_file(root() / orphan / "b.txt", "b");
  write_file(root() / common::uuid_v4(), "a file named like a folder");
  write_file(root() / "archive.zip", "zip");
  fs::create_directories(root() / "not-a-uuid");
  fs::create_directories(dir() / "elsewhere");
  const std::string link = common::uuid_v4();
  fs::create_directory_symlink(dir() / "elsewhere", root() / link);

  auto before = entries(root());
  auto swept = augment::staging::sweep_orphans({live});
  ASSERT_TRUE(swept.ok());
  EXPECT_EQ(*swept, 1u);
  before.erase(std::find(before.begin(), before.end(), orphan));
  EXPECT_EQ(entries(root()), before);
  EXPECT_TRUE(fs::exists(dir() / "elsewhere"));

  auto again = augment::staging::sweep_orphans({});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 1u);  // now the live one too
  auto third = augment::staging::sweep_orphans({});
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(*third, 0u);
}

// A folder staged by this process may be about to enter the list, so the
// sweep leaves it; one whose staging failed is fair game.
TEST_F(Staging, OrphanSweepLeavesWhatThisProcessStaged) {
  auto staged = augment::staging::stage_text("fresh");
  ASSERT_TRUE(staged.ok());
  auto swept = augment::staging::sweep_orphans({});
  ASSERT_TRUE(swept.ok());
  EXPECT_EQ(*swept, 0u);
  EXPECT_TRUE(fs::exists(*staged));

  // A conversion's output folder, made before its item enters the list.
  auto output = augment::fs::make_output_dir(root());
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(mode_of(*output), 0700u);
  swept = augment::staging::sweep_orphans({});
  ASSERT_TRUE(swept.ok());
  EXPECT_EQ(*swept, 0u);
  EXPECT_TRUE(fs::exists(*output));
}

TEST_F(Staging, SecondInitKeepsTheFirstRootAndAnUncreatableOneIsLogged) {
  const fs::path first = root();
  augment::staging::init_staging_root(dir() / "other" / "pebblecove");
  EXPECT_EQ(augment::staging::get_staging_root(), first);
  EXPECT_TRUE(fs::is_directory(dir() / "other" / "pebblecove"));

  write_file(dir() / "plain-file", "");
  const fs::path bad = dir() / "plain-file" / "pebblecove";
  ::testing::internal::CaptureStdout();
  augment::staging::init_staging_root(bad);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[WARN] staging: could not create " + bad.string() + "; staged files may be lost\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(augment::staging::get_staging_root(), first);
}

TEST_F(Staging, DefaultRootIsInTheDataFolder) {
  EXPECT_EQ(augment::staging::default_staging_root(), dir() / "data" / "com.pebblecove.desktop" / "pebblecove");
  EXPECT_EQ(augment::staging::legacy_root(), dir() / "tmp" / ("pebblecove-" + std::to_string(::getuid())));
}

TEST_F(Staging, MigrationMovesLegacyEntriesAndDropsCollisions) {
  const fs::path legacy = augment::staging::legacy_root();
  const std::string moved = common::uuid_v4(), taken = common::uuid_v4();
  write_file(legacy / moved / "a.txt", "moved");
  write_file(legacy / taken / "b.txt", "old copy");
  write_file(legacy / "bundle.zip", "zip");
  write_file(root() / taken / "b.txt", "current copy");

  auto n = augment::staging::migrate_from_legacy_root(root());
  ASSERT_TRUE(n.ok()) << n.error().message;
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(read_file(root() / moved / "a.txt"), "moved");
  EXPECT_EQ(read_file(root() / "bundle.zip"), "zip");
  EXPECT_EQ(read_file(root() / taken / "b.txt"), "current copy");
  EXPECT_FALSE(fs::exists(legacy));

  auto none = augment::staging::migrate_from_legacy_root(root());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, 0u);
}

TEST_F(Staging, MigrationOntoTheLegacyRootItselfMovesNothing) {
  const fs::path legacy = augment::staging::legacy_root();
  write_file(legacy / common::uuid_v4() / "a.txt", "a");
  auto n = augment::staging::migrate_from_legacy_root(legacy);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(entries(legacy).size(), 1u);
}

TEST_F(Staging, MigrationRefusesALegacyRootThatIsNotOurOwnFolder) {
  const fs::path legacy = augment::staging::legacy_root();
  const std::string planted = common::uuid_v4();
  write_file(dir() / "planted" / planted / "evil.txt", "x");
  fs::create_directory_symlink(dir() / "planted", legacy);

  auto n = augment::staging::migrate_from_legacy_root(root());
  EXPECT_FALSE(n.ok());
  EXPECT_FALSE(fs::exists(root() / planted));
  EXPECT_TRUE(fs::exists(dir() / "planted" / planted / "evil.txt"));

  fs::remove(legacy);
  fs::rename(dir() / "planted", legacy);
  if (::chown(legacy.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot hand a folder to another user";
  n = augment::staging::migrate_from_legacy_root(root());
  EXPECT_FALSE(n.ok());
  EXPECT_FALSE(fs::exists(root() / planted));
}

}  // namespace
