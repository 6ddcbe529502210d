#include "framework/plugins/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "common/private_dir.h"

namespace framework::single_instance {
namespace fs = std::filesystem;
using common::IoError;

namespace {

constexpr size_t kMaxMessage = 1 << 20;
constexpr int kIoTimeoutMs = 2000;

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

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until end of stream; false on error, timeout or an oversized message.
bool read_all(int fd, std::string& out, size_t limit) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return false;
  }
}

// Connects to a listener on `path`: the connected socket, -1 when nobody
// listens there (no file, or a stale socket), or an error.
common::Result<int, IoError> connect_to(const sockaddr_un& addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return common::err(IoError::last());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
  int e = errno;
  close(fd);
  if (e == ECONNREFUSED || e == ENOENT) return -1;
  return common::err(IoError::from_errno(e));
}

void hand_over(int fd, const Launch& launch) {
  set_timeouts(fd);
  if (write_all(fd, encode_launch(launch))) {
    shutdown(fd, SHUT_WR);
    char ack;
    while (recv(fd, &ack, 1, 0) < 0 && errno == EINTR) {
    }
  }
  close(fd);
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
  auto dir = common::ensure_private_temp_dir(common::temp_dir(), common::kBundleIdentifier);
  if (!dir) return common::err(std::move(dir).error());
  return *dir / socket_name();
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
    auto j = nlohmann::json::parse(text);
    Launch l;
    l.args = j.at("args").get<std::vector<std::string>>();
    l.cwd = j.at("cwd").get<std::string>();
    return l;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

common::Result<Instance, IoError> init(Config config) {
  auto addr = address_of(config.socket);
  if (!addr) return common::err(std::move(addr).error());
  // Two tries: a copy starting at the same moment may bind between our
  // connect and our bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto peer = connect_to(*addr);
    if (!peer) return common::err(std::move(peer).error());
    if (*peer >= 0) {
      hand_over(*peer, config.launch);
      return Instance{Role::HandedOver, nullptr};
    }
    // Nobody listens: a socket file left behind is stale.
    struct stat st{};
    if (lstat(config.socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(config.socket.c_str());

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return common::err(IoError::last());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (listen(fd, 8) != 0) {
        auto e = IoError::last();
        close(fd);
        unlink(config.socket.c_str());
        return common::err(std::move(e));
      }
      chmod(config.socket.c_str(), 0600);
      return Instance{Role::Primary, std::make_unique<Listener>(fd, config.socket,
                                                                std::move(config.on_second_instance),
                                                                std::move(config.post))};
    }
    int e = errno;
    close(fd);
    if (e != EADDRINUSE) return common::err(IoError::from_errno(e));
  }
  return common::err(IoError::other("single instance: socket in use but not answering: " +
                                    config.socket.string()));
}

Listener::Listener(int fd, fs::path path, Callback callback, PostToMain post)
    : fd_(fd), path_(std::move(path)), callback_(std::move(callback)), post_(std::move(post)) {
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

Listener::~Listener() {
  if (wake_[1] >= 0) {
    char c = 0;
    while (write(wake_[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
  if (thread_.joinable()) thread_.join();
  close(fd_);
  // Remove the socket only while it is still ours (a successor may own it).
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
  for (int p : wake_) {
    if (p >= 0) close(p);
  }
}

void Listener::serve() {
  pthread_setname_np(pthread_self(), "pebblecove-si");
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (wake_[0] >= 0 && fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    handle(conn);
    close(conn);
  }
}

void Listener::handle(int conn) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
  set_timeouts(conn);
  std::string message;
  if (!read_all(conn, message, kMaxMessage)) return;
  auto launch = decode_launch(message);
  if (!launch) return;
  write_all(conn, "\n");
  if (!callback_) return;
  auto run = [cb = callback_, l = std::move(*launch)]() mutable { cb(std::move(l)); };
  if (post_) {
    post_(std::move(run));
  } else {
    run();
  }
}

}  // namespace framework::single_instance
