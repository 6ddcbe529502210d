#pragma once
// A local HTTPS server for tests (Python's http.server with ssl on
// 127.0.0.1), with a self-signed certificate for 127.0.0.1 made by openssl
// and handed to clients as their CA file. Routes can change between
// requests; every request is recorded with its headers.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

// Runs a program with its arguments (no shell, output dropped) and waits;
// its exit status, or -1 when it could not run.
int run_program(const std::vector<std::string>& argv);

struct Route {
  int status = 200;
  std::string body;             // the answer, unless `file` is set
  std::filesystem::path file;   // the answer read from this file
  std::string mode = "normal";  // "no-length", "truncate", "redirect"
  std::string location;         // redirect target

  static Route text(std::string body) {
    Route r;
    r.body = std::move(body);
    return r;
  }
};

struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;
};

class HttpsServer {
 public:
  explicit HttpsServer(std::filesystem::path dir);  // dir: created, holds the certificate and logs
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ != 0; }
  std::string origin() const;  // https://127.0.0.1:PORT
  const std::filesystem::path& ca_file() const { return ca_; }

  void serve(const std::string& path, const Route& route);
  void clear_routes();
  std::vector<SeenRequest> requests() const;

 private:
  void write_routes() const;

  std::filesystem::path dir_, ca_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::map<std::string, Route> routes_;
};

// An origin on 127.0.0.1 where nothing listens.
std::string closed_origin();

}  // namespace test_support
