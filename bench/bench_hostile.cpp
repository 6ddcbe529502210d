// Peak memory of hostile files: each fixture is written, then converted,
// given its stash preview and its native preview in a child process of its
// own, whose peak resident set the kernel reports when it ends (making the
// fixture counts; the seconds are those of the decodes alone). The header
// bombs, and a 2 GiB fake picture (a sparse file whose first bytes are
// text), must stay under 200 MB; an honest photo is measured beside them.
//
//   bench_hostile            every fixture, one table; exit 1 over the limit

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/file.h"
#include "media/vips.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/shell_preview/generate.h"
#include "modules/stash/preview/image_thumbnail.h"
#include "support/hostile_images.h"
#include "support/pdf_builder.h"

namespace fs = std::filesystem;
namespace hostile = test_support::hostile;

namespace {

constexpr long kLimitMb = 200;

struct Fixture {
  const char* name;
  std::function<std::string()> bytes;  // made in the child, after it starts vips
  bool bomb;
  uint64_t sparse_size = 0;  // the file is grown to this many bytes with a hole
};

// A 7 KB PDF whose one image stream inflates to 4 GiB.
std::string inflating_pdf() {
  test_support::PdfBuilder pdf;
  pdf.page({"Bomb"}, "/Im5 5 0 R");
  pdf.stream(5, "/Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Filter [/FlateDecode /FlateDecode]",
             test_support::doubly_deflated_zeros(uint64_t{4} << 30));
  return pdf.build();
}

// Runs in the child: every decode a file meets when it is added and
// converted. Answers the seconds they took, a tab, and what came of them.
std::string exercise(const Fixture& f, const fs::path& dir) {
  media::ensure_vips();
  const fs::path path = dir / f.name;
  const std::string bytes = f.bytes();
  if (!common::write_file(path, bytes)) return "0\tcannot write the fixture";
  if (f.sparse_size > 0 && ::truncate(path.c_str(), static_cast<off_t>(f.sparse_size)) != 0)
    return "0\tcannot grow the fixture";
  const auto start = std::chrono::steady_clock::now();
  std::string outcome = fmt::format("{} bytes; ", common::size_or_zero(path));
  stash::StashItem item;  // the conversions take only its id and flags
  item.staged_path = path.string();
  if (path.extension() == ".pdf") {
    auto r = augment::document::convert(item, path, augment::DocumentFormat::Markdown, dir / "out");
    outcome += r ? fmt::format("converted to {}", r->name) : r.error().to_string();
  } else {
    auto r = augment::image::convert(item, path, augment::ImageFormat::Webp, 85, 1024, dir / "out");
    outcome += r ? "converted" : r.error().to_string();
    outcome += stash::preview::image_thumbnail(path.string()) ? "; preview" : "; no preview";
  }
  outcome += shell_preview::generate(path.string(), 512) ? "; native preview" : "; no native preview";
  return fmt::format("{:.2f}\t{}", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                     outcome);
}

}  // namespace

int main() {
  const std::vector<Fixture> fixtures = {
      {"photo.jpg", [] { return hostile::encoded(6000, 4000, ".jpg"); }, false},
      {"bomb.gif", [] { return hostile::gif_claiming(65535, 65535); }, true},
      {"bomb.jpg", [] { return hostile::jpeg_claiming(60000, 60000); }, true},
      {"bomb.png", [] { return hostile::png_claiming(60000, 60000); }, true},
      {"bomb.webp", [] { return hostile::webp_claiming(16384, 16384); }, true},
      {"bomb.bmp", [] { return hostile::bmp_claiming(20000, 20000, 0); }, true},
      {"int-min.bmp", [] { return hostile::bmp_claiming(1, INT32_MIN, 4); }, true},
      {"inflating.pdf", inflating_pdf, true},
      {"fake-2g.png", [] { return std::string("just some words"); }, true, uint64_t{2} << 30},
  };
  const fs::path dir = fs::temp_directory_path() / fmt::format("pebblecove-bench-hostile-{}", ::getpid());
  fs::create_directories(dir / "out");
  bool over = false;
  fmt::print("{:<14} {:>12} {:>9}  {}\n", "fixture", "peak RSS MB", "seconds", "outcome");
  for (const Fixture& f : fixtures) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 2;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      const std::string outcome = exercise(f, dir);
      (void)common::write_all(pipe_fds[1], outcome);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string outcome;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) outcome.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const long peak_mb = usage.ru_maxrss / 1024;
    std::string seconds = "-";
    if (const size_t tab = outcome.find('\t'); tab != std::string::npos) {
      seconds = outcome.substr(0, tab);
      outcome.erase(0, tab + 1);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome = fmt::format("the process died (status {})", status);
    const bool too_much = f.bomb && (peak_mb >= kLimitMb || !WIFEXITED(status));
    over = over || too_much;
    fmt::print("{:<14} {:>12} {:>9}  {}{}\n", f.name, peak_mb, seconds, outcome, too_much ? "  OVER THE LIMIT" : "");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return over ? 1 : 0;
}
