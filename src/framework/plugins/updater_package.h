#pragma once
// Installed packages: a folder holding bin/pebblecove and package.json
// {"version", "target", "arch"}, in a place the user can write. An update
// is unpacked beside it and swapped in with one atomic exchange.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace framework::updater::package {

inline constexpr std::string_view kSystemPackage =
    "installed by the system's package manager; update PebbleCove there";
inline constexpr std::string_view kNotAPackage = "this copy is not an installed package";

struct Info {
  std::string version;
  std::string target;
  std::string arch;
  friend bool operator==(const Info&, const Info&) = default;
};

// Where the running program is installed.
struct Location {
  std::filesystem::path folder;  // the package folder
  std::filesystem::path parent;  // where downloads and the new folder go
};

common::Result<Info, std::string> read_info(const std::filesystem::path& package_json);

// The package folder of `executable` (…/bin/pebblecove), which the user
// must be able to replace; a copy under /usr or outside a package is refused.
common::Result<Location, std::string> locate(const std::filesystem::path& executable);

// A .tar.gz of one folder, read from `fd`, unpacked into a new folder beside
// the installed one. Absolute names, "..", hard links, links that leave the
// folder and special files are refused. The unpacked folder must be a
// package for `expected`.
struct Unpacked {
  std::filesystem::path staging;  // the new sibling; removed by the caller
  std::filesystem::path folder;   // the package inside it
};
common::Result<Unpacked, std::string> unpack(int fd, const Location& at, const Info& expected);

// Exchanges the unpacked folder with the installed one, then deletes the old
// copy (and the staging folder). The installed folder's path is unchanged.
common::Status<std::string> swap_in(const Unpacked& unpacked, const Location& at);

}  // namespace framework::updater::package
