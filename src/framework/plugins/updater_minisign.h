#pragma once
// minisign public keys and signatures (Ed25519 with libsodium): the key
// file's "Ed" mark, the signature's key id, the prehashed "ED" form
// (BLAKE2b-512 of the file) and the legacy "Ed" form, and the global
// signature over the signature and its trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "common/result.h"

namespace framework::updater::minisign {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": the signed message is BLAKE2b-512 of the file
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// A public-key file: an untrusted comment line, then the key line.
common::Result<PublicKey, std::string> parse_public_key(std::string_view file);
// The configured form: Base64 of a public-key file.
common::Result<PublicKey, std::string> decode_public_key(std::string_view base64_file);

// A signature file: untrusted comment, signature line, trusted comment,
// global signature line.
common::Result<Signature, std::string> parse_signature(std::string_view file);
// Base64 of a signature file, as an update manifest carries it.
common::Result<Signature, std::string> decode_signature(std::string_view base64_file);

// What can be checked before the file is at hand: the signature was made
// with this key and its trusted comment is signed by it.
common::Status<std::string> check_key_and_comment(const Signature& sig, const PublicKey& key);

// BLAKE2b-512 over a stream, for the prehashed form.
class Hasher {
 public:
  Hasher();
  void update(std::span<const uint8_t> bytes);
  std::array<uint8_t, 64> finish();

 private:
  crypto_generichash_state state_;
};

// The whole check: key, trusted comment, then the file's signature, where
// `message` is the file's BLAKE2b-512 hash for the prehashed form and the
// whole file for the legacy one.
common::Status<std::string> verify_file(const Signature& sig, const PublicKey& key, std::span<const uint8_t> message);

}  // namespace framework::updater::minisign
