/*
 * Runs launches against real Unix sockets, mostly with both copies inside one test process. The
 * first si::init on a path becomes Primary and owns a listener; a later one on the same path sends
 * its arguments and working folder there and reports HandedOver, and the first copy's callback
 * receives them. The listener lives only as long as the result of init, so a test keeps `first` in
 * scope while it launches again. The fixture gives each test a socket path in its own temporary
 * folder.
 */
#include "framework/plugins/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "support/scoped_env.h"

namespace si = framework::single_instance;
namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Each config carries the same launch, so a receiver can compare against fixed values. A copy
  // that is only meant to hand over passes neither callback nor post.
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
                                 // Counting comes before f(), which leads to the promise being
                                 // fulfilled, so the plain int can be read without a lock once the
                                 // future is ready.
                                 ++posts;
                                 f();
                               }));
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_EQ(first->role, si::Role::Primary);
  // Only the bits for other users are looked at; the group bits are left open here.
  EXPECT_EQ((fs::status(first->listener->path()).permissions() & fs::perms::others_all), fs::perms::none);

  auto second = si::init(config());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->role, si::Role::HandedOver);
  EXPECT_EQ(second->listener, nullptr);

  auto fut = got.get_future();
  // The launch arrives on another thread, so the wait is bounded: a lost message fails the test
  // instead of hanging it.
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
  // Closing a bound socket does not unlink its file, so the path stays behind with nobody
  // listening, as after a crash.
  close(fd);
  ASSERT_TRUE(fs::exists(path));

  {
    auto first = si::init(config());
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->role, si::Role::Primary);
  }
  // Leaving the block destroyed the listener, which has to take its socket file with it; the next
  // init then starts on a free path.
  EXPECT_FALSE(fs::exists(path));
  auto again = si::init(config());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->role, si::Role::Primary);
}

TEST_F(SingleInstanceTest, ConnectionFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // The folder and, below, the socket are opened to everyone so that file permissions do not stop
  // the other user first. What is left to refuse the launch is the listener's own check of who
  // connects.
  fs::permissions(dir_.path(), fs::perms::all);
  std::atomic<int> calls{0};
  auto first = si::init(config([&](si::Launch) { ++calls; }));
  ASSERT_TRUE(first.ok());
  fs::permissions(first->listener->path(), fs::perms::all);

  // The refused launch is told so: it was not handed over.
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Exit code 2 keeps a failed switch from passing as a refusal.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto r = si::init(config());
    // Any successful role counts as a failure here, and only an error from init gives 0. _exit
    // ends the child without running destructors for objects it copied from the parent.
    _exit(r.ok() ? 3 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(calls.load(), 0);
  // The same listener still serves this user, so the refusal was deliberate.
  ASSERT_TRUE(si::init(config()).ok());
  // Polls for up to 500 × 10 ms = 5 s, since the callback may run after the launching side has
  // already returned.
  for (int i = 0; i < 500 && calls.load() == 0; ++i) usleep(10000);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(SingleInstanceTest, MessagesRoundTripAndBadOnesAreRejected) {
  // A two-byte UTF-8 character, an empty argument and a space in the folder must all survive the
  // trip unchanged.
  si::Launch l{{"a", "\xc3\xa9", ""}, "/x y"};
  auto back = si::decode_launch(si::encode_launch(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, l.args);
  EXPECT_EQ(back->cwd, l.cwd);
  // 100,000 nested arrays must be refused without recursing until the stack runs out. They are
  // tried alone and under an unknown key beside valid fields, so that skipping unknown keys does
  // not skip the depth check.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (const std::string& bad : {std::string(), std::string("{"), std::string("[]"),
                                 std::string(R"({"args":"x","cwd":"/"})"), std::string(R"({"args":[1],"cwd":"/"})"),
                                 std::string(R"({"args":[]})"), deep,
                                 R"({"args":["a"],"cwd":"/","x":)" + deep + "}"}) {
    EXPECT_FALSE(si::decode_launch(bad)) << bad.substr(0, 40);
  }
}

// A raw connection to `path`, or -1.
int connect_raw(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A client that trickles a byte every half second never finishes its
// message: a second launch meanwhile is still taken over at once, and the
// trickling connection is closed.
TEST_F(SingleInstanceTest, SlowClientDelaysNoOneAndIsClosed) {
  std::promise<si::Launch> got;
  auto first = si::init(config([&](si::Launch l) { got.set_value(std::move(l)); }));
  ASSERT_TRUE(first.ok()) << first.error().message;
  const int slow = connect_raw(first->listener->path());
  ASSERT_GE(slow, 0);
  std::atomic<bool> closed{false};
  std::thread trickle([&] {
    const std::string text = si::encode_launch({{"slow"}, "/"});
    for (size_t i = 0; i < text.size() && !closed; ++i) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // would end the whole test process.
      if (send(slow, &text[i], 1, MSG_NOSIGNAL) != 1) closed = true;
      // The half second is cut into 50 steps of 10 ms, so that the thread notices `closed` soon
      // and the join stays short.
      for (int t = 0; t < 50 && !closed; ++t) usleep(10'000);
    }
  });
  usleep(100'000);  // the slow connection is accepted first

  auto second = si::init(config());
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(second->role, si::Role::HandedOver);
  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(fut.get().cwd, "/some/where");

  // The listener closes it: the peer reads the end (or a reset), not an ack.
  timeval tv{10, 0};
  setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c = 0;
  EXPECT_LE(recv(slow, &c, 1, 0), 0) << "the slow connection was answered or not closed within 10 s";
  closed = true;
  trickle.join();
  // The descriptor is closed only after the join, so the thread cannot send on a number that has
  // been given to something else.
  close(slow);
}

// A copy that listens but does not take the launch over: the launch is
// an error, not a hand-over.
TEST_F(SingleInstanceTest, LaunchNotTakenOverIsAnError) {
  const fs::path path = dir_.path() / si::socket_name();
  struct Case {
    const char* name;
    bool answer_at_once;  // closes without an ack once it has the message, else stays silent
    const char* why;
  } cases[] = {{"closes", true, "refused"}, {"silent", false, "no answer"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves its socket file behind, and bind fails on a path that already
    // exists.
    fs::remove(path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    std::thread peer([&] {
      int conn = accept(fd, nullptr, nullptr);
      if (conn < 0) return;
      char buf[256];
      // Reads until the launching side has ended its message. With nothing left unread, the close
      // below reaches the launch as a plain end of stream.
      while (recv(conn, buf, sizeof buf, 0) > 0) {
      }
      if (!c.answer_at_once) usleep(3'000'000);  // past the launch's wait for an answer
      close(conn);
    });
    auto launch = si::init(config());
    // The thread uses `fd` and `c` by reference, so it is joined before the descriptor is closed
    // and before an assertion can leave the loop body.
    peer.join();
    close(fd);
    ASSERT_FALSE(launch.ok());
    EXPECT_EQ(launch.error().message, std::string("single instance: the running copy did not take this launch "
                                                  "over (") + c.why + "): " + path.string());
  }
}

// Something other than a socket at the path, in this user's own 0700
// folder, is stale and replaced; in a folder others can write to, it stays.
TEST_F(SingleInstanceTest, FileOrFolderAtTheSocketPathIsReplaced) {
  const fs::path path = dir_.path() / si::socket_name();
  // The folder is not empty, so a plain remove would not clear it. The link's target does not
  // exist, so a check that follows links would find nothing there although bind would still fail.
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"file", [&] { std::ofstream(path) << "left over"; }},
      {"folder", [&] { fs::create_directories(path / "inner"); std::ofstream(path / "inner" / "f") << "x"; }},
      {"dangling link", [&] { fs::create_symlink(dir_.path() / "gone", path); }},
  };
  // Owner-only access is what allows the leftovers to be replaced; the last part of the test opens
  // the same folder and expects the opposite.
  fs::permissions(dir_.path(), fs::perms::owner_all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    {
      auto first = si::init(config());
      ASSERT_TRUE(first.ok()) << first.error().message;
      EXPECT_EQ(first->role, si::Role::Primary);
      struct stat st{};
      // lstat looks at the entry itself, so a link that was left in place cannot pass for the
      // socket.
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISSOCK(st.st_mode));
      auto second = si::init(config());
      ASSERT_TRUE(second.ok()) << second.error().message;
      EXPECT_EQ(second->role, si::Role::HandedOver);
    }
    // symlink_status does not follow links either; a plain exists() would report a leftover
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  }

  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  std::ofstream(path) << "someone's";
  auto shared = si::init(config());
  ASSERT_FALSE(shared.ok());
  EXPECT_EQ(shared.error().message, "single instance: socket in use but not answering: " + path.string());
  // The error alone is not enough: the file must also still be there.
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(SingleInstanceTest, DefaultPathIsPerUser) {
  test_support::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", dir_.path().string());
  auto p = si::default_socket_path();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, dir_.path() / "com_pebblecove_desktop_si.sock");

  env.unset("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR the socket moves to a folder under TMPDIR. That place may be shared,
  // so the folder name ends in the user id.
  env.set("TMPDIR", dir_.path().string());
  p = si::default_socket_path();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->parent_path(), dir_.path() / ("com.pebblecove.desktop-" + std::to_string(getuid())));
  struct stat st{};
  // default_socket_path creates the folder as well as naming it, and the mode must be exactly
  // 0700: no access for group or others.
  ASSERT_EQ(stat(p->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
