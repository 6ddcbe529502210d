/*
 * Packs a stashed file or folder into a ZIP and unpacks a stashed ZIP into a folder, answering a
 * replacement item that points at the result. Packing walks the source by folder descriptors and
 * hands open files to a ZipWriter, whose finish() must succeed before the result counts. Unpacking
 * first checks names, encryption and layout, then makes an output folder, compares the declared
 * total with the free space, creates the subfolders on one thread and unpacks files on several.
 * One entry index ties together the vectors of paths, folder flags and layout. A failure after the
 * output folder was made removes that folder.
 */
#include "modules/augment/archive/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/file.h"
#include "common/thread.h"
#include "common/utf8.h"
#include "media/zip_layout.h"
#include "media/zip_reader.h"
#include "modules/augment/archive/zip_errors.h"
#include "modules/augment/archive/zip_writer.h"
#include "modules/augment/fs_util.h"
#include "modules/augment/staging/staging.h"

namespace augment::archive {

namespace stdfs = std::filesystem;

namespace {

// `staged_path` wins when both paths are set. The pointer refers into `item`, so it must not
// outlive it; null means that neither path is set.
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
  // The stat follows symbolic links, so `st` describes the target, and compress_to_zip later reads
  // its mode to tell a folder from a file. A failure is answered as ENOENT whatever errno says.
  if (::stat(source->c_str(), &st) != 0) return common::err(source_missing());
  return stdfs::path(*source);
}

// One component of an entry name: lossy UTF-8, "\\" turned into "/".
std::string entry_name(std::string_view component) {
  std::string name = common::decode_utf8_lossy(component);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

}  // namespace

common::Status<AugmentError> write_file_entry(ZipWriter& archive, int dir, const char* path, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging should the path name a FIFO, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The descriptor then belongs to the writer.
  common::Fd file = TRY(staging::open_at(dir, path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  return archive.add_file(std::move(file), name);
}

// Walks depth first, adding a folder's entry before its contents. The levels share one `prefix`:
// it is cut back to its length on entry before a name is appended, and again at the end, so the
// caller finds it as it was. With "a/" passed in, the subfolder b makes it "a/b/" for the nested
// call, and the next name starts from "a/" again. After an error the prefix is left as it stood.
common::Status<AugmentError> write_dir_recursive(ZipWriter& archive, int dir, std::string& prefix, WalkGuard& guard) {
  const std::vector<std::string> names = TRY(staging::list_names(dir));
  const size_t prefix_size = prefix.size();
  for (const std::string& n : names) {
    prefix.resize(prefix_size);
    // The converted name serves the archive alone. The stat and open calls below use the raw bytes
    // of `n`, because a name decoded with losses may not match what is on disk.
    prefix += entry_name(n);
    struct stat st {};
    if (::fstatat(dir, n.c_str(), &st, 0) != 0) continue;  // broken link or gone
    // Folders are entered and regular files stored; other kinds, such as sockets and FIFOs, are
    // left out without an error.
    if (S_ISDIR(st.st_mode)) {
      const WalkGuard::FileId id{st.st_dev, st.st_ino};
      // Folders are compared by device and inode, because a link can reach the same folder under
      // another name. An id leaves `on_path` once its subtree is done, so a folder linked from two
      // siblings is stored twice, while a link back to a parent is skipped.
      if (id == guard.output_dir || guard.on_path.count(id) != 0) continue;
      common::Fd sub = TRY(staging::open_at(dir, n.c_str(), O_RDONLY | O_DIRECTORY));
      prefix += '/';
      TRY(archive.add_folder(prefix));
      guard.on_path.insert(id);
      auto s = write_dir_recursive(archive, sub.get(), prefix, guard);
      guard.on_path.erase(id);
      if (!s) return s;
    } else if (S_ISREG(st.st_mode)) {
      TRY(write_file_entry(archive, dir, n.c_str(), prefix));
    }
  }
  prefix.resize(prefix_size);
  return common::Unit{};
}

common::Result<stash::StashItem, AugmentError> compress_to_zip(const stash::StashItem& item) {
  struct stat src_st {};
  const stdfs::path source = TRY(existing_source(item, src_st));
  const std::string name = fs::file_stem_or(source, "archive") + ".zip";
  const stdfs::path dir = TRY(fs::make_output_dir(staging::get_staging_root()));
  const stdfs::path archive_path = dir / name;

  // The lambda collects the early returns of TRY in one status. Leaving it also destroys the
  // writer, so the archive is closed before the failure branch below removes its folder.
  auto written = [&]() -> common::Status<AugmentError> {
    std::unique_ptr<ZipWriter> archive = TRY(ZipWriter::create(archive_path));
    if (S_ISDIR(src_st.st_mode)) {
      WalkGuard guard;
      struct stat out_st {};
      if (::stat(dir.c_str(), &out_st) == 0) guard.output_dir = {out_st.st_dev, out_st.st_ino};
      // The source's own id goes in too, so a link back to the top is skipped like a link to a
      // deeper parent.
      guard.on_path.insert({src_st.st_dev, src_st.st_ino});
      common::Fd top = TRY(staging::open_at(AT_FDCWD, source.c_str(), O_RDONLY | O_DIRECTORY));
      // The prefix starts empty, so entry names begin below the source folder: a folder holding
      // a.png gives the entry "a.png", without the folder's own name in front.
      std::string prefix;
      TRY(write_dir_recursive(*archive, top.get(), prefix, guard));
    } else {
      TRY(write_file_entry(*archive, AT_FDCWD, source.c_str(), fs::file_name_or(source, "file")));
    }
    // Chunks may still be queued here, so the status of finish() decides whether the archive is
    // whole.
    return archive->finish();
  }();
  if (!written) {
    fs::remove_all_quietly(dir);
    return common::err(std::move(written).error());
  }

  // The size is taken after the writer is gone, so it includes the central directory that finish()
  // wrote.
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
  // A NUL would end the path early in a system call, so the file opened would differ from the name
  // checked here.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (!name.empty() && name.front() == '/') return std::nullopt;
  stdfs::path out;
  // `depth` counts the components held in `out`. A ".." takes one back and is refused at zero:
  // "a/../b" gives "b", but in "a/../../b" the second ".." finds nothing left to take back.
  int depth = 0;
  size_t start = 0;
  // The `<=` lets a name ending in "/" yield one last empty part, which is skipped. An empty name
  // gives an empty path.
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

// Unpacks one file entry; its folder is there already.
common::Status<AugmentError> extract_entry(const media::ZipReader& archive, uint64_t index, const stdfs::path& out,
                                           uint64_t declared_size) {
  auto entry = archive.open_entry(index);
  if (!entry) return common::err(AugmentError::zip(zip_error_text(archive.error())));
  // O_TRUNC lets a later entry with the same path replace what an earlier one wrote.
  common::Fd fd = TRY(common::open_file(out, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  std::vector<char> buffer(65536);
  uint64_t written = 0;
  for (;;) {
    auto n = entry->read(buffer.data(), buffer.size());
    if (!n) return common::err(AugmentError::zip(zip_error_text(entry->error())));
    if (*n == 0) break;
    // The subtraction cannot wrap, because this test keeps `written` from passing `declared_size`.
    // With 100 bytes declared and 90 written, a block of 11 is refused before it reaches the disk.
    if (*n > declared_size - written) {
      return common::err(AugmentError::zip(
          fmt::format("archive entry {} unpacks past its declared size of {} bytes", index, declared_size)));
    }
    written += *n;
    TRY(common::write_all(fd.get(), std::string_view(buffer.data(), *n)));
  }
  // Closing by hand lets an error reported at close fail the entry instead of going unnoticed.
  TRY(fd.close());
  return common::Unit{};
}

// Creates every folder the entries need, in entry order.
common::Status<AugmentError> make_folders(const stdfs::path& out_dir, const std::vector<stdfs::path>& relative,
                                          const std::vector<bool>& is_dir) {
  std::error_code ec;
  for (size_t i = 0; i < relative.size(); ++i) {
    const stdfs::path out = out_dir / relative[i];
    // A file entry brings in its parent folder, so an archive without folder entries works too.
    // Folders that exist already are no error, which lets entries share parents. Doing this ahead
    // of the workers means extract_entry need not create folders.
    stdfs::create_directories(is_dir[i] ? out : out.parent_path(), ec);
    if (ec) return common::err(AugmentError::from_io(common::IoError::from(ec)));
  }
  return common::Unit{};
}

// Unpacks the file entries on as many threads as there are cores, each with
// its own reader of the archive. Entries of one name stay on one thread, in
// entry order, so the last one wins as it would one after another. The
// largest groups are taken first, so no large entry is left to unpack alone
// at the end. The error answered is that of the first group in entry order
// that failed.
common::Status<AugmentError> extract_files(const stdfs::path& source, const stdfs::path& out_dir,
                                           const std::vector<stdfs::path>& relative, const std::vector<bool>& is_dir,
                                           const std::vector<media::ZipEntrySpan>& layout) {
  // A group holds the indices of the file entries that share one output path. The paths are
  // already resolved, so "a" and "./a" fall together. Entries a, b, a give the groups {0, 2} and
  // {1}, numbered by first appearance.
  std::vector<std::vector<uint64_t>> groups;
  {
    std::unordered_map<std::string, size_t> group_of;
    for (size_t i = 0; i < relative.size(); ++i) {
      if (is_dir[i]) continue;
      auto [it, fresh] = group_of.try_emplace(relative[i].native(), groups.size());
      if (fresh) groups.emplace_back();
      groups[it->second].push_back(i);
    }
  }
  if (groups.empty()) return common::Unit{};
  // The declared sizes were checked against the free disk space: their sums stay small.
  std::vector<uint64_t> group_size(groups.size(), 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (uint64_t i : groups[g]) group_size[g] += layout[i].declared_size;
  }
  // `order` lists group numbers by falling size: sizes 5, 90 and 20 give 1, 2, 0. The stable sort
  // keeps groups of equal size in entry order.
  std::vector<size_t> order(groups.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return group_size[a] > group_size[b]; });
  const size_t threads = std::min<size_t>(common::usable_cores(), groups.size());

  std::atomic<size_t> next{0};
  std::mutex mu;
  // This start value is above the real group numbers, so stopped_before answers false until a
  // failure is recorded.
  size_t failed_group = groups.size();
  std::optional<AugmentError> failure;
  auto fail = [&](size_t g, AugmentError e) {
    std::lock_guard lock(mu);
    // The lowest group number wins whichever thread fails first, so the error among recorded
    // failures does not depend on timing.
    if (g < failed_group) {
      failed_group = g;
      failure = std::move(e);
    }
  };
  // Groups before the failed one must still run, because one of them may fail and become the error
  // to answer. Once group 4 has failed, group 6 is skipped and group 2 is not.
  auto stopped_before = [&](size_t g) {
    std::lock_guard lock(mu);
    return g > failed_group;
  };
  auto work = [&] {
    std::optional<media::ZipReader> reader;
    // The atomic increment hands each position in `order` to one thread. The reader is opened at a
    // thread's first group to unpack, so a thread that finds no work opens nothing.
    for (size_t n = next++; n < order.size(); n = next++) {
      const size_t g = order[n];
      if (stopped_before(g)) continue;
      if (!reader) {
        auto opened = media::ZipReader::open(source);
        if (!opened) return fail(g, AugmentError::zip(zip_error_text(opened.error())));
        reader.emplace(std::move(*opened));
      }
      for (uint64_t i : groups[g]) {
        auto s = extract_entry(*reader, i, out_dir / relative[i], layout[i].declared_size);
        if (!s) {
          fail(g, std::move(s).error());
          // The rest of this group is dropped, but the thread goes on, as a group with a lower
          // number may still be waiting.
          break;
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  // The count starts at 1 because the calling thread does a share itself; with one group no helper
  // is started.
  for (size_t t = 1; t < threads; ++t) helpers.push_back(common::start_thread(kUnzipThreadName, work));
  work();
  // The helpers use this function's locals by reference, so they must end before `failure` is read
  // without the lock and before the function returns.
  for (std::thread& t : helpers) t.join();
  if (failure) return common::err(std::move(*failure));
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
  std::vector<stdfs::path> relative;
  std::vector<bool> is_dir;
  const uint64_t count = archive.entry_count();
  relative.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto entry = archive.entry(i);
    if (!entry) return common::err(AugmentError::zip(zip_error_text(archive.error())));
    if (entry->encrypted) return common::err(AugmentError::zip(zip_error_text(ZIP_ER_NOPASSWD)));
    const std::string_view name(entry->name);
    auto enclosed = enclosed_name(name);
    if (!enclosed)
      return common::err(AugmentError::zip(fmt::format("archive entry {} has an unsafe path; refusing to extract", i)));
    relative.push_back(std::move(*enclosed));
    is_dir.push_back(!name.empty() && (name.back() == '/' || name.back() == '\\'));
  }

  // Where each entry lies, so an archive built to unpack without end is
  // refused before anything is written.
  auto layout = media::read_zip_layout(source);
  if (!layout) return common::err(AugmentError::zip(std::move(layout).error()));
  // Both readings of the central directory must agree on the number of entries, because one index
  // is used for `relative`, `is_dir` and the layout from here on.
  if (layout->size() != relative.size()) return common::err(AugmentError::zip("the archive's central directory cannot be read"));
  if (auto pair = media::overlapping_entries(*layout)) {
    return common::err(AugmentError::zip(
        fmt::format("archive entries {} and {} overlap in the file; refusing to extract", pair->first, pair->second)));
  }

  const stdfs::path dir = TRY(fs::make_output_dir(staging::get_staging_root()));
  // The output folder exists from here on, so later errors go through `fail`, which removes it
  // with whatever was unpacked.
  auto fail = [&](AugmentError e) -> common::Result<stash::StashItem, AugmentError> {
    fs::remove_all_quietly(dir);
    return common::err(std::move(e));
  };
  const uint64_t total = media::declared_total(*layout);
  struct statvfs disk {};
  if (::statvfs(dir.c_str(), &disk) != 0) return fail(AugmentError::last_io());
  // `f_bavail` counts blocks of `f_frsize` bytes and leaves out those reserved for privileged
  // users.
  const uint64_t free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
  // The first test keeps the subtraction from wrapping. With 1000 MiB free, 936 MiB passes because
  // 64 MiB remain, and 937 MiB is refused.
  if (total > free_bytes || free_bytes - total < kFreeSpaceMargin) {
    return fail(AugmentError::zip(fmt::format(
        "archive unpacks to {} bytes, more than the target disk can take; refusing to extract", total)));
  }
  const stdfs::path out_dir = dir / stem;
  if (::mkdir(out_dir.c_str(), 0777) != 0) return fail(AugmentError::last_io());
  if (auto s = make_folders(out_dir, relative, is_dir); !s) return fail(std::move(s).error());
  if (auto s = extract_files(source, out_dir, relative, is_dir, *layout); !s) return fail(std::move(s).error());

  stash::StashItem out =
      fs::replacement_item(item, stash::StashItemKind::Folder, stem, out_dir, common::directory_size(out_dir));
  out.mime_type = stash::types::infer_mime_type(stem);
  return out;
}

// Judges by the name alone, without opening the file. The last dot decides: "a.ZIP" passes and
// "a.zip.bak" does not. A name without a dot is compared whole.
bool is_zip_archive(const stash::StashItem& item) {
  const std::string_view name(item.name);
  const size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'z' && lower(ext[1]) == 'i' && lower(ext[2]) == 'p';
}

}  // namespace augment::archive
