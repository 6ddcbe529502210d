#pragma once
// ZIP archives written byte by byte, so that names, flags, sizes and the
// places their records claim can be anything an attacker would write.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One entry of a hand-made archive: what is stored, and what its central
// directory record claims, so names, flags, sizes and places can be anything.
struct RawEntry {
  RawEntry(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
  RawEntry& deflated() { return method = 8, *this; }
  RawEntry& claiming_size(uint64_t n) { return size = n, *this; }
  RawEntry& claiming_offset(uint32_t at) { return offset = at, *this; }
  RawEntry& claiming_stored_size(uint32_t n) { return stored_size = n, *this; }

  std::string name;
  std::string data;                     // as stored
  uint16_t method = 0;                  // 0 stored, 8 deflated
  std::optional<uint64_t> size;         // unpacked size claimed; else data's
  std::optional<uint32_t> offset;       // local header claimed; else where it is
  std::optional<uint32_t> stored_size;  // compressed size claimed; else data's
};

inline std::string raw_zip(const std::vector<RawEntry>& files, bool encrypted = false) {
  std::string out, central;
  auto u16 = [](std::string& s, uint16_t v) { s += char(v & 0xff); s += char(v >> 8); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xffff); u16(s, v >> 16); };
  for (const RawEntry& f : files) {
    const uint32_t offset = out.size();
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(f.data.data()), f.data.size());
    const uint16_t flags = encrypted ? 1 : 0;
    const uint64_t size = f.size.value_or(f.data.size());
    const bool zip64 = size >= 0xFFFFFFFF;
    out += "PK\3\4";
    u16(out, 20); u16(out, flags); u16(out, f.method); u16(out, 0); u16(out, 0x21);
    u32(out, crc); u32(out, f.data.size()); u32(out, zip64 ? 0xFFFFFFFF : size);
    u16(out, f.name.size()); u16(out, 0);
    out += f.name + f.data;
    central += "PK\1\2";
    u16(central, zip64 ? 45 : 20); u16(central, 20); u16(central, flags); u16(central, f.method); u16(central, 0);
    u16(central, 0x21);
    u32(central, crc); u32(central, f.stored_size.value_or(f.data.size())); u32(central, zip64 ? 0xFFFFFFFF : size);
    u16(central, f.name.size()); u16(central, zip64 ? 12 : 0); u16(central, 0); u16(central, 0); u16(central, 0);
    u32(central, 0); u32(central, f.offset.value_or(offset));
    central += f.name;
    if (zip64) {
      u16(central, 1); u16(central, 8); u32(central, size & 0xFFFFFFFF); u32(central, size >> 32);
    }
  }
  const uint32_t cd_offset = out.size();
  out += central;
  out += "PK\5\6";
  u16(out, 0); u16(out, 0); u16(out, files.size()); u16(out, files.size());
  u32(out, central.size()); u32(out, cd_offset); u16(out, 0);
  return out;
}

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = data.size();
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace test_support
