/*
 * Decides which paths the stash may write to or delete, by their position relative to the staging
 * root. Source paths are compared after links are resolved and must lie outside the root. Staged
 * paths are judged by their text and reduced to the root's direct child, which is then removed
 * whole.
 */
#include "modules/stash/staged_copy.h"

#include <iterator>
#include <system_error>

#include "modules/augment/staging/staging.h"

namespace stash {
namespace fs = std::filesystem;

namespace {

// Whether every component of `prefix` starts `path`.
bool starts_with(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    // A trailing separator gives an empty last component, which must not count as a mismatch.
    if (q->empty()) continue;
    // Whole components are compared, so "/a/bc" does not start with "/a/b".
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  // Resolves links in the part that exists and keeps the remainder, so a source that is gone can
  // still be compared.
  fs::path out = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : out;
}

}  // namespace

RootRelation relation_to_root(const fs::path& path, const fs::path& root) {
  fs::path p = path.lexically_normal(), r = root.lexically_normal();
  // Tested first, so a path equal to the root counts as HoldsRoot, not Inside.
  if (starts_with(r, p)) return RootRelation::HoldsRoot;
  if (starts_with(p, r)) return RootRelation::Inside;
  return RootRelation::Outside;
}

RootRelation resolved_relation_to_root(const fs::path& path, const fs::path& root) {
  return relation_to_root(resolved(path), resolved(root));
}

std::optional<std::string> changeable_source(const StashItem& item, const fs::path& root) {
  if (!item.path || item.path->empty()) return std::nullopt;
  if (resolved_relation_to_root(*item.path, root) != RootRelation::Outside) return std::nullopt;
  return item.path;
}

std::optional<fs::path> staged_copy_target(const fs::path& root, std::string_view staged) {
  const fs::path raw(staged);
  if (!raw.is_absolute() || !root.is_absolute()) return std::nullopt;
  for (const auto& part : raw) {
    // Checked on the raw path, because normalising would fold ".." away and hide it.
    if (part == "..") return std::nullopt;
  }
  fs::path base = root.lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // "/a/b/" -> "/a/b"
  const fs::path rel = raw.lexically_normal().lexically_relative(base);
  if (rel.empty()) return std::nullopt;
  auto first = rel.begin();
  // "." is the root itself and ".." lies outside it; neither may become a deletion target.
  if (first->empty() || *first == "." || *first == "..") return std::nullopt;
  // For root "/s", both "/s/u" and "/s/u/a.txt" give "/s/u".
  const fs::path target = base / *first;
  // A trailing separator leaves an empty last part: "u/" is still just "u".
  const bool deeper = std::distance(rel.begin(), rel.end()) > 1 && !std::next(first)->empty();
  if (deeper) {
    std::error_code ec;
    // symlink_status does not follow links, so a link in place of the directory is refused.
    if (fs::symlink_status(target, ec).type() != fs::file_type::directory) return std::nullopt;
  }
  return target;
}

void delete_staged_path(std::string_view staged) {
  auto target = staged_copy_target(augment::staging::get_staging_root(), staged);
  if (!target) return;
  std::error_code ec;
  fs::remove_all(*target, ec);
}

void delete_staged_copy(const StashItem& item) {
  if (item.staged_path) delete_staged_path(*item.staged_path);
}

}  // namespace stash
