#pragma once
// The front end's files, compressed into the executable at build time.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace framework {

struct EmbeddedFile {
  std::string_view path;  // with a leading "/"
  const unsigned char* data;
  std::size_t size;           // stored (Brotli) bytes
  std::size_t original_size;  // bytes after decompression
};

// Source expressions ("'sha256-…'") recorded for one page.
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
};

struct AssetSet {
  std::span<const EmbeddedFile> files;  // ordered by path
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageHashes> page_hashes;

  const EmbeddedFile* find(std::string_view path) const;
  const PageHashes* hashes_for(std::string_view page) const;
};

// The whole file, decompressed.
common::Result<std::string, std::string> decompress(const EmbeddedFile& file);

// The MIME type the scheme answers for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace framework
