/*
 * Parses minisign key and signature files and verifies packages with libsodium. Both file kinds
 * are split into lines, decoded from Base64 to an exact size and cut into algorithm mark, key id
 * and key or signature bytes. Parsing proves nothing about origin; that is left to
 * check_key_and_comment, which needs no package, and to verify_file, which repeats that check
 * before testing the package's signature. For the prehashed form the caller feeds the package
 * through a Hasher and passes the digest as the message.
 */
#include "framework/plugins/updater_minisign.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/base64.h"

namespace framework::updater::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix, so the comment kept after it is exactly the text that
// was signed.
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
  // sodium_init answers 1 when the library was already initialised, so any result from 0 up counts
  // as success.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

// Lines without their line feeds (and a carriage return before one).
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the given text, which must outlive them. A final line feed adds no empty
  // line, but blank lines in between are kept and shift the positions the parsers rely on.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return out;
}

std::optional<std::string> decode_exact(std::string_view b64, size_t size) {
  auto bytes = common::base64_decode(b64);
  // The exact size is what lets the callers cut and copy fixed ranges without further length
  // checks.
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

template <size_t N>
void copy_into(std::array<uint8_t, N>& out, std::string_view bytes) {
  // Copies N bytes unchecked, so the caller must pass at least that many.
  std::memcpy(out.data(), bytes.data(), N);
}

bool ed25519_ok(const std::array<uint8_t, 64>& sig, std::span<const uint8_t> message, const PublicKey& key) {
  ensure_sodium();
  return crypto_sign_verify_detached(sig.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian 64-bit number.
  std::string out;
  // The bytes 01 02 03 04 05 06 07 08 print as "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

common::Result<PublicKey, std::string> parse_public_key(std::string_view file) {
  auto fail = [](std::string_view why) { return common::err(fmt::format("invalid minisign public key: {}", why)); };
  auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail("expected a comment line, then the key");
  // 42 bytes are the 2-byte mark, the 8-byte key id and the 32-byte key.
  auto bytes = decode_exact(lines[1], 42);
  if (!bytes) return fail("the key line is not the Base64 of 42 bytes");
  if (bytes->compare(0, 2, "Ed") != 0) return fail("not an Ed25519 key");
  PublicKey key;
  copy_into(key.id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

common::Result<PublicKey, std::string> decode_public_key(std::string_view base64_file) {
  auto file = common::base64_decode(base64_file);
  if (!file) return common::err(std::string("invalid minisign public key: not Base64"));
  return parse_public_key(*file);
}

common::Result<Signature, std::string> parse_signature(std::string_view file) {
  auto fail = [](std::string_view why) { return common::err(fmt::format("invalid minisign signature: {}", why)); };
  auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("expected a comment, the signature, a trusted comment and its signature");
  }
  // 74 bytes are the 2-byte mark, the 8-byte key id and the 64-byte signature.
  auto sig = decode_exact(lines[1], 74);
  if (!sig) return fail("the signature line is not the Base64 of 74 bytes");
  Signature s;
  // The two marks differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (sig->compare(0, 2, "ED") == 0) {
    s.prehashed = true;
  } else if (sig->compare(0, 2, "Ed") == 0) {
    s.prehashed = false;
  } else {
    return fail("unsupported signature algorithm");
  }
  copy_into(s.key_id, std::string_view(*sig).substr(2, 8));
  copy_into(s.signature, std::string_view(*sig).substr(10, 64));
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_exact(lines[3], 64);
  if (!global) return fail("the trusted comment's signature is not the Base64 of 64 bytes");
  copy_into(s.global_signature, *global);
  return s;
}

common::Result<Signature, std::string> decode_signature(std::string_view base64_file) {
  auto file = common::base64_decode(base64_file);
  if (!file) return common::err(std::string("invalid minisign signature: not Base64"));
  return parse_signature(*file);
}

common::Status<std::string> check_key_and_comment(const Signature& sig, const PublicKey& key) {
  // The id is only a label, compared first to give a clear message when keys differ; the proof is
  // the signature check below.
  if (sig.key_id != key.id) {
    return common::err(fmt::format("the signature was made with another key (key id {}, expected {})",
                                   key_id_text(sig.key_id), key_id_text(key.id)));
  }
  // The global signature covers the 64 raw signature bytes followed directly by the comment,
  // without its prefix or line ending.
  std::vector<uint8_t> signed_part(sig.signature.begin(), sig.signature.end());
  signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_ok(sig.global_signature, signed_part, key)) {
    return common::err(std::string("the trusted comment's signature does not verify"));
  }
  return common::Unit{};
}

Hasher::Hasher() {
  ensure_sodium();
  // No key is used, and the 64-byte length must match the one finish asks for.
  crypto_generichash_init(&state_, nullptr, 0, 64);
}

void Hasher::update(std::span<const uint8_t> bytes) { crypto_generichash_update(&state_, bytes.data(), bytes.size()); }

std::array<uint8_t, 64> Hasher::finish() {
  std::array<uint8_t, 64> out{};
  // Finalising ends the state, so a Hasher serves one stream and takes no more updates afterwards.
  crypto_generichash_final(&state_, out.data(), out.size());
  return out;
}

common::Status<std::string> verify_file(const Signature& sig, const PublicKey& key, std::span<const uint8_t> message) {
  TRY(check_key_and_comment(sig, key));
  // The prehashed flag is not consulted here: the caller must choose hash or whole file by it, or
  // a good signature will not match.
  if (!ed25519_ok(sig.signature, message, key)) {
    return common::err(std::string("the signature does not match the downloaded package"));
  }
  return common::Unit{};
}

}  // namespace framework::updater::minisign
