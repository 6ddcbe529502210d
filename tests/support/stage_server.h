#pragma once
// A local HTTPS server standing in for the bug-report staging service:
// a certificate made for localhost and 127.0.0.1 (the only CA the client is
// told to trust), the answer a test chooses, and a record of each request.
// Unlike HttpsServer (GET routes), it takes POSTs, records their bodies and
// answers with the headers a test sets. No network beyond the loopback
// interface.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_tree.h"

namespace test_support {

class StageServer {
 public:
  // Makes the certificate and starts the server in `folder`; started() tells
  // whether it came up.
  explicit StageServer(std::filesystem::path folder);
  ~StageServer();
  StageServer(const StageServer&) = delete;
  StageServer& operator=(const StageServer&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  // "https://localhost:{port}"
  std::string base_url() const;
  const std::filesystem::path& ca_file() const { return cert_; }

  // The answer to every following request.
  void answer(int status, const std::string& body,
              const std::map<std::string, std::string>& headers = {{"Content-Type", "application/json"}});
  // The answer to every following request: `bytes` spaces, made as they
  // are sent (a client may stop reading at any point).
  void answer_filled(int status, uint64_t bytes);
  // {"method", "path", "headers", "body"} of each request so far.
  std::vector<nlohmann::json> requests() const;
  void forget_requests();

 private:
  std::filesystem::path folder_;
  std::filesystem::path cert_;
  pid_t pid_ = -1;
  int stdin_ = -1;  // the server ends when this closes
  int port_ = 0;
};

// A TempTree fixture whose suite shares one server; each test starts with
// no requests recorded.
class StageServerSuite : public test_support::TempTree {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static StageServer& server() { return *server_; }

 private:
  static std::filesystem::path* folder_;
  static StageServer* server_;
};

}  // namespace test_support
