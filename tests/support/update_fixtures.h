#pragma once
// Fixtures for update tests: a minisign key pair made with libsodium that
// signs in both of minisign's forms, and .tar.gz packages built entry by
// entry, hostile ones included.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct SigningKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  static SigningKey generate();
  std::string public_key_file() const;    // "untrusted comment: …\n<key line>\n"
  std::string public_key_base64() const;  // as the configuration holds it
  // Base64 of a signature file over `data`, prehashed ("ED") or legacy ("Ed").
  std::string sign_base64(std::string_view data, bool prehashed = true,
                          std::string_view trusted_comment = "timestamp:1741079100\tfile:update.tar.gz") const;
};

struct TarEntry {
  enum Kind { File, Dir, Symlink, Hardlink, Fifo };
  std::string name;
  Kind kind = File;
  std::string content;  // files
  std::string target;   // links
  unsigned mode = 0644;

  static TarEntry file(std::string name, std::string content, unsigned mode = 0644) {
    return {std::move(name), File, std::move(content), "", mode};
  }
  static TarEntry folder(std::string name) { return {std::move(name), Dir, "", "", 0755}; }
  static TarEntry link(std::string name, std::string target) {
    return {std::move(name), Symlink, "", std::move(target), 0777};
  }
  static TarEntry hard_link(std::string name, std::string target) {
    return {std::move(name), Hardlink, "", std::move(target), 0644};
  }
  static TarEntry fifo(std::string name) { return {std::move(name), Fifo, "", "", 0644}; }
};

std::string tar_gz(const std::vector<TarEntry>& entries);

// A package folder `top` with an executable bin/pebblecove holding
// `program` and package.json naming version, target and arch.
std::vector<TarEntry> package_entries(const std::string& top, const std::string& version,
                                      const std::string& program = "#!/bin/sh\necho new\n",
                                      const std::string& target = "linux", const std::string& arch = "x86_64");

// An installed package folder of version 0.3.1 whose program prints "old".
std::filesystem::path installed_package(const std::filesystem::path& folder);

}  // namespace test_support
