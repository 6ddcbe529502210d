/*
 * Builds update test data: keys and signatures in minisign's text format, and packages as
 * gzip-compressed tar archives held in a string. SigningKey::generate() comes first, since it
 * initialises libsodium and fills the key that the other methods encode or sign with.
 * package_entries() lists what a package contains and tar_gz() packs such a list, while
 * installed_package() writes an unpacked package straight to disk.
 */
#include "support/update_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

#include "common/base64.h"

namespace test_support {
namespace {

std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string sign(const std::array<uint8_t, 64>& sk, std::string_view message) {
  std::array<uint8_t, 64> sig{};
  const auto* m = reinterpret_cast<const uint8_t*>(message.data());
  // The length output may be null because an Ed25519 signature is always 64 bytes.
  crypto_sign_detached(sig.data(), nullptr, m, message.size(), sk.data());
  return bytes(sig.data(), sig.size());
}

// Write callback for libarchive: `out` is the string given to archive_write_open, and returning n
// reports that the whole block was taken.
la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
  return static_cast<la_ssize_t>(n);
}

}  // namespace

SigningKey SigningKey::generate() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  SigningKey k;
  crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
  // The id is random, not derived from the key. It goes into both the public key line and the
  // signature line, which is how the two are matched.
  randombytes_buf(k.id.data(), k.id.size());
  return k;
}

std::string SigningKey::public_key_file() const {
  // The key line is 2 + 8 + 32 = 42 bytes, which makes 56 base64 characters.
  std::string line = "Ed" + bytes(id.data(), id.size()) + bytes(public_key.data(), public_key.size());
  return "untrusted comment: minisign public key\n" + common::base64_encode(line) + "\n";
}

// The whole file, comment line included, is encoded again, so the key line inside is base64 twice
// over.
std::string SigningKey::public_key_base64() const { return common::base64_encode(public_key_file()); }

std::string SigningKey::sign_base64(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
  std::string message(data);
  // The prehashed form signs the 64-byte BLAKE2b hash of the data, the legacy form the data
  // itself. The "ED" or "Ed" tag below must agree with this choice, as it tells a verifier which
  // message to check.
  if (prehashed) {
    std::array<uint8_t, 64> hash{};
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    crypto_generichash(hash.data(), hash.size(), d, data.size(), nullptr, 0);
    message = bytes(hash.data(), hash.size());
  }
  std::string sig = sign(secret_key, message);
  std::string line = std::string(prehashed ? "ED" : "Ed") + bytes(id.data(), id.size()) + sig;
  // The second signature covers the 64 raw signature bytes followed by the comment text, without
  // the "trusted comment: " label. Changing either one invalidates it.
  std::string global = sign(secret_key, sig + std::string(trusted_comment));
  std::string file = "untrusted comment: signature from a test key\n" + common::base64_encode(line) +
                     "\ntrusted comment: " + std::string(trusted_comment) + "\n" + common::base64_encode(global) + "\n";
  return common::base64_encode(file);
}

std::string tar_gz(const std::vector<TarEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(a, &out, nullptr, append, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case TarEntry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size is part of the header, which is written before the data, so it has to be known
        // here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case TarEntry::Hardlink:
        // A hard link is a regular entry that also names a target. Its content is not written,
        // since only File entries reach archive_write_data.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
      case TarEntry::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == TarEntry::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing pushes the end of the archive and the gzip trailer through append(), so `out` is
  // complete only after this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::vector<TarEntry> package_entries(const std::string& top, const std::string& version, const std::string& program,
                                      const std::string& target, const std::string& arch) {
  // ordered_json keeps the keys in the order given; plain json would sort them.
  nlohmann::ordered_json info{{"version", version}, {"target", target}, {"arch", arch}};
  return {
      TarEntry::folder(top + "/"),
      TarEntry::folder(top + "/bin/"),
      TarEntry::file(top + "/bin/pebblecove", program, 0755),
      TarEntry::file(top + "/package.json", info.dump() + "\n"),
  };
}

std::filesystem::path installed_package(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "bin");
  std::ofstream(folder / "bin" / "pebblecove") << "#!/bin/sh\necho old\n";
  // A file made by ofstream has no execute bit, so it is added here. The temporary stream above is
  // already closed, so the script is fully written.
  fs::permissions(folder / "bin" / "pebblecove", fs::perms(0755));
  std::ofstream(folder / "package.json") << R"({"version":"0.3.1","target":"linux","arch":"x86_64"})";
  return folder;
}

}  // namespace test_support
