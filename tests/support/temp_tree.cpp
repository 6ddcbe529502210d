/*
 * Gives each test a fresh folder tree with environment variables pointing into it, while one
 * staging root serves the whole process. staging_root() creates that root on its first call,
 * normally from the global environment before the first test, and SetUp() empties it each time.
 * TearDown() restores the variables and then deletes the tree.
 */
#include "support/temp_tree.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <algorithm>

#include "modules/augment/staging/staging.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

fs::path make_temp_dir(const char* pattern) {
  std::string tmpl = (fs::temp_directory_path() / pattern).string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and tmpl then holds the
  // real path.
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// Sets the staging root once for the whole program and removes it at the end.
// A child process that tests the start-up sets PEBBLECOVE_TEST_STARTUP and
// chooses its root itself.
class StagingRootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Called now, before any test moves TMPDIR, so that the root does not land in a tree that one
    // test's TearDown() deletes.
    if (!std::getenv("PEBBLECOVE_TEST_STARTUP")) (void)staging_root();
  }
  void TearDown() override {
    if (std::getenv("PEBBLECOVE_TEST_STARTUP")) return;
    std::error_code ec;
    // The root is the "pebblecove" folder inside the one mkdtemp made; removing the parent takes
    // both.
    fs::remove_all(staging_root().parent_path(), ec);
  }
};

// The initialiser registers the environment before main() runs. googletest owns the object and
// deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new StagingRootEnvironment);

}  // namespace

const fs::path& staging_root() {
  // A static local is initialised once, so init_staging_root() is called a single time however
  // often tests ask for the root.
  static const fs::path root = [] {
    fs::path r = make_temp_dir("pebblecove-tests-XXXXXX") / "pebblecove";
    augment::staging::init_staging_root(r);
    return r;
  }();
  return root;
}

void TempTree::SetUp() {
  dir_ = make_temp_dir("pebblecove-test-XXXXXX");
  const std::pair<const char*, const char*> vars[] = {
      {"HOME", "home"},          {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},
      {"XDG_CONFIG_HOME", "config"}, {"TMPDIR", "tmp"},
  };
  for (const auto& [name, sub] : vars) {
    const char* old = std::getenv(name);
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    fs::create_directories(dir_ / sub);
    ::setenv(name, (dir_ / sub).c_str(), 1);
  }
  const fs::path& root = staging_root();
  fs::create_directories(root);
  // Only the contents go; the root path is fixed for the process and must exist for the next test.
  for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
}

void TempTree::TearDown() {
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void TempTree::write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << p;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string TempTree::read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TempTree::entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and yields no entries, so the result is empty rather than an
  // exception.
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
