// Image conversion, ZIP and PDF text benchmarks.
//
// With a mode as first argument it runs one job over real files, for the
// compare_*.sh scripts that time it beside the command-line tools:
//   bench_augment image <webp|jpeg> <max-px> <out-dir> <file>...
//   bench_augment zip <folder> <staging-root>
//   bench_augment unzip <archive> <staging-root>
//   bench_augment pdftext <pdf> <out.txt> [threads]
//   bench_augment makepdf <out.pdf> <pages>
//   bench_augment stage <path> <staging-root>
//   bench_augment maketree <folder> <depth>   (one folder "d" and one file a level)
// Without one it runs the Google Benchmark suite on generated inputs.

#include <fcntl.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <vips/vips8>

#include "modules/augment/archive/archive.h"
#include "modules/augment/convert/document/pdf_text.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/augment/staging/staging.h"
#include "media/vips.h"

namespace fs = std::filesystem;

namespace {

// Runs single conversion, archive, staging and PDF jobs for scripts, or a benchmark suite when no
// job matches the arguments. main picks the job and returns its result as the exit code. Jobs that
// convert or archive wrap the path with item_for, which gives every item the same fixed id.
// Archive and stage jobs set the staging root before they call the module, while the suite gets
// its root from bench_dir() on first use. The suite's inputs are built once in that folder,
// outside the timed loops, and main deletes it at the end.
stash::StashItem item_for(const fs::path& path) {
  stash::StashItem item;
  item.id = "00000000-0000-4000-8000-000000000000";
  item.name = path.filename().string();
  item.staged_path = path.string();
  return item;
}

// Any format word other than "jpeg" means WebP. The files start at argv[5]; with none given the
// list is empty and the result is 0.
int run_images(int argc, char** argv) {
  const auto format = std::strcmp(argv[2], "jpeg") == 0 ? augment::ImageFormat::Jpeg : augment::ImageFormat::Webp;
  const uint32_t max = static_cast<uint32_t>(std::stoul(argv[3]));
  const fs::path out = argv[4];
  std::vector<fs::path> files(argv + 5, argv + argc);
  // Atomic because the loop bodies run on several threads at once. A failed file is reported and
  // counted, and the others still get converted.
  std::atomic<int> failed{0};
  tbb::parallel_for(size_t{0}, files.size(), [&](size_t i) {
    auto r = augment::image::convert(item_for(files[i]), files[i], format, 85, max, out);
    if (!r) {
      std::fprintf(stderr, "%s: %s\n", files[i].c_str(), r.error().to_string().c_str());
      ++failed;
    }
  });
  return failed == 0 ? 0 : 1;
}

int run_archive(bool compress, const char* source, const char* root) {
  augment::staging::init_staging_root(root);
  auto r = compress ? augment::archive::compress_to_zip(item_for(source))
                    : augment::archive::extract_zip(item_for(source));
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().to_string().c_str());
    return 1;
  }
  // Standard output carries only the resulting path, and errors go to stderr, so a script can
  // capture the path directly.
  std::printf("%s\n", r->staged_path->c_str());
  return 0;
}

int run_stage(const char* source, const char* root) {
  augment::staging::init_staging_root(root);
  auto r = augment::staging::stage_path(source);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", r->c_str());
  return 0;
}

// A chain of `depth` folders named "d" below `top`, each holding a small file.
int make_tree(const char* top, int depth) {
  // Each level is opened relative to its parent's descriptor, so no path grows with the depth.
  // Spelled out, 3,000 levels of "/d" would take 6,000 characters, past Linux's 4,096 limit for
  // one path. Depth 2 leaves f.txt, d/f.txt and an empty d/d.
  fs::create_directories(top);
  int fd = ::open(top, O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, "level\n", 6) != 6) return 1;
    ::close(file);
    // mkdirat fails when "d" already exists, so a second run over the same tree ends with 1.
    const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    // The parent is closed before moving down, so the number of open descriptors does not grow
    // with depth.
    fd = next;
  }
  if (fd < 0) return 1;
  ::close(fd);
  return 0;
}

int run_pdftext(const char* pdf, const char* out, unsigned threads) {
  // Zero means no count was given, and the call without a count leaves the choice to the
  // extractor.
  auto text = threads == 0 ? augment::document::extract_pdf_text(pdf) : augment::document::extract_pdf_text(pdf, threads);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 1;
  }
  std::ofstream(out, std::ios::binary) << *text;
  return 0;
}

// A text-only PDF of `pages` pages of 50 lines each.
std::string make_pdf(int pages) {
  // Entry i becomes PDF object i + 1: the catalog is 1, the page list 2 and the font 3. The page
  // list stays blank until the page numbers are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    // TL sets a 12-point line step, and the ' operator moves down one step before it shows its
    // text. From 800 the first line lands at 788 and the fiftieth at 200, still on the 842-point
    // page.
    std::string content = "BT /F1 10 Tf 50 800 Td 12 TL";
    for (int l = 0; l < 50; ++l)
      content += fmt::format(" (Page {} line {}: the quick brown fox jumps over the lazy dog.) '", p + 1, l + 1);
    content += " ET";
    // Every page adds two objects, itself and then its content. The first page is object 4 with
    // content 5, the next 6 with content 7.
    const size_t page_no = objects.size() + 1;
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                                  "/Resources << /Font << /F1 3 0 R >> >> >>",
                                  page_no + 1));
    // Length counts the content alone, without the line break before endstream.
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    kids += fmt::format("{} 0 R ", page_no);
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the xref table needs the byte where each object
    // starts.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  // The count includes the free entry 0, so one page, with five objects, gives "0 6".
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // An xref entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n, a space
  // and the line break.
  for (size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

// The static initialiser runs once, so the first caller creates the folder and sets the staging
// root, and later callers get the same path.
fs::path bench_dir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "pebblecove-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    augment::staging::init_staging_root(fs::path(tmpl) / "staging");
    return fs::path(tmpl);
  }();
  return dir;
}

void BM_ConvertPhotoToWebp1920(benchmark::State& state) {
  media::ensure_vips();
  const fs::path src = bench_dir() / "photo.jpg";
  if (!fs::exists(src)) {
    vips::VImage noise = vips::VImage::gaussnoise(4000, 3000, vips::VImage::option()->set("sigma", 30)->set("mean", 128));
    // The turned band is 3000 x 4000 and the others 4000 x 3000. bandjoin pads smaller images with
    // zeros, so the photo comes out 4000 x 4000.
    vips::VImage::bandjoin({noise, noise.rot90(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
        .gaussblur(2)
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_file(src.c_str());
  }
  // Argument 0 measures WebP and 1 measures JPEG, both under the one benchmark name.
  const auto format = state.range(0) ? augment::ImageFormat::Jpeg : augment::ImageFormat::Webp;
  for (auto _ : state) {
    auto r = augment::image::convert(item_for(src), src, format, 85, 1920, bench_dir() / "out");
    if (!r) state.SkipWithError(r.error().to_string().c_str());
  }
}
BENCHMARK(BM_ConvertPhotoToWebp1920)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZipCompressTree(benchmark::State& state) {
  const fs::path tree = bench_dir() / "tree";
  // The library may call this function several times while it settles on an iteration count, so
  // the 500 files of 400 lines are written only once.
  if (!fs::exists(tree)) {
    for (int d = 0; d < 10; ++d) {
      fs::create_directories(tree / std::to_string(d));
      for (int f = 0; f < 50; ++f) {
        std::ofstream out(tree / std::to_string(d) / fmt::format("f{}.txt", f));
        for (int l = 0; l < 400; ++l) out << "line " << l << " of file " << f << " in folder " << d << "\n";
      }
    }
  }
  for (auto _ : state) {
    auto r = augment::archive::compress_to_zip(item_for(tree));
    if (!r) state.SkipWithError(r.error().to_string().c_str());
  }
}
BENCHMARK(BM_ZipCompressTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A known mode with the wrong number of arguments falls through to the suite, as do the
  // library's own flags.
  if (argc >= 2) {
    const std::string mode = argv[1];
    if (mode == "image" && argc >= 5) return run_images(argc, argv);
    if (mode == "zip" && argc == 4) return run_archive(true, argv[2], argv[3]);
    if (mode == "unzip" && argc == 4) return run_archive(false, argv[2], argv[3]);
    if (mode == "pdftext" && (argc == 4 || argc == 5))
      return run_pdftext(argv[2], argv[3], argc == 5 ? static_cast<unsigned>(std::stoul(argv[4])) : 0);
    if (mode == "stage" && argc == 4) return run_stage(argv[2], argv[3]);
    if (mode == "maketree" && argc == 4) return make_tree(argv[2], std::stoi(argv[3]));
    if (mode == "makepdf" && argc == 4) {
      std::ofstream(argv[2], std::ios::binary) << make_pdf(std::stoi(argv[3]));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  // The error_code form keeps a failed delete from throwing. If no benchmark ran, this call
  // creates the folder and then removes it.
  fs::remove_all(bench_dir(), ec);
  return 0;
}
