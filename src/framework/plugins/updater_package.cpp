/*
 * Finds the installed package folder, unpacks a new package beside it and exchanges the two.
 * locate yields the folder and its parent, unpack fills a hidden staging folder in that parent and
 * checks the result, and swap_in trades the unpacked folder for the installed one. Staging in the
 * same parent keeps both on one file system, which the rename normally needs. No signature is
 * checked here, so the file must be verified before unpack. Once staging exists, a failing step
 * removes it; between unpack and swap_in it belongs to the caller.
 */
#include "framework/plugins/updater_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/file.h"
#include "common/json_parse.h"
#include "common/json_read.h"
#include "common/sys_error.h"

namespace framework::updater::package {
namespace {

namespace fs = std::filesystem;
namespace jr = common::json_read;

// Bounds how much is read into memory for a package description.
constexpr std::uintmax_t kMaxInfoSize = 64 * 1024;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

bool is_regular(const fs::path& p) {
  struct stat st;
  // lstat does not follow links, so a link to a regular file does not count as one.
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The components of an entry name without "." and empty parts ("./" has
// none); nothing when the name is absolute or climbs with "..".
std::optional<std::vector<std::string>> components(std::string_view name) {
  // "app/./bin//x" gives app, bin, x. "app/../x" gives nothing, although it would stay below the
  // staging folder.
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  while (!name.empty()) {
    auto slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

// A link target relative to the link's folder that stays inside the top folder.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Depth inside the top folder of the folder that holds the link.
  long depth = static_cast<long>(link.size()) - 2;
  // For the link app/lib/x the depth starts at 1: "../bin/y" goes 0, 1, 2 and is accepted, while
  // "../../etc" goes 0, -1 and is refused. Testing at each step also refuses a target that leaves
  // the top folder and comes back.
  while (!target.empty()) {
    auto slash = target.find('/');
    std::string_view part = target.substr(0, slash);
    target.remove_prefix(slash == std::string_view::npos ? target.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

std::string archive_text(archive* a) {
  const char* s = archive_error_string(a);
  return s ? s : "unknown archive error";
}

// Entry names are checked here and written below `staging` (a path without
// links, so libarchive's own link check holds for every component).
common::Status<std::string> extract(int fd, const fs::path& staging, std::string& top) {
  auto fail = [](std::string why) { return common::err(fmt::format("invalid update package: {}", why)); };
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return common::err(std::string("out of memory"));
  // Only gzip and tar are enabled, so other archive formats fail to open.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // The secure flags refuse ".." and writing through a link that an earlier entry made. A repeated
  // file does not replace the first one, and modes are applied without the umask.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  // Earlier writes or reads leave the offset elsewhere, so unpacking starts again from the
  // beginning.
  if (lseek(fd, 0, SEEK_SET) != 0) return common::err(common::IoError::last().message);
  if (archive_read_open_fd(in.get(), fd, 64 * 1024) != ARCHIVE_OK) return fail(archive_text(in.get()));
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    // A name that libarchive cannot supply becomes empty, which components refuses.
    std::string name = raw ? raw : "";
    auto parts = components(name);
    if (!parts) return fail(fmt::format("the entry `{}` leaves the package folder", name));
    mode_t type = archive_entry_filetype(entry);
    if (parts->empty() && type == AE_IFDIR) continue;  // "./"
    if (parts->empty()) return fail(fmt::format("the entry `{}` has no name", name));
    // The first named entry fixes the top folder, and later entries must lie in it.
    if (top.empty()) top = (*parts)[0];
    if ((*parts)[0] != top) return fail("the package holds more than one folder");
    // Only the entry's own path is rewritten below staging, not a hard link's target, so hard
    // links are refused.
    if (archive_entry_hardlink(entry)) return fail(fmt::format("the entry `{}` is a hard link", name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target)) {
        return fail(fmt::format("the link `{}` points outside the package folder", name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(fmt::format("the entry `{}` is not a file, folder or link", name));
    }
    // Also refuses a link standing in for the top folder itself.
    if (parts->size() == 1 && type != AE_IFDIR) return fail("the package is not one folder");
    // No set-id bits and nothing writable by others; the owner can always work in it.
    mode_t perm = archive_entry_perm(entry) & 0755;
    // A file with mode 04755 becomes 0755 and one with 0444 becomes 0644. Folders also get owner
    // execute, without which nothing could be created or deleted inside them.
    archive_entry_set_perm(entry, perm | (type == AE_IFDIR ? 0700 : 0600));
    // The path is built from the checked components, not from the raw name.
    fs::path dest = staging;
    for (const auto& p : *parts) dest /= p;
    archive_entry_set_pathname(entry, dest.c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return fail(archive_text(out.get()));
    const void* block;
    size_t size;
    la_int64_t offset;
    int data;
    // Blocks carry their own offsets, so gaps in sparse files are kept. Folders and links have no
    // data and end at once.
    while ((data = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) return fail(archive_text(out.get()));
    }
    if (data != ARCHIVE_EOF) return fail(archive_text(in.get()));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return fail(archive_text(out.get()));
  }
  // Only a proper end of archive passes; a warning from the header read also ends the loop and
  // counts as failure.
  if (rc != ARCHIVE_EOF) return fail(archive_text(in.get()));
  // Closing applies postponed folder times and modes. Doing it here reports errors that the
  // deleter would drop.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return fail(archive_text(out.get()));
  if (top.empty()) return fail("the package is empty");
  return common::Unit{};
}

}  // namespace

common::Result<Info, std::string> read_info(const fs::path& package_json) {
  auto fail = [](std::string_view why) { return common::err(fmt::format("invalid package.json: {}", why)); };
  std::error_code ec;
  if (!is_regular(package_json)) return fail("not a file");
  // A failed size query returns the largest value, so it is refused too.
  if (fs::file_size(package_json, ec) > kMaxInfoSize || ec) return fail("too large");
  // A failed read is treated like an empty file.
  const std::string text = common::read_file(package_json).value_or({});
  auto parsed = common::parse_json(text);
  if (!parsed) return fail(parsed.error() == common::json_too_deep_text() ? parsed.error() : "not JSON");
  const nlohmann::json& json = *parsed;
  Info info;
  if (auto f = jr::object<nlohmann::json>(json, "a package description",
                                          {{"arch", true, jr::text(info.arch)},
                                           {"target", true, jr::text(info.target)},
                                           {"version", true, jr::text(info.version)}})) {
    return fail(*f);
  }
  return info;
}

common::Result<Location, std::string> locate(const fs::path& executable) {
  std::error_code ec;
  // Links are resolved first, so a program started through a link is placed by its real folder.
  fs::path exe = fs::weakly_canonical(executable, ec);
  if (ec) return common::err(std::string(kNotAPackage));
  // Tested before the layout, so a program under /usr gets its own message even if it looks like a
  // package.
  if (exe.string().starts_with("/usr/")) return common::err(std::string(kSystemPackage));
  fs::path bin = exe.parent_path();
  fs::path folder = bin.parent_path();
  // The program must sit in bin below a folder with a readable package.json: /home/u/app/bin/x
  // gives the folder /home/u/app and the parent /home/u. The root is its own parent, which the
  // middle test catches.
  if (bin.filename() != "bin" || folder == bin || !read_info(folder / "package.json")) {
    return common::err(std::string(kNotAPackage));
  }
  fs::path parent = folder.parent_path();
  // The swap changes entries in the parent, and moving a folder to another parent needs write
  // access to the folder as well.
  for (const fs::path* p : {&parent, &folder}) {
    if (access(p->c_str(), W_OK | X_OK) != 0) {
      return common::err(fmt::format("cannot replace {}: {}", p->string(), common::IoError::last().message));
    }
  }
  return Location{folder, parent};
}

common::Result<Unpacked, std::string> unpack(int fd, const Location& at, const Info& expected) {
  // For the folder "app" the name starts with ".app.update-". mkdtemp replaces the X's in place
  // and creates the folder for its owner only.
  std::string templ = (at.parent / ("." + at.folder.filename().string() + ".update-XXXXXX")).string();
  if (!mkdtemp(templ.data())) return common::err(common::IoError::last().message);
  Unpacked u{templ, {}};
  auto fail = [&](std::string why) {
    // The separate error code keeps a failed clean-up from hiding the reason given.
    std::error_code ec;
    fs::remove_all(u.staging, ec);
    return common::err(std::move(why));
  };
  std::string top;
  if (auto done = extract(fd, u.staging, top); !done) return fail(std::move(done).error());
  u.folder = u.staging / top;
  auto info = read_info(u.folder / "package.json");
  if (!info) return fail(fmt::format("invalid update package: {}", info.error()));
  // A valid signature does not show which build was signed, so the package's own description must
  // equal the offer; an older version or another arch stops here.
  if (*info != expected) {
    return fail(fmt::format("the package is {} for {}/{}, but {} for {}/{} was offered", info->version, info->target,
                            info->arch, expected.version, expected.target, expected.arch));
  }
  struct stat st;
  fs::path exe = u.folder / "bin" / "pebblecove";
  // A link is refused here. The owner's execute bit must come from the archive, because extraction
  // adds only read and write to files.
  if (lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
    return fail("invalid update package: no program at bin/pebblecove");
  }
  return u;
}

common::Status<std::string> swap_in(const Unpacked& unpacked, const Location& at) {
  // The exchange is atomic, so the installed path always names a complete folder, old or new. Both
  // paths must exist, and a file system without support for it makes the call fail.
  if (renameat2(AT_FDCWD, unpacked.folder.c_str(), AT_FDCWD, at.folder.c_str(), RENAME_EXCHANGE) != 0) {
    // The error is captured before the clean-up, which can overwrite errno.
    auto e = common::IoError::last();
    std::error_code ec;
    fs::remove_all(unpacked.staging, ec);
    return common::err(fmt::format("cannot swap in the new version: {}", e.message));
  }
  // The old copy now sits in the staging folder; a failure to delete it
  // leaves only a hidden folder behind.
  std::error_code ec;
  fs::remove_all(unpacked.staging, ec);
  return common::Unit{};
}

}  // namespace framework::updater::package
