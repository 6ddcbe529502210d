#include "modules/augment/archive/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/file.h"
#include "media/zip_layout.h"
#include "media/zip_reader.h"
#include "modules/augment/archive/zip_writer.h"
#include "modules/augment/fs_util.h"
#include "modules/augment/staging/staging.h"

namespace augment::archive {

namespace stdfs = std::filesystem;

namespace {

const std::string* source_path(const stash::StashItem& item) {
  if (item.staged_path) return &*item.staged_path;
  if (item.path) return &*item.path;
  return nullptr;
}

AugmentError source_missing() { return AugmentError::from_io(common::IoError{ENOENT, "source path missing"}); }

// The source path of an item that must exist, or the error to answer.
common::Result<stdfs::path, AugmentError> existing_source(const stash::StashItem& item, struct stat& st) {
  const std::string* source = source_path(item);
  if (source == nullptr) return common::err(AugmentError::unsupported_item());
  if (::stat(source->c_str(), &st) != 0) return common::err(source_missing());
  return stdfs::path(*source);
}

std::string entry_name(const stdfs::path& relative) {
  std::string name = fs::lossy(relative);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

}  // namespace

common::Status<AugmentError> write_file_entry(zip_t* archive, const stdfs::path& path, const std::string& name) {
  // The data is streamed from the file when the archive is finished; check
  // now that it can be opened so a failure is an I/O error of this entry.
  TRY(common::open_file(path, O_RDONLY));
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, nullptr);
  if (source == nullptr) return common::err(zip_error(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return common::err(zip_error(archive));
  }
  return apply_entry_settings(archive, index, false);
}

common::Status<AugmentError> write_dir_recursive(zip_t* archive, const stdfs::path& base, const stdfs::path& dir,
                                                 WalkGuard& guard) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return common::err(AugmentError::last_io());
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        AugmentError e = AugmentError::last_io();
        ::closedir(listing);
        return common::err(std::move(e));
      }
      break;
    }
    const std::string_view n(entry->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(listing);

  for (const std::string& n : names) {
    const stdfs::path path = dir / n;
    const stdfs::path relative = path.lexically_relative(base);
    if (relative.empty()) return common::err(AugmentError::zip(fmt::format("path strip failed: {}", fs::lossy(path))));
    const std::string name = entry_name(relative);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;  // broken link or gone
    if (S_ISDIR(st.st_mode)) {
      const WalkGuard::FileId id{st.st_dev, st.st_ino};
      if (id == guard.output_dir || guard.on_path.count(id) != 0) continue;
      const zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      if (index < 0) return common::err(zip_error(archive));
      TRY(apply_entry_settings(archive, index, true));
      guard.on_path.insert(id);
      auto s = write_dir_recursive(archive, base, path, guard);
      guard.on_path.erase(id);
      if (!s) return s;
    } else if (S_ISREG(st.st_mode)) {
      TRY(write_file_entry(archive, path, name));
    }
  }
  return common::Unit{};
}

common::Result<stash::StashItem, AugmentError> compress_to_zip(const stash::StashItem& item) {
  struct stat src_st {};
  const stdfs::path source = TRY(existing_source(item, src_st));
  const std::string name = fs::file_stem_or(source, "archive") + ".zip";
  const stdfs::path dir = TRY(fs::make_output_dir(staging::get_staging_root()));
  const stdfs::path archive_path = dir / name;

  auto fail = [&](AugmentError e) -> common::Result<stash::StashItem, AugmentError> {
    fs::remove_all_quietly(dir);
    return common::err(std::move(e));
  };
  auto opened = create_archive(archive_path);
  if (!opened) return fail(std::move(opened).error());
  zip_t* archive = *opened;

  common::Status<AugmentError> written = common::Unit{};
  if (S_ISDIR(src_st.st_mode)) {
    WalkGuard guard;
    struct stat out_st {};
    if (::stat(dir.c_str(), &out_st) == 0) guard.output_dir = {out_st.st_dev, out_st.st_ino};
    guard.on_path.insert({src_st.st_dev, src_st.st_ino});
    written = write_dir_recursive(archive, source, source, guard);
  } else {
    written = write_file_entry(archive, source, fs::file_name_or(source, "file"));
  }
  if (!written) {
    zip_discard(archive);
    return fail(std::move(written).error());
  }
  if (auto finished = finish_archive(archive, archive_path); !finished) return fail(std::move(finished).error());

  stash::StashItem out = fs::replacement_item(item, stash::types::infer_item_kind_with_dir(name, false), name,
                                              archive_path, common::size_or_zero(archive_path));
  out.mime_type = "application/zip";
  return out;
}

namespace {

// Left free on the target disk after an extraction.
constexpr uint64_t kFreeSpaceMargin = uint64_t{64} << 20;

// The entry name as a path inside the extraction folder, or nothing when it
// is absolute, holds a NUL or climbs above the folder.
std::optional<stdfs::path> enclosed_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (!name.empty() && name.front() == '/') return std::nullopt;
  stdfs::path out;
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return std::nullopt;
      --depth;
      out = out.parent_path();
    } else if (!part.empty() && part != ".") {
      ++depth;
      out /= std::string(part);
    }
    start = end + 1;
  }
  return out;
}

common::Status<AugmentError> extract_entry(const media::ZipReader& archive, uint64_t index, const stdfs::path& out,
                                           bool is_dir, uint64_t declared_size) {
  std::error_code ec;
  if (is_dir) {
    stdfs::create_directories(out, ec);
    if (ec) return common::err(AugmentError::from_io(common::IoError::from(ec)));
    return common::Unit{};
  }
  if (out.has_parent_path()) {
    stdfs::create_directories(out.parent_path(), ec);
    if (ec) return common::err(AugmentError::from_io(common::IoError::from(ec)));
  }
  auto entry = archive.open_entry(index);
  if (!entry) return common::err(AugmentError::zip(zip_error_text(archive.error())));
  common::Fd fd = TRY(common::open_file(out, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  std::vector<char> buffer(65536);
  uint64_t written = 0;
  for (;;) {
    auto n = entry->read(buffer.data(), buffer.size());
    if (!n) return common::err(AugmentError::zip(zip_error_text(entry->error())));
    if (*n == 0) break;
    if (*n > declared_size - written) {
      return common::err(AugmentError::zip(
          fmt::format("archive entry {} unpacks past its declared size of {} bytes", index, declared_size)));
    }
    written += *n;
    TRY(common::write_all(fd.get(), std::string_view(buffer.data(), *n)));
  }
  TRY(fd.close());
  return common::Unit{};
}

}  // namespace

common::Result<stash::StashItem, AugmentError> extract_zip(const stash::StashItem& item) {
  struct stat src_st {};
  const stdfs::path source = TRY(existing_source(item, src_st));
  const std::string stem = fs::file_stem_or(source, "extracted");

  // Read the whole central directory and refuse unsafe or encrypted entries
  // before anything is created on disk.
  auto opened = media::ZipReader::open(source);
  if (!opened) return common::err(AugmentError::zip(zip_error_text(opened.error())));
  const media::ZipReader& archive = *opened;
  struct Planned {
    stdfs::path relative;
    bool is_dir;
  };
  std::vector<Planned> plan;
  const uint64_t count = archive.entry_count();
  plan.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto entry = archive.entry(i);
    if (!entry) return common::err(AugmentError::zip(zip_error_text(archive.error())));
    if (entry->encrypted) return common::err(AugmentError::zip(zip_error_text(ZIP_ER_NOPASSWD)));
    const std::string_view name(entry->name);
    auto enclosed = enclosed_name(name);
    if (!enclosed)
      return common::err(AugmentError::zip(fmt::format("archive entry {} has an unsafe path; refusing to extract", i)));
    const bool is_dir = !name.empty() && (name.back() == '/' || name.back() == '\\');
    plan.push_back({std::move(*enclosed), is_dir});
  }

  // Where each entry lies, so an archive built to unpack without end is
  // refused before anything is written.
  auto layout = media::read_zip_layout(source);
  if (!layout) return common::err(AugmentError::zip(std::move(layout).error()));
  if (layout->size() != plan.size()) return common::err(AugmentError::zip("the archive's central directory cannot be read"));
  if (auto pair = media::overlapping_entries(*layout)) {
    return common::err(AugmentError::zip(
        fmt::format("archive entries {} and {} overlap in the file; refusing to extract", pair->first, pair->second)));
  }

  const stdfs::path dir = TRY(fs::make_output_dir(staging::get_staging_root()));
  auto fail = [&](AugmentError e) -> common::Result<stash::StashItem, AugmentError> {
    fs::remove_all_quietly(dir);
    return common::err(std::move(e));
  };
  const uint64_t total = media::declared_total(*layout);
  struct statvfs disk {};
  if (::statvfs(dir.c_str(), &disk) != 0) return fail(AugmentError::last_io());
  const uint64_t free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
  if (total > free_bytes || free_bytes - total < kFreeSpaceMargin) {
    return fail(AugmentError::zip(fmt::format(
        "archive unpacks to {} bytes, more than the target disk can take; refusing to extract", total)));
  }
  const stdfs::path out_dir = dir / stem;
  if (::mkdir(out_dir.c_str(), 0777) != 0) return fail(AugmentError::last_io());
  for (size_t i = 0; i < plan.size(); ++i) {
    auto s = extract_entry(archive, i, out_dir / plan[i].relative, plan[i].is_dir, (*layout)[i].declared_size);
    if (!s) return fail(std::move(s).error());
  }

  stash::StashItem out =
      fs::replacement_item(item, stash::StashItemKind::Folder, stem, out_dir, common::directory_size(out_dir));
  out.mime_type = stash::types::infer_mime_type(stem);
  return out;
}

bool is_zip_archive(const stash::StashItem& item) {
  const std::string_view name(item.name);
  const size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'z' && lower(ext[1]) == 'i' && lower(ext[2]) == 'p';
}

}  // namespace augment::archive
