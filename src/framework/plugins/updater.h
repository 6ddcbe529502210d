#pragma once
// Updater plug-in: asks the update service for a newer build, downloads it
// while checking its minisign signature, and swaps the installed package
// folder for the new one.
//
//   UpdaterBuilder b(config);            // configured key and settings
//   b.endpoints({...}); b.header("X-…", "beta");
//   auto found = std::move(b).build()->check();   // no update, or an Update
//   auto file = download(*update, on_chunk);      // verified before it returns
//   auto exe = install(*update, std::move(*file)); // then restart from exe
//
// Nothing downloaded is unpacked, moved into place or run before its
// signature and trusted comment verify against the configured key, and the
// unpacked package must name the offered version, target and arch.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/result.h"
#include "framework/context.h"
#include "framework/plugins/updater_http.h"
#include "framework/plugins/updater_manifest.h"
#include "framework/plugins/updater_minisign.h"
#include "framework/plugins/updater_package.h"
#include "framework/updater_settings.h"

namespace framework::updater {

inline constexpr std::string_view kTarget = "linux";

// The processor architecture of this build: "x86_64", "aarch64", ….
std::string_view build_arch();

// The plug-in's configuration. The CA file and the public key (in
// `settings`) are the seams tests set; the program uses the system's trust
// store and the configured key.
struct Config {
  UpdaterSettings settings;
  std::optional<std::filesystem::path> ca_file;
  std::filesystem::path executable;  // the running program; empty: this process's
  std::string current_version;
  std::string target{kTarget};
  std::string arch{build_arch()};
};

// An update the service offered: what the check found and what download
// and install need.
struct Update {
  std::string version;
  std::optional<Timestamp> date;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
  Headers headers;        // the check's request headers, sent again with the download
  std::shared_ptr<const Config> config;
  minisign::PublicKey key;
};

class Updater {
 public:
  // Tries the endpoints in order; answers no update when the offered
  // version is not newer than the running one.
  common::Result<std::optional<Update>, std::string> check() const;

 private:
  friend class UpdaterBuilder;
  Updater() = default;
  std::shared_ptr<const Config> config_;
  std::vector<std::string> endpoints_;
  Headers headers_;
  minisign::PublicKey key_;
  SemVer current_;
};

class UpdaterBuilder {
 public:
  explicit UpdaterBuilder(Config config);

  // Replaces the configured endpoints; each must use https.
  common::Status<std::string> endpoints(std::vector<std::string> urls);
  // Adds a header to every request.
  common::Status<std::string> header(std::string name, std::string value);
  // Reads the configured public key and the running version.
  common::Result<Updater, std::string> build() &&;

 private:
  Config config_;
  Headers headers_;
};

// Called for each chunk with its length and the announced content length.
using OnChunk = std::function<void(uint64_t chunk, std::optional<uint64_t> content_length)>;

// A downloaded, verified package: an open file with no name beside the
// installed folder, gone when this is dropped.
class Download {
 public:
  Download(Download&& other) noexcept = default;
  Download& operator=(Download&&) = delete;
  uint64_t size() const { return size_; }

 private:
  friend common::Result<Download, std::string> download(const Update&, const OnChunk&);
  friend common::Result<std::filesystem::path, std::string> install(const Update&, Download);
  Download(common::Fd fd, package::Location at) : fd_(std::move(fd)), at_(std::move(at)) {}
  common::Fd fd_;
  uint64_t size_ = 0;
  package::Location at_;
};

// Checks first that this program is an installed package the user can
// replace, then downloads into a 0600 file beside it, hashing as it
// streams, and verifies the signature. The announced length must be met.
common::Result<Download, std::string> download(const Update& update, const OnChunk& on_chunk);

// Unpacks beside the installed folder, checks the package, swaps it in and
// deletes the old copy; answers the new program's path.
common::Result<std::filesystem::path, std::string> install(const Update& update, Download file);

}  // namespace framework::updater
