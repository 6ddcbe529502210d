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

#include "common/file.h"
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

common::Result<common::Fd, IoError> new_socket() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return common::err(IoError::last());
  return common::Fd(fd);
}

// Connects to a listener on `path`: the connected socket, none when nobody
// listens there (no file, or a stale socket), or an error.
common::Result<std::optional<common::Fd>, IoError> connect_to(const sockaddr_un& addr) {
  common::Fd fd = TRY(new_socket());
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    return std::optional<common::Fd>(std::move(fd));
  }
  if (errno == ECONNREFUSED || errno == ENOENT) return std::optional<common::Fd>();
  return common::err(IoError::last());
}

void hand_over(const common::Fd& fd, const Launch& launch) {
  set_timeouts(fd.get());
  if (common::send_all(fd.get(), encode_launch(launch))) {
    shutdown(fd.get(), SHUT_WR);
    char ack;
    while (recv(fd.get(), &ack, 1, 0) < 0 && errno == EINTR) {
    }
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
  const sockaddr_un addr = TRY(address_of(config.socket));
  // Two tries: a copy starting at the same moment may bind between our
  // connect and our bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto peer = TRY(connect_to(addr))) {
      hand_over(*peer, config.launch);
      return Instance{Role::HandedOver, nullptr};
    }
    // Nobody listens: a socket file left behind is stale.
    struct stat st{};
    if (lstat(config.socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(config.socket.c_str());

    common::Fd fd = TRY(new_socket());
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      if (listen(fd.get(), 8) != 0) {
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
  thread_ = std::thread([this] { serve(); });
}

Listener::~Listener() {
  if (wake_write_.valid()) (void)common::write_all(wake_write_.get(), std::string_view("\0", 1));
  if (thread_.joinable()) thread_.join();
  // Remove the socket only while it is still ours (a successor may own it).
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

void Listener::serve() {
  pthread_setname_np(pthread_self(), "pebblecove-si");
  for (;;) {
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    int n = poll(fds, wake_read_.valid() ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (wake_read_.valid() && fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int conn = accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    handle(common::Fd(conn));
  }
}

void Listener::handle(common::Fd conn) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
  set_timeouts(conn.get());
  auto message = common::read_all(conn.get(), kMaxMessage);
  if (!message) return;
  auto launch = decode_launch(*message);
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
