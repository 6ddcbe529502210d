#pragma once
// Where each entry of a ZIP archive lies in the file, read from its central
// directory and local headers: what libzip does not tell, and what an
// archive built to unpack without end gives away (entries sharing or
// overlapping one compressed body).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace media {

struct ZipEntrySpan {
  uint64_t begin = 0;         // the local header
  uint64_t end = 0;           // just past the compressed data
  uint64_t declared_size = 0;  // unpacked, as the central directory says
};

// The entries in central-directory order (libzip's index order), or why
// the directory could not be read.
common::Result<std::vector<ZipEntrySpan>, std::string> read_zip_layout(const std::filesystem::path& path);

// The first two entries (by index, lower first) whose spans overlap.
std::optional<std::pair<size_t, size_t>> overlapping_entries(const std::vector<ZipEntrySpan>& spans);

// The sum of the declared sizes, stopping at the largest value.
uint64_t declared_total(const std::vector<ZipEntrySpan>& spans);

}  // namespace media
