/*
 * Pulls the embedded pictures out of a PDF with qpdf and writes them beside a Markdown or HTML
 * document that links to them. extract_pdf_images walks the objects, keeps JPEG and JPEG 2000 data
 * as complete files and re-encodes simple Flate bitmaps as PNG, skipping an image it cannot
 * handle. Chained filters and bitmaps are decoded through a sink whose limit follows from the
 * declared dimensions. convert_pdf_with_images then builds the folder, and falls back to a single
 * text file when the PDF cannot be parsed or no picture gets written.
 */
#include "modules/augment/convert/document/pdf_images.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

// qpdf 11: shared_ptr everywhere, no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "common/file.h"
#include "common/log.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "media/picture.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/document/pdf_builders.h"
#include "modules/augment/convert/document/text.h"
#include "modules/augment/fs_util.h"

namespace augment::document {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "augment";

std::string object_id(QPDFObjectHandle& obj) { return fmt::format("({}, {})", obj.getObjectID(), obj.getGeneration()); }

// Reads both forms a PDF allows, a single name or an array of names applied in order, and answers
// an empty list when there is no filter. The substr(1) drops the slash that qpdf keeps on names,
// so "/DCTDecode" compares as "DCTDecode".
std::vector<std::string> filter_names(QPDFObjectHandle filter) {
  std::vector<std::string> names;
  if (filter.isName()) {
    names.push_back(filter.getName().substr(1));
  } else if (filter.isArray()) {
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
      QPDFObjectHandle item = filter.getArrayItem(i);
      if (item.isName()) names.push_back(item.getName().substr(1));
    }
  }
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// A missing key reads as null in qpdf and so takes the fallback, as does a number that is not an
// integer.
int64_t int_or(QPDFObjectHandle value, int64_t fallback) {
  return value.isInteger() ? value.getIntValue() : fallback;
}

// Headers and tables a JPEG or JPEG 2000 stream may carry beyond its
// pixels, and slack for a Flate stream that runs a little long.
constexpr uint64_t kStreamMargin = uint64_t{1} << 20;

// Collects a stream's decoded bytes into one string, refusing to grow past
// `limit`: a small stream that inflates without end stops there.
class BoundedSink : public Pipeline {
 public:
  BoundedSink(std::string& out, uint64_t limit) : Pipeline("bounded image data", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    // The subtraction cannot wrap, because out_ starts empty and each append has passed this test.
    // With a limit of 100 and 90 bytes held, 11 more are refused. Adding the sizes instead could
    // overflow when the limit is UINT64_MAX.
    if (len > limit_ - out_.size()) {
      // Set before the throw, so that decoded can still name the cause if qpdf catches the
      // exception and merely reports failure.
      over_ = true;
      throw std::length_error(fmt::format("the decoded data passes {} bytes", limit_));
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool over() const { return over_; }

 private:
  std::string& out_;
  uint64_t limit_;
  bool over_ = false;
};

// The decoded bytes of `stream` through its own filters (`limit` bytes at
// most), or why there are none.
common::Result<std::string, std::string> decoded(QPDFObjectHandle stream, uint64_t limit,
                                                 qpdf_stream_decode_level_e level) {
  std::string out;
  // UINT64_MAX means no size is known, so nothing is reserved. Otherwise the reservation stops at
  // 256 MiB, since the limit rests on dimensions the PDF merely declares.
  if (limit != UINT64_MAX) out.reserve(static_cast<size_t>(std::min<uint64_t>(limit, uint64_t{256} << 20)));
  BoundedSink sink(out, limit);
  bool attempted = false;
  const bool ok = stream.pipeStreamData(&sink, &attempted, 0, level, true);
  if (sink.over()) return common::err(fmt::format("the decoded data passes {} bytes", limit));
  // At level none the stored bytes are wanted and no filtering is expected. At the other levels an
  // unattempted decode means qpdf could not handle the chain, and the output would still be
  // encoded.
  if (!ok || (level != qpdf_dl_none && !attempted)) return common::err(std::string("the stream's filters failed"));
  return out;
}

// The entries of a filter list or its parameters before the last.
QPDFObjectHandle all_but_last(QPDFObjectHandle list) {
  // A single parameter dictionary, or none, becomes null, which means default parameters. The
  // filter entry itself is an array whenever codec_file gets this far, as only an array yields
  // more than one name.
  if (!list.isArray()) return QPDFObjectHandle::newNull();
  std::vector<QPDFObjectHandle> items = list.getArrayAsVector();
  items.pop_back();
  return QPDFObjectHandle::newArray(items);
}

// A JPEG or JPEG 2000 stream: the file itself, after every filter before
// the image codec's own (the last) has been undone.
common::Result<std::string, std::string> codec_file(QPDF& pdf, QPDFObjectHandle obj, QPDFObjectHandle dict,
                                                    size_t filter_count, uint64_t limit) {
  // With the image codec as the sole filter, the stored stream already is the image file.
  if (filter_count == 1) return decoded(obj, limit, qpdf_dl_none);
  // A temporary stream carries the same raw bytes with the codec's own filter left off, so
  // decoding stops at the image file: [FlateDecode, DCTDecode] becomes [FlateDecode].
  QPDFObjectHandle inner = QPDFObjectHandle::newStream(&pdf);
  inner.replaceStreamData(obj.getRawStreamData(), all_but_last(dict.getKey("/Filter")),
                          all_but_last(dict.getKey("/DecodeParms")));
  return decoded(inner, limit, qpdf_dl_specialized);
}

// Stops at UINT64_MAX instead of wrapping, as a wrapped product could come out as a tiny limit and
// reject a good image.
uint64_t saturating_product(std::initializer_list<uint64_t> factors) {
  uint64_t out = 1;
  for (uint64_t f : factors) {
    if (f != 0 && out > UINT64_MAX / f) return UINT64_MAX;
    out *= f;
  }
  return out;
}

uint64_t components_of(std::string_view colour_space) {
  if (colour_space == "G" || colour_space == "DeviceGray") return 1;
  if (colour_space == "RGB" || colour_space == "DeviceRGB") return 3;
  return 4;  // CMYK, and the most any other space needs
}

common::Result<std::string, AugmentError> encode_raw_png(std::string_view raw, uint32_t width, uint32_t height,
                                                         int bands, const char* too_small) {
  // Widening before the multiplication matters: 70000 x 70000 is 4,900,000,000, which does not fit
  // in 32 bits.
  const uint64_t needed = static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bands);
  // Extra bytes are tolerated and cut off below, missing ones are not. A 10 x 10 RGB image needs
  // 300 bytes: 301 pass and lose the last, 299 give the error. The message arrives as a parameter,
  // hence fmt::runtime, and must have places for both numbers.
  if (raw.size() < needed)
    return common::err(AugmentError::image_processing(fmt::format(fmt::runtime(too_small), raw.size(), needed)));
  auto png = media::encode_png(raw.substr(0, needed), width, height, bands, "the PNG encoder failed");
  if (!png) return common::err(AugmentError::image_processing(fmt::format("PNG encode failed: {}", png.error())));
  return std::move(*png);
}

}  // namespace

common::Result<std::string, AugmentError> encode_raw_gray_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height) {
  return encode_raw_png(raw, width, height, 1, "raw gray buffer too small ({} bytes, expected {})");
}

common::Result<std::string, AugmentError> encode_raw_rgba_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height) {
  // Three bands despite the function's name: the buffer must hold three bytes a pixel with no
  // alpha, or the pixels would be read out of step.
  return encode_raw_png(raw, width, height, 3, "raw RGB(A) buffer too small ({} bytes, expected {})");
}

std::vector<ExtractedImage> extract_pdf_images(QPDF& pdf) {
  std::vector<ExtractedImage> images;
  // The list is a copy made before the loop, so the temporary streams that codec_file adds to the
  // PDF are not visited.
  for (QPDFObjectHandle obj : pdf.getAllObjects()) {
    try {
      if (!obj.isStream()) continue;
      QPDFObjectHandle dict = obj.getDict();
      if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) continue;
      const std::vector<std::string> filters = filter_names(dict.getKey("/Filter"));
      // A missing size becomes 0. That rules out a Flate image or a chained codec, but not a lone
      // JPEG, whose own header holds its dimensions.
      const int64_t width = int_or(dict.getKey("/Width"), 0);
      const int64_t height = int_or(dict.getKey("/Height"), 0);
      const int64_t bits = int_or(dict.getKey("/BitsPerComponent"), 8);
      QPDFObjectHandle cs = dict.getKey("/ColorSpace");
      // A colour space written as an array, such as an ICC profile or a palette, leaves this
      // empty. The Flate path then skips the image, while the codec path counts four components
      // for its limit.
      const std::string colour_space = cs.isName() ? cs.getName().substr(1) : "";
      // At most what the declared pixels need, in whatever form they come.
      auto pixel_bytes = [&](uint64_t components) {
        // The product is in bits and the division makes it bytes: 100 x 50 RGB at 8 bits gives
        // 15,000. Dividing a saturated product by 8 also leaves room to add kStreamMargin without
        // overflow.
        return saturating_product({static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                                   static_cast<uint64_t>(std::max<int64_t>(height, 0)), components,
                                   static_cast<uint64_t>(std::clamp<int64_t>(bits, 1, 16))}) / 8;
      };

      const bool dct = has(filters, "DCTDecode");
      if (dct || has(filters, "JPXDecode")) {
        const char* codec = dct ? "DCTDecode" : "JPXDecode";
        // Filters are listed in decoding order, so the image codec has to come last; codec_file
        // strips only the last entry.
        if (filters.back() != codec) {
          common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported filter chain [{}]",
                             object_id(obj), fmt::join(filters, ", "));
          continue;
        }
        // A lone codec stream is copied as stored and cannot grow, so it needs no limit. Any
        // filter before the codec may inflate, and then valid dimensions are required to work one
        // out.
        uint64_t limit = UINT64_MAX;
        if (filters.size() > 1) {
          if (width <= 0 || height <= 0 || !media::within_pixel_budget(width, height)) continue;
          limit = pixel_bytes(components_of(colour_space)) + kStreamMargin;
        }
        auto file = codec_file(pdf, obj, dict, filters.size(), limit);
        if (!file) {
          common::log::debug(kTarget, "extract_pdf_images: decompression failed for {}: {}", object_id(obj),
                             file.error());
          continue;
        }
        images.push_back({std::move(*file), dct ? "jpg" : "jp2"});
        continue;
      }
      // Flate anywhere in the chain is enough at this point; if qpdf cannot undo one of its
      // companions, decoded reports the failure. Images stored without a filter are skipped here
      // too.
      if (!has(filters, "FlateDecode")) {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported filter chain [{}]", object_id(obj),
                    fmt::join(filters, ", "));
        continue;
      }
      if (width <= 0 || height <= 0) continue;
      // Must come before the casts to uint32_t further down, which would silently cut a larger
      // value.
      if (width > UINT32_MAX || height > UINT32_MAX) continue;
      // The PNG step takes one byte per sample, so packed 1, 2 or 4-bit and 16-bit samples would
      // be misread.
      if (bits != 8) {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported bits-per-component {}",
                    object_id(obj), bits);
        continue;
      }
      const bool gray = colour_space == "G" || colour_space == "DeviceGray";
      if (!gray && colour_space != "RGB" && colour_space != "DeviceRGB") {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported colour space {}", object_id(obj),
                    colour_space);
        continue;
      }
      // Checked before decoding, so an oversized bitmap is turned away without being inflated.
      if (auto budget = media::within_pixel_budget(width, height); !budget) {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {}: {}", object_id(obj), budget.error());
        continue;
      }
      auto data = decoded(obj, pixel_bytes(gray ? 1 : 3) + kStreamMargin, qpdf_dl_generalized);
      if (!data) {
        common::log::debug(kTarget, "extract_pdf_images: decompression failed for {}: {}", object_id(obj), data.error());
        continue;
      }
      auto png = gray ? encode_raw_gray_to_png(*data, static_cast<uint32_t>(width), static_cast<uint32_t>(height))
                      : encode_raw_rgba_to_png(*data, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
      if (!png) {
        common::log::debug(kTarget, "extract_pdf_images: PNG re-encode failed for {}: {}", object_id(obj),
                    png.error().to_string());
        continue;
      }
      images.push_back({std::move(*png), "png"});
    } catch (const std::exception&) {
      // A damaged object skips that one image.
    }
  }
  return images;
}

common::Result<stash::StashItem, AugmentError> write_pdf_text_only(const stash::StashItem& item,
                                                                   std::string_view title, std::string_view text,
                                                                   DocumentFormat format,
                                                                   const stdfs::path& target_dir) {
  // pdf_text_to_html is not used here because it always writes an "Images" heading; the Markdown
  // builder leaves that section out for an empty list.
  if (format == DocumentFormat::Html) return write_text_item(item, title, "html", plain_to_html(text), target_dir);
  return write_text_item(item, title, "md", pdf_text_to_markdown(title, text, {}), target_dir);
}

common::Result<stash::StashItem, AugmentError> convert_pdf_with_images(const stash::StashItem& item,
                                                                       const stdfs::path& source,
                                                                       DocumentFormat format, std::string_view text,
                                                                       const stdfs::path& target_dir) {
  const std::string stem = fs::file_stem_or(source, "document");
  QPDF pdf;
  try {
    // Has to precede processFile, since qpdf can already issue warnings while it parses.
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
  } catch (const std::exception& e) {
    const AugmentError error = AugmentError::image_processing(fmt::format("PDF parse failed: {}", e.what()));
    common::log::warn(kTarget, "convert_pdf_with_images: image extraction failed for {}: {}; falling back to text-only output",
               fs::lossy(source), error.to_string());
    // The text was extracted before this call, so a PDF that qpdf cannot open still yields a
    // document.
    return write_pdf_text_only(item, stem, text, format, target_dir);
  }
  std::vector<ExtractedImage> images = extract_pdf_images(pdf);
  // No folder has been made yet, so this return has nothing to clean up.
  if (images.empty()) return write_pdf_text_only(item, stem, text, format, target_dir);

  // Private and noted against the orphan sweep while it is built, like
  // every other output folder.
  const stdfs::path top = TRY(fs::make_output_dir(target_dir));
  const stdfs::path folder = top / stem;
  // The order counts: mkdir creates one level at a time, so the parent comes first.
  for (const stdfs::path& dir : {folder, folder / "images"})
    if (::mkdir(dir.c_str(), 0700) != 0) return common::err(AugmentError::last_io());

  std::vector<std::string> links;
  for (size_t k = 0; k < images.size(); ++k) {
    // The number follows the position in the list, so a failed write leaves a gap. If the second
    // of three fails, the files are img-001 and img-003, while the document labels them Image 1
    // and Image 2.
    const std::string file = fmt::format("img-{:03}.{}", k + 1, images[k].ext);
    const stdfs::path path = folder / "images" / file;
    if (auto w = common::write_file(path, images[k].bytes); !w) {
      common::log::warn(kTarget, "convert_pdf_with_images: failed to write {}: {}; skipping this image so the conversion can complete",
                 fs::lossy(path), w.error().message);
      continue;
    }
    // The link is relative to the document, which sits next to "images", so the folder can be
    // moved as a whole.
    links.push_back("images/" + file);
  }
  // Releases the image data, which may be large, before the document is built.
  images.clear();
  if (links.empty()) {
    // Removes the whole new output folder, as write_text_item makes another one for the fallback
    // file.
    fs::remove_all_quietly(top);
    return write_pdf_text_only(item, stem, text, format, target_dir);
  }

  const bool html = format == DocumentFormat::Html;
  const std::string document = html ? pdf_text_to_html(stem, text, links) : pdf_text_to_markdown(stem, text, links);
  const stdfs::path doc_path = folder / fmt::format("{}.{}", stem, html ? "html" : "md");
  TRY(common::write_file(doc_path, document));

  // Comes after the writes so that the folder's size includes the document as well as the images.
  stash::StashItem out =
      fs::replacement_item(item, stash::StashItemKind::Folder, stem, folder, common::directory_size(folder));
  out.preview = std::string(common::first_chars(document, 1500));
  out.mime_type = "inode/directory";
  return out;
}

}  // namespace augment::document
