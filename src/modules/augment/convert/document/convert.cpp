/*
 * Turns a stashed document into plain text, Markdown or HTML and stores the result as a new item.
 * The source kind comes from the file name alone. A source that is not a PDF is read whole, must
 * be valid UTF-8, and passes through one in-memory conversion before write_text_item puts it on
 * disk. A PDF has its text extracted first and takes that same last step only for plain text; for
 * the other formats the text goes on to convert_pdf_with_images, which adds the pictures.
 */
#include "modules/augment/convert/document/convert.h"


#include <fmt/format.h>

#include "common/file.h"
#include "common/utf8.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/document/markdown.h"
#include "modules/augment/convert/document/pdf_images.h"
#include "modules/augment/convert/document/pdf_text.h"
#include "modules/augment/convert/document/text.h"
#include "modules/augment/fs_util.h"

namespace augment::document {

namespace stdfs = std::filesystem;

DocumentSource source_of(const stdfs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  // A dot in first place does not start an extension, so ".txt" is Other while "a.txt" is
  // PlainText. Without the npos test a file named just "md" would pass as Markdown, because
  // name_extension answers the whole name when there is no dot.
  if (dot == std::string::npos || dot == 0) return DocumentSource::Other;
  const std::string ext = convert::name_extension(name);
  if (!common::is_valid_utf8(ext)) return DocumentSource::Other;
  if (ext == "md" || ext == "markdown") return DocumentSource::Markdown;
  if (ext == "htm" || ext == "html") return DocumentSource::Html;
  if (ext == "txt" || ext == "text" || ext == "log" || ext == "cfg" || ext == "ini") return DocumentSource::PlainText;
  if (ext == "pdf") return DocumentSource::Pdf;
  return DocumentSource::Other;
}

namespace {

common::Result<std::string, AugmentError> read_utf8(const stdfs::path& path) {
  std::string bytes = TRY(common::read_file(path));
  if (!common::is_valid_utf8(bytes))
    return common::err(AugmentError::from_io(common::IoError::other("stream did not contain valid UTF-8")));
  return bytes;
}

// An HTML source gets html_to_plain for both other formats, so a Markdown target receives plain
// text here. Markdown or plain text bound for Markdown comes back unchanged.
std::string converted_text(DocumentSource source, DocumentFormat format, std::string text) {
  switch (source) {
    case DocumentSource::Markdown:
      if (format == DocumentFormat::PlainText) return markdown_to_plain(text);
      if (format == DocumentFormat::Html) return markdown_to_html(text);
      return text;
    case DocumentSource::Html:
      return format == DocumentFormat::Html ? text : html_to_plain(text);
    // Other lands here beside PlainText: a file with an unknown extension is treated as text once
    // it has passed the UTF-8 check. Pdf does not arrive, as convert handles it before.
    default:
      return format == DocumentFormat::Html ? plain_to_html(text) : text;
  }
}

}  // namespace

common::Result<stash::StashItem, AugmentError> write_text_item(const stash::StashItem& item, std::string_view stem,
                                                               std::string_view ext, std::string_view text,
                                                               const stdfs::path& target_dir) {
  const std::string name = fmt::format("{}.{}", stem, ext);
  const stdfs::path out_path = TRY(fs::make_output_dir(target_dir)) / name;
  TRY(common::write_file(out_path, text));
  // The size is taken from the file on disk, so this has to follow the write.
  stash::StashItem out =
      fs::replacement_item(item, stash::StashItemKind::Text, name, out_path, common::size_or_zero(out_path));
  out.preview = std::string(common::first_chars(text, 1500));
  out.mime_type = stash::types::infer_mime_type(name);
  return out;
}

common::Result<stash::StashItem, AugmentError> convert(const stash::StashItem& item, const stdfs::path& source,
                                                       DocumentFormat format, const stdfs::path& target_dir) {
  const DocumentSource kind = source_of(source);
  std::string text;
  if (kind == DocumentSource::Pdf) {
    auto extracted = extract_pdf_text(source);
    if (!extracted)
      return common::err(AugmentError::image_processing(fmt::format("PDF extraction failed: {}", extracted.error())));
    if (format != DocumentFormat::PlainText)
      return convert_pdf_with_images(item, source, format, *extracted, target_dir);
    // The move waits until the image branch has returned, since that branch still reads the
    // extracted text.
    text = std::move(*extracted);
  } else {
    text = converted_text(kind, format, TRY(read_utf8(source)));
  }
  return write_text_item(item, fs::file_stem_or(source, "document"), convert::output_extension(format), text,
                         target_dir);
}

}  // namespace augment::document
