/*
 * Finds the thumbnailer entries installed on the desktop and runs the ones that fit a file's type
 * until one produces a PNG. The entries are read from disk again on each request, their Exec line
 * is expanded into an argument list, and the program is started without a shell under a time
 * limit. The picture travels through a temporary file with a unique name, which is read into
 * memory and removed before the next program is tried.
 */
#include "modules/shell_preview/thumbnailers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <gio/gio.h>

#include "common/file.h"
#include "common/paths.h"
#include "common/private_dir.h"
#include "common/uuid.h"

extern char** environ;

namespace shell_preview::thumbnailers {

namespace stdfs = std::filesystem;

namespace {

// The user's data folder comes first, so run_for tries the user's thumbnailers before the
// system's.
std::vector<stdfs::path> data_dirs() {
  std::vector<stdfs::path> dirs;
  if (auto data = common::data_home()) dirs.push_back(*data);
  for (stdfs::path& dir : common::system_data_dirs()) dirs.push_back(std::move(dir));
  return dirs;
}

// An entry without TryExec counts as present. An absolute path must be executable; other names are
// searched in PATH.
bool try_exec_present(const std::string& try_exec) {
  if (try_exec.empty()) return true;
  if (try_exec.front() == '/') return ::access(try_exec.c_str(), X_OK) == 0;
  gchar* found = g_find_program_in_path(try_exec.c_str());
  const bool ok = found != nullptr;
  g_free(found);
  return ok;
}

}  // namespace

std::vector<Thumbnailer> installed() {
  std::vector<Thumbnailer> out;
  std::error_code ec;
  for (const stdfs::path& base : data_dirs()) {
    const stdfs::path dir = base / "thumbnailers";
    if (!stdfs::is_directory(dir, ec)) continue;
    std::vector<stdfs::path> files;
    for (const auto& entry : stdfs::directory_iterator(dir, ec))
      if (entry.path().extension() == ".thumbnailer") files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order in which thumbnailers are tried
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const stdfs::path& file : files) {
      GKeyFile* key_file = g_key_file_new();
      // A file that cannot be parsed is skipped, and the rest of the folder is still read.
      if (g_key_file_load_from_file(key_file, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        const char* group = "Thumbnailer Entry";
        gchar* exec = g_key_file_get_string(key_file, group, "Exec", nullptr);
        gchar* try_exec = g_key_file_get_string(key_file, group, "TryExec", nullptr);
        gsize count = 0;
        gchar** types = g_key_file_get_string_list(key_file, group, "MimeType", &count, nullptr);
        // Exec and MimeType are required, TryExec is optional. Missing keys come back as null,
        // which the free calls below accept.
        if (exec != nullptr && types != nullptr && try_exec_present(try_exec ? try_exec : "")) {
          Thumbnailer t{exec, {}};
          for (gsize i = 0; i < count; ++i)
            if (*types[i]) t.mime_types.emplace_back(types[i]);
          out.push_back(std::move(t));
        }
        g_free(exec);
        g_free(try_exec);
        g_strfreev(types);
      }
      g_key_file_free(key_file);
    }
  }
  return out;
}

// Splits Exec into words first and fills in the % codes afterwards, so a path with spaces or
// quotes stays a single argument. The input must be absolute, because g_filename_to_uri fails on a
// relative path and the result is then nothing.
std::optional<std::vector<std::string>> expand(const std::string& exec, const std::string& input,
                                               const std::string& output, uint32_t size) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> words;
  gchar* uri = g_filename_to_uri(input.c_str(), nullptr, nullptr);
  const std::string input_uri = uri ? uri : "";
  g_free(uri);
  for (gint i = 0; i < argc; ++i) {
    const std::string_view word(argv[i]);
    std::string expanded;
    for (size_t k = 0; k < word.size(); ++k) {
      // A lone % at the end of a word is kept as it is, so "50%" stays "50%".
      if (word[k] != '%' || k + 1 == word.size()) {
        expanded += word[k];
        continue;
      }
      // The increment consumes the code letter too: "%%s" becomes the text "%s", not a size.
      // Unknown codes are dropped.
      switch (word[++k]) {
        case 'i': expanded += input; break;
        case 'u': expanded += input_uri; break;
        case 'o': expanded += output; break;
        case 's': expanded += std::to_string(size); break;
        case '%': expanded += '%'; break;
        default: break;
      }
    }
    words.push_back(std::move(expanded));
  }
  g_strfreev(argv);
  if (words.empty() || input_uri.empty()) return std::nullopt;
  return words;
}

namespace {

// Spawns argv (no shell) and waits; a child still running at the deadline
// is killed.
bool run_bounded(const std::vector<std::string>& words, std::chrono::milliseconds timeout) {
  // The pointers borrow from `words`, which must stay unchanged until the spawn; the list must end
  // with a null.
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With the standard streams on /dev/null the child cannot wait for input or write into this
  // program's output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so words[0] must already be a path; run_for sees to that.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which falls through to the deadline check.
    // Only a normal exit with status 0 is a success; death by a signal is not.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // An interrupted wait is simply tried again; another error means there is no child left to
    // wait for.
    if (done < 0 && errno != EINTR) return false;
    // After the kill, the blocking wait collects the child so that it does not remain as a zombie.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    // Polling every 10 ms keeps the loop from using up a processor, at the cost of noticing the
    // exit slightly late.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Returns the bytes of the first PNG produced. The timeout holds for each program run, not for the
// whole call, so with 5 s and two hanging thumbnailers the call takes about 10 s.
std::optional<std::string> run_for(const std::string& path, const std::string& content_type, uint32_t size,
                                   std::chrono::milliseconds timeout) {
  for (const Thumbnailer& t : installed()) {
    bool applies = false;
    for (const std::string& type : t.mime_types)
      applies = applies || g_content_type_is_a(content_type.c_str(), type.c_str());
    if (!applies) continue;
    // Created only once an entry fits the type. Without this folder no thumbnailer could deliver
    // its output, so the search ends instead of moving on.
    auto dir = common::ensure_private_temp_dir(common::temp_dir(), "pebblecove-thumbnails");
    if (!dir) return std::nullopt;
    // The random name keeps calls on different threads from writing to the same file.
    const stdfs::path output = *dir / (common::uuid_v4() + ".png");
    auto words = expand(t.exec, stdfs::absolute(path).string(), output.string(), size);
    if (!words) continue;
    // Exec names a program, so an unqualified one is looked up in PATH.
    if ((*words)[0].find('/') == std::string::npos) {
      gchar* found = g_find_program_in_path((*words)[0].c_str());
      if (found == nullptr) continue;
      (*words)[0] = found;
      g_free(found);
    }
    const bool ok = run_bounded(*words, timeout);
    std::optional<std::string> png;
    if (ok) {
      // A program may exit with 0 and still leave no readable file; png then stays empty and the
      // next entry gets its turn.
      if (auto bytes = common::read_file(output)) png = std::move(*bytes);
    }
    std::error_code ec;
    // Runs after failures too, since a killed program may leave a partial file. A missing file is
    // no error here.
    stdfs::remove(output, ec);
    if (png) return png;
  }
  return std::nullopt;
}

}  // namespace shell_preview::thumbnailers
