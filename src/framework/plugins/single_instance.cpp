#include "framework/plugins/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/file.h"
#include "common/thread.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/private_dir.h"

namespace framework::single_instance {
namespace fs = std::filesystem;
using common::IoError;

namespace {

constexpr size_t kMaxMessage = 1 << 20;
constexpr int kIoTimeoutMs = 2000;
// A connection that has not sent its whole message by then is closed.
constexpr std::chrono::milliseconds kMessageTime{2000};
// Connections read at once; more wait in the listen queue.
constexpr size_t kMaxOpen = 16;

common::Result<sockaddr_un, IoError> address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.empty() || s.size() >= sizeof(addr.sun_path)) {
    return common::err(IoError::other("single instance: socket path too long: " + s));
  }
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

void set_timeouts(int fd) {
  timeval tv{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

common::Result<common::Fd, IoError> new_socket() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return common::err(IoError::last());
  return common::Fd(fd);
}

// Connects to a listener on `path`: the connected socket, none when nobody
// listens there (no file, a stale socket, or something else in its place),
// or an error.
common::Result<std::optional<common::Fd>, IoError> connect_to(const sockaddr_un& addr) {
  common::Fd fd = TRY(new_socket());
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    return std::optional<common::Fd>(std::move(fd));
  }
  if (errno == ECONNREFUSED || errno == ENOENT) return std::optional<common::Fd>();
  return common::err(IoError::last());
}

// Sends the launch and waits for the running copy's acknowledgement: a
// launch it did not take (it refused us, or never answered) is an error.
common::Status<IoError> hand_over(const common::Fd& fd, const Launch& launch, const fs::path& path) {
  auto failed = [&](std::string why) {
    return common::err(IoError::other(fmt::format(
        "single instance: the running copy did not take this launch over ({}): {}", why, path.string())));
  };
  set_timeouts(fd.get());
  if (auto sent = common::send_all(fd.get(), encode_launch(launch)); !sent) return failed(sent.error().message);
  shutdown(fd.get(), SHUT_WR);
  char ack = 0;
  ssize_t n;
  while ((n = recv(fd.get(), &ack, 1, 0)) < 0 && errno == EINTR) {
  }
  if (n == 1 && ack == '\n') return common::Unit{};
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return failed("no answer");
  if (n < 0) return failed(IoError::last().message);
  return failed("refused");
}

// Whether `folder` is this user's own and closed to everyone else, so that
// whatever is in it was put there by this user.
bool private_folder(const fs::path& folder) {
  struct stat st{};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

// Clears the socket's path where nobody listens: a stale socket always, a
// file, folder or link left there only inside a private folder.
void clear_stale(const fs::path& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    unlink(path.c_str());
  } else if (private_folder(path.parent_path())) {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
}

}  // namespace

std::string socket_name() {
  std::string id = common::kBundleIdentifier;
  for (char& c : id) {
    if (c == '.' || c == '-') c = '_';
  }
  return id + "_si.sock";
}

common::Result<fs::path, IoError> default_socket_path() {
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && rt[0] == '/') {
    std::error_code ec;
    if (fs::is_directory(rt, ec)) return fs::path(rt) / socket_name();
  }
  return TRY(common::ensure_private_temp_dir(common::temp_dir(), common::kBundleIdentifier)) / socket_name();
}

Launch current_launch(int argc, char** argv) {
  Launch l;
  for (int i = 0; i < argc; ++i) l.args.emplace_back(argv[i]);
  std::error_code ec;
  l.cwd = fs::current_path(ec).string();
  return l;
}

std::string encode_launch(const Launch& launch) {
  nlohmann::json j = {{"args", launch.args}, {"cwd", launch.cwd}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Launch> decode_launch(std::string_view text) {
  try {
    auto parsed = common::parse_json(text);
    if (!parsed) return std::nullopt;
    const nlohmann::json& j = *parsed;
    Launch l;
    l.args = j.at("args").get<std::vector<std::string>>();
    l.cwd = j.at("cwd").get<std::string>();
    return l;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

common::Result<Instance, IoError> init(Config config) {
  const sockaddr_un addr = TRY(address_of(config.socket));
  // Two tries: a copy starting at the same moment may bind between our
  // connect and our bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto peer = TRY(connect_to(addr))) {
      TRY(hand_over(*peer, config.launch, config.socket));
      return Instance{Role::HandedOver, nullptr};
    }
    // Nobody listens: what is left at the path is stale.
    clear_stale(config.socket);

    common::Fd fd = TRY(new_socket());
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      if (::listen(fd.get(), 8) != 0) {
        auto e = IoError::last();
        unlink(config.socket.c_str());
        return common::err(std::move(e));
      }
      chmod(config.socket.c_str(), 0600);
      return Instance{Role::Primary, std::make_unique<Listener>(std::move(fd), config.socket,
                                                                std::move(config.on_second_instance),
                                                                std::move(config.post))};
    }
    if (errno != EADDRINUSE) return common::err(IoError::last());
  }
  return common::err(IoError::other("single instance: socket in use but not answering: " +
                                    config.socket.string()));
}

Listener::Listener(common::Fd fd, fs::path path, Callback callback, PostToMain post)
    : fd_(std::move(fd)), path_(std::move(path)), callback_(std::move(callback)), post_(std::move(post)) {
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) == 0) {
    wake_read_ = common::Fd(wake[0]);
    wake_write_ = common::Fd(wake[1]);
  }
  thread_ = common::start_thread(kListenerThreadName, [this] { serve(); });
}

Listener::~Listener() {
  if (wake_write_.valid()) (void)common::write_all(wake_write_.get(), std::string_view("\0", 1));
  if (thread_.joinable()) thread_.join();
  // Remove the socket only while it is still ours (a successor may own it).
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

// Connections are read side by side, each for at most kMessageTime: one
// that trickles its message never holds up the others.
void Listener::serve() {
  using Clock = std::chrono::steady_clock;
  struct Open {
    common::Fd fd;
    std::string message;
    Clock::time_point deadline;
  };
  std::vector<Open> open;
  std::vector<pollfd> fds;
  for (;;) {
    const Clock::time_point now = Clock::now();
    std::erase_if(open, [now](const Open& o) { return o.deadline <= now; });
    int timeout = -1;
    for (const Open& o : open) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(o.deadline - now).count();
      timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
    }
    fds.assign({{wake_read_.get(), POLLIN, 0}, {open.size() < kMaxOpen ? fd_.get() : -1, POLLIN, 0}});
    for (const Open& o : open) fds.push_back({o.fd.get(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    // Read what each has sent; a finished message is answered and closed.
    for (size_t i = open.size(); i-- > 0;) {
      if (!fds[i + 2].revents) continue;
      Open& o = open[i];
      bool done = false, drop = false;
      char buf[4096];
      for (;;) {
        const ssize_t n = recv(o.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
          o.message.append(buf, static_cast<size_t>(n));
          if (o.message.size() > kMaxMessage) drop = true;
          if (drop) break;
          continue;
        }
        if (n == 0) done = true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) drop = true;
        break;
      }
      if (done && !drop) finish(o.fd, o.message);
      if (done || drop) open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[1].revents & POLLIN) {
      int conn = accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (conn < 0) continue;
      common::Fd fd(conn);
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) continue;
      open.push_back({std::move(fd), {}, Clock::now() + kMessageTime});
    }
  }
}

void Listener::finish(const common::Fd& conn, std::string_view message) {
  auto launch = decode_launch(message);
  if (!launch) return;
  (void)common::send_all(conn.get(), "\n");
  if (!callback_) return;
  auto run = [cb = callback_, l = std::move(*launch)]() mutable { cb(std::move(l)); };
  if (post_) {
    post_(std::move(run));
  } else {
    run();
  }
}

}  // namespace framework::single_instance
