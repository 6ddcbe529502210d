/*
 * Assembles PDF files in memory from numbered object bodies and notes where each one starts, so
 * that the cross-reference table matches the bytes written. Callers add objects, streams or a
 * ready one-page layout in any order, then call build, whose trailer names object 1 as the root.
 * The zlib helpers make compressed stream data, including tiny data that inflates to a huge size.
 */
#pragma once
// Small PDFs written object by object, so object numbers are known.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

namespace test_support {

inline std::string deflate(const std::string& data) {
  // compressBound gives the worst case, so one call is enough; `len` comes back as the real size
  // and the string is cut to it.
  uLongf len = compressBound(data.size());
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(len);
  return out;
}

// `size` zero bytes deflated twice: a few kilobytes that inflate through
// [/FlateDecode /FlateDecode] to `size` bytes.
inline std::string doubly_deflated_zeros(uint64_t size) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::string zeros(1 << 20, '\0');
  std::string once;
  char out[1 << 16];
  // Feeds the same 1 MiB of zeros again and again, so the full input is never held in memory. A
  // size of 2.5 MiB goes in as 1, 1 and 0.5 MiB, the last with Z_FINISH.
  for (uint64_t left = size;;) {
    const uInt n = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      rc = deflate(&z, flush);
      // A completely filled buffer may mean more output is waiting, so the loop runs until some
      // room is left over.
      once.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return deflate(once);
}

struct PdfBuilder {
  std::map<int, std::string> objects;  // number -> body

  void add(int number, std::string body) { objects[number] = std::move(body); }
  void stream(int number, const std::string& dict, const std::string& data) {
    add(number, fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data));
  }

  // A one-page document showing `lines`, with `xobjects` ("/Im5 5 0 R ...") as resources.
  void page(const std::vector<std::string>& lines, const std::string& xobjects) {
    // Takes numbers 1 to 4 and 6, which leaves 5 free for an image.
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                       "/Resources << /Font << /F1 6 0 R >> /XObject << {} >> >> >>",
                       xobjects));
    std::string content = "BT /F1 14 Tf 72 760 Td";
    for (const std::string& line : lines) content += fmt::format(" ({}) Tj 0 -24 Td", line);
    content += " ET";
    stream(4, "", content);
    add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  }

  std::string build() const {
    std::string out = "%PDF-1.4\n";
    // The table also counts entry 0, so objects 1 to 4 and 6 give a size of 7.
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    std::vector<size_t> offsets(size, 0);
    for (const auto& [n, body] : objects) {
      offsets[n] = out.size();
      out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    }
    const size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    // Offset 0 marks an unused number, since the header already fills the first 9 bytes; such gaps
    // are listed as free entries.
    for (int n = 1; n < size; ++n)
      out += offsets[n] ? fmt::format("{:010} 00000 n \n", offsets[n]) : "0000000000 65535 f \n";
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", size, xref);
    return out;
  }
};

}  // namespace test_support
