/*
 * Finds, downloads and installs a newer release of the program. UpdaterBuilder checks the settings
 * and yields an Updater; its check asks the endpoints in turn and returns an Update that carries
 * the key, headers and shared configuration the later steps need. download streams the package
 * into an unnamed file and returns it once its signature has been verified, and install unpacks
 * that file and swaps the result in. Errors travel as text through TRY, which leaves the function
 * at the first failure.
 */
#include "framework/plugins/updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/file.h"
#include "common/sys_error.h"

namespace framework::updater {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxManifestSize = 1024 * 1024;

// The characters HTTP allows in a header name. The parameter is unsigned because isalnum is
// undefined for negative values.
bool token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string user_agent(const Config& c) { return fmt::format("PebbleCove/{}", c.current_version); }

common::Result<std::string, std::string> fetch_manifest(const Config& config, const std::string& url,
                                                        const Headers& headers) {
  std::string body;
  // Accept goes into a copy, so the configured headers that the package download sends later stay
  // as they were.
  Headers with_accept = headers;
  with_accept.emplace_back("Accept", "application/json");
  TRY(http::get({url, with_accept, config.ca_file, user_agent(config)},
                [&body](std::span<const char> chunk, std::optional<uint64_t>) -> common::Status<std::string> {
                  // Tested before the append, so body never grows past the limit; reaching exactly
                  // 1048576 bytes is still accepted.
                  if (body.size() + chunk.size() > kMaxManifestSize) {
                    return common::err(std::string("the update manifest is larger than 1 MiB"));
                  }
                  body.append(chunk.data(), chunk.size());
                  return common::Unit{};
                }));
  return body;
}

// An open file with no name in `folder`, readable and writable by the owner only.
common::Result<common::Fd, std::string> anonymous_file(const fs::path& folder) {
  // O_TMPFILE takes the folder, not a file name. The data vanishes when the last descriptor
  // closes, so a failed download leaves nothing to delete.
  auto opened = common::open_file(folder, O_TMPFILE | O_RDWR, 0600);
  if (opened) return std::move(*opened);
  const int code = opened.error().code;
  // These codes mean that the file system or kernel lacks O_TMPFILE. Others, such as a full disk
  // or a denied folder, are reported, since a named file would not help.
  if (code != EOPNOTSUPP && code != EISDIR && code != EINVAL) return common::err(std::move(opened).error().message);
  // Without O_TMPFILE: a private name (0600), removed at once.
  std::string name = (folder / ".pebblecove-download-XXXXXX").string();
  common::Fd fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return common::err(common::IoError::last().message);
  unlink(name.c_str());
  return fd;
}

// The legacy form signs the whole file.
common::Status<std::string> verify_whole(int fd, uint64_t size, const minisign::Signature& sig,
                                         const minisign::PublicKey& key) {
  // mmap refuses a length of zero, so an empty file is verified as an empty span.
  if (size == 0) return minisign::verify_file(sig, key, {});
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return common::err(common::IoError::last().message);
  // The result is held until after munmap, because the span is invalid from then on.
  auto verified = minisign::verify_file(sig, key, {static_cast<const uint8_t*>(map), size});
  munmap(map, size);
  return verified;
}

}  // namespace

// Chosen at compile time: a 32-bit x86 build reports i686 even on a 64-bit kernel.
std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

UpdaterBuilder::UpdaterBuilder(Config config) : config_(std::move(config)) {}

common::Status<std::string> UpdaterBuilder::endpoints(std::vector<std::string> urls) {
  // Checked before it is stored, so a refused list leaves the earlier endpoints in place.
  TRY(check_endpoints(urls, config_.settings.dangerous_insecure_transport_protocol));
  config_.settings.endpoints = std::move(urls);
  return common::Unit{};
}

common::Status<std::string> UpdaterBuilder::header(std::string name, std::string value) {
  // all_of is true for an empty range, so the empty name needs its own test.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return token_char(c); })) {
    return common::err(fmt::format("invalid HTTP header name `{}`", name));
  }
  // A line break would end the header early and let the rest pass as another header: "a\r\nX: b"
  // would send two. The length 3 is given because the literal itself contains a NUL.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return common::err(fmt::format("invalid value for the HTTP header `{}`", name));
  }
  headers_.emplace_back(std::move(name), std::move(value));
  return common::Unit{};
}

// Uses the builder up: headers and configuration are moved out. The tests come first, so a failed
// build has moved nothing.
common::Result<Updater, std::string> UpdaterBuilder::build() && {
  auto key = minisign::decode_public_key(config_.settings.pubkey);
  if (!key) return common::err(fmt::format("the configured public key: {}", key.error()));
  auto current = SemVer::parse(config_.current_version);
  if (!current) return common::err(fmt::format("the running version: {}", current.error()));
  if (config_.settings.endpoints.empty()) return common::err(std::string("no updater endpoint is configured"));
  Updater u;
  u.endpoints_ = config_.settings.endpoints;
  u.headers_ = std::move(headers_);
  u.key_ = *key;
  u.current_ = std::move(*current);
  // Moved last, since the lines above still read from config_. The updater and its updates share
  // this one constant copy.
  u.config_ = std::make_shared<const Config>(std::move(config_));
  return u;
}

// The first endpoint that gives a readable manifest with a valid version decides the answer. A
// failing endpoint is noted and the next one is asked.
common::Result<std::optional<Update>, std::string> Updater::check() const {
  std::vector<std::string> failures;
  EndpointValues values{config_->target, config_->arch, config_->current_version, "tar.gz"};
  for (const auto& endpoint : endpoints_) {
    std::string url = render_endpoint(endpoint, values);
    auto fail = [&](std::string_view why) { failures.push_back(fmt::format("{}: {}", url, why)); };
    auto body = fetch_manifest(*config_, url, headers_);
    if (!body) {
      fail(body.error());
      continue;
    }
    auto manifest = parse_manifest(*body);
    if (!manifest) {
      fail(manifest.error());
      continue;
    }
    auto offered = SemVer::parse(manifest->version);
    if (!offered) {
      fail(fmt::format("invalid update manifest: {}", offered.error()));
      continue;
    }
    // An equal or older version ends the search with no update: running 1.4.0 and offered 1.4.0
    // compare as 0. Later endpoints are not asked.
    if (precedence(*offered, current_) <= 0) return std::optional<Update>();
    return std::optional<Update>(Update{manifest->version, manifest->pub_date, manifest->notes, manifest->url,
                                        manifest->signature, headers_, config_, key_});
  }
  // Reached when no endpoint gave a usable answer; the reasons are joined with "; ", each starting
  // with its URL.
  std::string all;
  for (const auto& f : failures) all += (all.empty() ? "" : "; ") + f;
  return common::err(std::move(all));
}

common::Result<Download, std::string> download(const Update& update, const OnChunk& on_chunk) {
  const Config& config = *update.config;
  std::error_code ec;
  fs::path exe = config.executable.empty() ? fs::read_symlink("/proc/self/exe", ec) : config.executable;
  package::Location at = TRY(package::locate(exe));
  // The signature is decoded and matched to the key before any network traffic, so a wrong key
  // costs no download.
  const minisign::Signature sig = TRY(minisign::decode_signature(update.signature));
  TRY(minisign::check_key_and_comment(sig, update.key));
  auto fd = anonymous_file(at.parent);
  if (!fd) return common::err(fmt::format("cannot store the download: {}", fd.error()));
  Download file(std::move(*fd), std::move(at));
  minisign::Hasher hasher;
  std::optional<uint64_t> announced;
  TRY(http::get({update.url, update.headers, config.ca_file, user_agent(config)},
                [&](std::span<const char> chunk, std::optional<uint64_t> length) -> common::Status<std::string> {
                  if (auto written = common::write_all(file.fd_.get(), {chunk.data(), chunk.size()}); !written) {
                    return common::err(std::move(written).error().message);
                  }
                  // Hashing as the data arrives spares a second read of the file for prehashed
                  // signatures.
                  hasher.update({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()});
                  file.size_ += chunk.size();
                  announced = length;
                  // Reports this chunk's size, not the running total, and runs after the chunk has
                  // been written and hashed.
                  if (on_chunk) on_chunk(chunk.size(), length);
                  return common::Unit{};
                }));
  // Catches a short transfer, for example 900 of 1000 bytes, with a clearer message than a bad
  // signature. When no length was announced, the signature check alone decides.
  if (announced && *announced != file.size_) {
    return common::err(fmt::format("the download ended after {} of {} bytes", file.size_, *announced));
  }
  // A prehashed signature covers the digest collected above; the other form needs the whole
  // content, so the file is mapped.
  TRY(sig.prehashed ? minisign::verify_file(sig, update.key, hasher.finish())
                    : verify_whole(file.fd_.get(), file.size_, sig, update.key));
  return file;
}

common::Result<fs::path, std::string> install(const Update& update, Download file) {
  const Config& config = *update.config;
  // Unpacking comes first and swap_in is a separate step, so a package that fails to unpack
  // returns before swap_in is called.
  const package::Unpacked unpacked =
      TRY(package::unpack(file.fd_.get(), file.at_, {update.version, config.target, config.arch}));
  TRY(package::swap_in(unpacked, file.at_));
  return file.at_.folder / "bin" / "pebblecove";
}

}  // namespace framework::updater
