/*
 * Runs a Python HTTPS server as a child process and exchanges data with it through files in one
 * folder: answer.json holds the reply to give, requests.jsonl the requests received, one JSON
 * value a line. The constructor makes the certificate, spawns the child and waits for its port;
 * where it gives up early, port_ stays 0 and started() is false. The suite fixture starts one
 * server for all its tests and clears the record before each.
 */
#include "support/stage_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/file.h"
#include "support/https_server.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

StageServer::StageServer(fs::path folder) : folder_(std::move(folder)), cert_(folder_ / "cert.pem") {
  fs::create_directories(folder_);
  const fs::path key = folder_ / "key.pem";
  if (run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key.string(), "-out", cert_.string(), "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}) != 0) {
    return;
  }
  int out[2];
  int in[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the write
  // end of its own stdin, it would never see that stdin close. The copies made by dup2 as
  // descriptors 0 and 1 lose the flag and survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  std::string script = std::string(PEBBLECOVE_TEST_SUPPORT_DIR) + "/stage_server.py";
  std::vector<std::string> args{"python3", script, cert_.string(), key.string(), folder_.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read() below could not report end of file when the child
  // exits without printing a port.
  close(out[1]);
  close(in[0]);
  stdin_ = in[1];
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  // The port, on the first line of its output.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The 10 seconds apply to each wait, not to the whole loop. The line may come in pieces, so
  // reading goes on until a newline, a timeout or end of file. "43121\n" gives port 43121; no
  // output gives 0, which counts as not started.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[64];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  port_ = std::atoi(line.c_str());
}

StageServer::~StageServer() {
  if (stdin_ >= 0) close(stdin_);
  // pid_ is -1 when nothing was spawned, and kill(-1) would signal every process the user may
  // signal. The wait reaps the child, so no zombie stays behind.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string StageServer::base_url() const { return "https://localhost:" + std::to_string(port_); }

namespace {

// Replaced whole, so the server never reads half a file.
void write_answer(const std::filesystem::path& folder, const nlohmann::json& answer) {
  if (auto written = common::write_atomically(folder / "answer.json", answer.dump()); !written) {
    ADD_FAILURE() << "cannot write the server's answer: " << written.error().message;
  }
}

}  // namespace

void StageServer::answer(int status, const std::string& body, const std::map<std::string, std::string>& headers) {
  write_answer(folder_, {{"status", status}, {"body", body}, {"headers", headers}});
}

void StageServer::answer_filled(int status, uint64_t bytes) {
  write_answer(folder_, {{"status", status}, {"fill", bytes}, {"headers", {{"Content-Type", "application/json"}}}});
}

// A missing file gives an empty list, which is the state after forget_requests(). A line that is
// not valid JSON throws.
std::vector<nlohmann::json> StageServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(folder_ / "requests.jsonl");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

void StageServer::forget_requests() {
  std::error_code ec;
  fs::remove(folder_ / "requests.jsonl", ec);
}

fs::path* StageServerSuite::folder_ = nullptr;
StageServer* StageServerSuite::server_ = nullptr;

void StageServerSuite::SetUpTestSuite() {
  // This runs before any SetUp() of the suite moves TMPDIR, so the folder lies outside the
  // per-test trees and outlives each of them.
  folder_ = new fs::path(fs::temp_directory_path() / fmt::format("pebblecove-stage-{}", ::getpid()));
  server_ = new StageServer(*folder_);
}

void StageServerSuite::TearDownTestSuite() {
  // The server stops before its folder is removed, because the child works with files in it.
  delete server_;
  server_ = nullptr;
  std::error_code ec;
  fs::remove_all(*folder_, ec);
  delete folder_;
  folder_ = nullptr;
}

void StageServerSuite::SetUp() {
  TempTree::SetUp();
  ASSERT_TRUE(server_ && server_->started()) << "the local HTTPS server did not start";
  server_->forget_requests();
}

}  // namespace test_support
