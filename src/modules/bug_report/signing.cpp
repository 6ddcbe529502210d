/*
 * Supplies the pieces of a signed request: the key from its file, a millisecond timestamp, a
 * random nonce and the HMAC in hexadecimal. The functions share no state; the key is handed from
 * read_signing_key to hmac_sha256_hex as a SigningKey, which wipes its bytes when destroyed.
 * Failures of the key file or clock come back as text, while a failing random generator ends the
 * process.
 */
#include "modules/bug_report/signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>

#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/file.h"

namespace bug_report {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// OPENSSL_cleanse is used because a plain memset of memory about to die may be optimised away.
// Each copy of a key wipes its own bytes.
SigningKey::~SigningKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

common::Result<SigningKey, std::string> read_signing_key(const std::filesystem::path& path) {
  auto cannot_read = [&](const common::IoError& e) {
    return common::err(fmt::format("signing key: cannot read {}: {}", path.string(), e.message));
  };
  auto fd = common::open_file(path, O_RDONLY);
  if (!fd) return cannot_read(fd.error());
  // A key file is 64 digits and a line end; anything much longer is not one.
  auto read = common::read_up_to(fd->get(), 256);
  if (!read) return cannot_read(read.error());
  std::string text = std::move(read).value();

  std::string_view digits = text;
  while (!digits.empty() && is_space(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && is_space(digits.back())) digits.remove_suffix(1);
  std::array<uint8_t, 32> bytes{};
  // The length test comes first and guards the loop, whose highest index is 2 * 31 + 1 = 63.
  bool good = digits.size() == 64;
  for (size_t i = 0; good && i < bytes.size(); ++i) {
    const int hi = hex_value(digits[2 * i]);
    const int lo = hex_value(digits[2 * i + 1]);
    good = hi >= 0 && lo >= 0;
    // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
    if (good) bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  // This has to wait until the loop is done, because digits is a view into text. It runs for good
  // and bad keys alike.
  OPENSSL_cleanse(text.data(), text.size());
  if (!good) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return common::err(fmt::format("signing key: {} must hold 64 hexadecimal digits", path.string()));
  }
  SigningKey key(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

common::Result<uint64_t, std::string> unix_millis_now(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  // A negative count cast to uint64_t would wrap to a huge timestamp. The epoch itself is accepted
  // and gives 0.
  if (since.count() < 0) return common::err(std::string("clock skew: second time provided was later than self"));
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string make_nonce() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no secure randomness: nothing safe to do
  // 24 bytes are eight groups of three, so Base64 gives exactly 8 * 4 = 32 characters and no
  // padding.
  std::string text = common::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::string hmac_sha256_hex(const SigningKey& key, std::string_view message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.bytes().data(), static_cast<int>(key.bytes().size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  std::string hex;
  hex.reserve(2 * length);
  // The fixed width keeps leading zeros: byte 10 is written as "0a", so 32 bytes give 64 digits.
  for (unsigned int i = 0; i < length; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", mac[i]);
  return hex;
}

}  // namespace bug_report
