#include "framework/plugins/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "support/scoped_env.h"

namespace si = framework::single_instance;
namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  si::Config config(si::Callback cb = {}, si::PostToMain post = {}) {
    si::Config c;
    c.socket = dir_.path() / si::socket_name();
    c.launch = {{"pebblecove", "--flag", "file with space"}, "/some/where"};
    c.on_second_instance = std::move(cb);
    c.post = std::move(post);
    return c;
  }
  test_support::TempDir dir_{"pebblecove-si"};
};

TEST_F(SingleInstanceTest, SocketNameFollowsBundleIdentifier) {
  EXPECT_EQ(si::socket_name(), "com_pebblecove_desktop_si.sock");
}

TEST_F(SingleInstanceTest, SecondLaunchHandsOverThroughMainThreadPost) {
  std::promise<si::Launch> got;
  int posts = 0;
  auto first = si::init(config([&](si::Launch l) { got.set_value(std::move(l)); },
                               [&](std::function<void()> f) {
                                 ++posts;
                                 f();
                               }));
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_EQ(first->role, si::Role::Primary);
  EXPECT_EQ((fs::status(first->listener->path()).permissions() & fs::perms::others_all), fs::perms::none);

  auto second = si::init(config());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->role, si::Role::HandedOver);
  EXPECT_EQ(second->listener, nullptr);

  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto l = fut.get();
  EXPECT_EQ(l.args, (std::vector<std::string>{"pebblecove", "--flag", "file with space"}));
  EXPECT_EQ(l.cwd, "/some/where");
  EXPECT_EQ(posts, 1);
}

TEST_F(SingleInstanceTest, StaleSocketIsReplacedAndDroppedListenerRemovesIt) {
  auto path = dir_.path() / si::socket_name();
  // A socket file whose owner is gone.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  ASSERT_TRUE(fs::exists(path));

  {
    auto first = si::init(config());
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->role, si::Role::Primary);
  }
  EXPECT_FALSE(fs::exists(path));
  auto again = si::init(config());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->role, si::Role::Primary);
}

TEST_F(SingleInstanceTest, ConnectionFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  fs::permissions(dir_.path(), fs::perms::all);
  std::atomic<int> calls{0};
  auto first = si::init(config([&](si::Launch) { ++calls; }));
  ASSERT_TRUE(first.ok());
  fs::permissions(first->listener->path(), fs::perms::all);

  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto r = si::init(config());
    _exit(r.ok() && r->role == si::Role::HandedOver ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(calls.load(), 0);
  // The same listener still serves this user, so the refusal was deliberate.
  ASSERT_TRUE(si::init(config()).ok());
  for (int i = 0; i < 500 && calls.load() == 0; ++i) usleep(10000);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(SingleInstanceTest, MessagesRoundTripAndBadOnesAreRejected) {
  si::Launch l{{"a", "\xc3\xa9", ""}, "/x y"};
  auto back = si::decode_launch(si::encode_launch(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, l.args);
  EXPECT_EQ(back->cwd, l.cwd);
  for (const char* bad : {"", "{", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})",
                          R"({"args":[]})"}) {
    EXPECT_FALSE(si::decode_launch(bad)) << bad;
  }
}

TEST_F(SingleInstanceTest, DefaultPathIsPerUser) {
  test_support::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", dir_.path().string());
  auto p = si::default_socket_path();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, dir_.path() / "com_pebblecove_desktop_si.sock");

  env.unset("XDG_RUNTIME_DIR");
  env.set("TMPDIR", dir_.path().string());
  p = si::default_socket_path();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->parent_path(), dir_.path() / ("com.pebblecove.desktop-" + std::to_string(getuid())));
  struct stat st{};
  ASSERT_EQ(stat(p->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
