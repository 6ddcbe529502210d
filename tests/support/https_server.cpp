/*
 * Runs an HTTPS server as a child process and exchanges everything with it through files in one
 * folder: certificate, key and routes go in, the port and the request log are read back. The
 * constructor makes the certificate and writes the routes before it starts Python, then polls for
 * the port. A failure on the way leaves the port at 0, which is how a caller learns that the
 * server is not running.
 */
#include "support/https_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/file.h"

#ifndef PEBBLECOVE_TEST_SUPPORT_DIR
#error "PEBBLECOVE_TEST_SUPPORT_DIR names tests/support"
#endif

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Returns the child's pid, or -1 when the fork fails. A program that cannot be executed shows up
// later as exit status 127; _exit keeps the child from running the parent's exit handlers or
// flushing its copied buffers.
pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the arguments by this null.
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  pid_t pid = spawn(argv, true);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

HttpsServer::HttpsServer(fs::path dir) : dir_(std::move(dir)), ca_(dir_ / "cert.pem") {
  fs::create_directories(dir_);
  int made = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", (dir_ / "key.pem").string(), "-out", ca_.string(), "-days", "2",
                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-batch"});
  if (made != 0) return;
  write_routes();
  pid_ = spawn({"python3", std::string(PEBBLECOVE_TEST_SUPPORT_DIR) + "/https_server.py", dir_.string()}, false);
  // Waits up to 1000 x 10 ms = 10 s. The file is opened afresh on each try because it may not
  // exist yet, and a failed read leaves `port_` at 0.
  for (int i = 0; i < 1000 && pid_ > 0; ++i) {
    std::ifstream in(dir_ / "port");
    if (in >> port_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HttpsServer::~HttpsServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie is left and the server has ended before the destructor
    // returns.
    waitpid(pid_, nullptr, 0);
  }
}

std::string HttpsServer::origin() const { return fmt::format("https://127.0.0.1:{}", port_); }

void HttpsServer::serve(const std::string& path, const Route& route) {
  routes_[path] = route;
  write_routes();
}

void HttpsServer::clear_routes() {
  routes_.clear();
  write_routes();
}

// Writes the full table each time, so a route dropped from `routes_` also disappears from the
// file.
void HttpsServer::write_routes() const {
  nlohmann::json all = nlohmann::json::object();
  for (const auto& [path, r] : routes_) {
    nlohmann::json j{{"status", r.status}, {"mode", r.mode}, {"location", r.location}};
    if (r.file.empty()) {
      j["body"] = r.body;
    } else {
      j["file"] = r.file.string();
    }
    all[path] = j;
  }
  // Replaced whole, so the server never reads half a file.
  if (auto written = common::write_atomically(dir_ / "routes.json", all.dump()); !written) {
    ADD_FAILURE() << "cannot write the server's routes: " << written.error().message;
  }
}

std::vector<SeenRequest> HttpsServer::requests() const {
  std::vector<SeenRequest> out;
  std::ifstream in(dir_ / "requests.jsonl");
  for (std::string line; std::getline(in, line);) {
    // Parses without exceptions: a line that is not whole JSON, such as one still being written,
    // is skipped.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    SeenRequest r{j.value("path", ""), {}};
    for (const auto& [k, v] : j["headers"].items()) r.headers[k] = v.get<std::string>();
    out.push_back(std::move(r));
  }
  return out;
}

std::string closed_origin() {
  // A port that was just free: bound, then closed without listening.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel to pick a free one, and getsockname then tells which it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return fmt::format("https://127.0.0.1:{}", ntohs(a.sin_port));
}

}  // namespace test_support
