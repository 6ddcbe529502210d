#pragma once
// Single instance: the first copy of the program listens on a per-user Unix
// socket named after the bundle identifier; a later launch connects, hands
// over its arguments and working folder, and is told to exit.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/file.h"
#include "common/result.h"
#include "common/sys_error.h"

namespace framework::single_instance {

inline constexpr const char* kListenerThreadName = "pebblecove-si";

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

using Callback = std::function<void(Launch)>;
// Runs a closure on the main thread (the framework's post).
using PostToMain = std::function<void(std::function<void()>)>;

// "com_pebblecove_desktop_si.sock"
std::string socket_name();

// $XDG_RUNTIME_DIR/<name> when that is an absolute folder, else <name> in a
// 0700 folder of this user's under the temporary folder.
common::Result<std::filesystem::path, common::IoError> default_socket_path();

// This process's launch: argv and the current working folder.
Launch current_launch(int argc, char** argv);

// The running copy's side: accepts hand-overs from processes of the same
// user id and refuses all others; a connection that does not send its whole
// message within 2 s is closed. Stops and removes its socket when dropped.
class Listener {
 public:
  Listener(common::Fd fd, std::filesystem::path path, Callback callback, PostToMain post);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  void serve();
  void finish(const common::Fd& conn, std::string_view message);

  common::Fd fd_;
  common::Fd wake_read_, wake_write_;  // a byte on the pipe stops the thread
  std::filesystem::path path_;
  ino_t inode_ = 0;
  Callback callback_;
  PostToMain post_;
  std::thread thread_;
};

enum class Role { Primary, HandedOver };

struct Instance {
  Role role = Role::Primary;
  std::unique_ptr<Listener> listener;  // set for Role::Primary
};

struct Config {
  std::filesystem::path socket;
  Launch launch;
  Callback on_second_instance;
  PostToMain post;
};

// Hands `launch` to a copy listening on `socket` (Role::HandedOver: the
// caller exits 0), or takes the socket over, replacing a stale one (or, in
// this user's own 0700 folder, a file or folder left at its path). A copy
// that listens but does not take the launch over is an error.
common::Result<Instance, common::IoError> init(Config config);

// The message a launch sends, and its reader (nullopt for anything else).
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view text);

}  // namespace framework::single_instance
