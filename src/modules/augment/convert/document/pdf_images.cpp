#include "modules/augment/convert/document/pdf_images.h"

#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

// qpdf 11: shared_ptr everywhere, no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vips/vips8>

#include "common/file.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "common/log.h"
#include "media/vips.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/document/pdf_builders.h"
#include "modules/augment/convert/document/text.h"
#include "modules/augment/fs_util.h"

namespace augment::document {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "augment";

std::string object_id(QPDFObjectHandle& obj) { return fmt::format("({}, {})", obj.getObjectID(), obj.getGeneration()); }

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

int64_t int_or(QPDFObjectHandle value, int64_t fallback) {
  return value.isInteger() ? value.getIntValue() : fallback;
}

std::string buffer_bytes(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

common::Result<std::string, AugmentError> encode_raw_png(std::string_view raw, uint32_t width, uint32_t height,
                                                         int bands, const char* too_small) {
  const uint64_t needed = static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bands);
  if (raw.size() < needed)
    return common::err(AugmentError::image_processing(fmt::format(fmt::runtime(too_small), raw.size(), needed)));
  media::ensure_vips();
  try {
    vips::VImage img = vips::VImage::new_from_memory(const_cast<char*>(raw.data()), needed, static_cast<int>(width),
                                                     static_cast<int>(height), bands, VIPS_FORMAT_UCHAR);
    img = img.copy(vips::VImage::option()->set(
        "interpretation", bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    void* buf = nullptr;
    size_t len = 0;
    img.write_to_buffer(".png", &buf, &len);
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    return out;
  } catch (const vips::VError& e) {
    return common::err(AugmentError::image_processing(fmt::format("PNG encode failed: {}", e.what())));
  }
}

}  // namespace

common::Result<std::string, AugmentError> encode_raw_gray_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height) {
  return encode_raw_png(raw, width, height, 1, "raw gray buffer too small ({} bytes, expected {})");
}

common::Result<std::string, AugmentError> encode_raw_rgba_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height) {
  return encode_raw_png(raw, width, height, 3, "raw RGB(A) buffer too small ({} bytes, expected {})");
}

std::vector<ExtractedImage> extract_pdf_images(QPDF& pdf) {
  std::vector<ExtractedImage> images;
  for (QPDFObjectHandle obj : pdf.getAllObjects()) {
    try {
      if (!obj.isStream()) continue;
      QPDFObjectHandle dict = obj.getDict();
      if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) continue;
      const std::vector<std::string> filters = filter_names(dict.getKey("/Filter"));
      if (has(filters, "DCTDecode")) {
        images.push_back({buffer_bytes(obj.getRawStreamData()), "jpg"});
        continue;
      }
      if (has(filters, "JPXDecode")) {
        images.push_back({buffer_bytes(obj.getRawStreamData()), "jp2"});
        continue;
      }
      if (!has(filters, "FlateDecode")) {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported filter chain [{}]", object_id(obj),
                    fmt::join(filters, ", "));
        continue;
      }
      const int64_t width = int_or(dict.getKey("/Width"), 0);
      const int64_t height = int_or(dict.getKey("/Height"), 0);
      const int64_t bits = int_or(dict.getKey("/BitsPerComponent"), 8);
      QPDFObjectHandle cs = dict.getKey("/ColorSpace");
      const std::string colour_space = cs.isName() ? cs.getName().substr(1) : "";
      if (width <= 0 || height <= 0) continue;
      if (width > UINT32_MAX || height > UINT32_MAX) continue;
      if (bits != 8) {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported bits-per-component {}",
                    object_id(obj), bits);
        continue;
      }
      std::string data;
      try {
        data = buffer_bytes(obj.getStreamData(qpdf_dl_generalized));
      } catch (const std::exception& e) {
        common::log::debug(kTarget, "extract_pdf_images: decompression failed for {}: {}", object_id(obj), e.what());
        continue;
      }
      common::Result<std::string, AugmentError> png = common::err(AugmentError::unsupported_item());
      if (colour_space == "G" || colour_space == "DeviceGray") {
        png = encode_raw_gray_to_png(data, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
      } else if (colour_space == "RGB" || colour_space == "DeviceRGB") {
        png = encode_raw_rgba_to_png(data, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
      } else {
        common::log::debug(kTarget, "extract_pdf_images: skipping image {} with unsupported colour space {}", object_id(obj),
                    colour_space);
        continue;
      }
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
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
  } catch (const std::exception& e) {
    const AugmentError error = AugmentError::image_processing(fmt::format("PDF parse failed: {}", e.what()));
    common::log::warn(kTarget, "convert_pdf_with_images: image extraction failed for {}: {}; falling back to text-only output",
               fs::lossy(source), error.to_string());
    return write_pdf_text_only(item, stem, text, format, target_dir);
  }
  std::vector<ExtractedImage> images = extract_pdf_images(pdf);
  if (images.empty()) return write_pdf_text_only(item, stem, text, format, target_dir);

  const stdfs::path top = target_dir / common::uuid_v4();
  const stdfs::path folder = top / stem;
  std::error_code ec;
  stdfs::create_directories(folder / "images", ec);
  if (ec) return common::err(AugmentError::from_io(common::IoError::from(ec)));

  std::vector<std::string> links;
  for (size_t k = 0; k < images.size(); ++k) {
    const std::string file = fmt::format("img-{:03}.{}", k + 1, images[k].ext);
    const stdfs::path path = folder / "images" / file;
    if (auto w = common::write_file(path, images[k].bytes); !w) {
      common::log::warn(kTarget, "convert_pdf_with_images: failed to write {}: {}; skipping this image so the conversion can complete",
                 fs::lossy(path), w.error().message);
      continue;
    }
    links.push_back("images/" + file);
  }
  images.clear();
  if (links.empty()) {
    fs::remove_all_quietly(top);
    return write_pdf_text_only(item, stem, text, format, target_dir);
  }

  const bool html = format == DocumentFormat::Html;
  const std::string document = html ? pdf_text_to_html(stem, text, links) : pdf_text_to_markdown(stem, text, links);
  const stdfs::path doc_path = folder / fmt::format("{}.{}", stem, html ? "html" : "md");
  TRY(common::write_file(doc_path, document));

  stash::StashItem out =
      fs::replacement_item(item, stash::StashItemKind::Folder, stem, folder, common::directory_size(folder));
  out.preview = std::string(common::first_chars(document, 1500));
  out.mime_type = "inode/directory";
  return out;
}

}  // namespace augment::document
