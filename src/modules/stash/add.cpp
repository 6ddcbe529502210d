/*
 * Turns paths and text into stash items: each source is staged first, then described with a fresh
 * id, kind, size, MIME type and preview, and last appended to the manager's list. Staging and
 * describing run with no list lock held, which covers the append alone. A single item goes through
 * push_item, while a batch is staged by several threads and appended in one step. A source that
 * cannot be staged adds nothing.
 */
#include "modules/stash/add.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/thread.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "modules/stash/preview/excerpt.h"
#include "modules/stash/preview/preview.h"

namespace stash {
namespace {

// A link to a folder answers false, as lstat looks at the link itself; so does a path that cannot
// be looked up.
bool is_folder_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only `text` is folded, so `suffix` must be given in lower case: "Tool.APP" matches ".app", but
// nothing would match ".APP".
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string item_name_for_path(std::string_view source) {
  // The last normal component: empty and "." components are skipped, and a
  // path that ends in ".." (or has no component) has none.
  std::string_view last;
  bool found = false;
  size_t start = 0;
  // "/a/b/./" splits into "", "a", "b", "." and "", which leaves "b"; "a/.." ends on ".." and
  // falls back to the whole path.
  while (start <= source.size()) {
    size_t end = source.find('/', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view part = source.substr(start, end - start);
    if (!part.empty() && part != ".") {
      last = part;
      found = true;
    }
    start = end + 1;
  }
  if (!found || last == "..") return common::decode_utf8_lossy(source);
  return common::decode_utf8_lossy(last);
}

std::string_view folder_mime_type(std::string_view name) {
  return ends_with_ascii_nocase(name, ".app") ? kBundleMimeType : kFolderMimeType;
}

namespace {

// Stages the source and describes it, without adding it.
std::optional<StashItem> staged_item(const std::string& source) {
  std::string name = item_name_for_path(source);
  bool is_dir = is_folder_no_follow(source);
  auto staged = augment::staging::stage_path(source);
  if (!staged.ok()) return std::nullopt;

  StashItem item;
  item.id = common::uuid_v4();
  item.kind = types::infer_item_kind_with_dir(source, is_dir);
  // Measured on the staged copy, as the source may have changed since it was copied.
  item.size_bytes = is_dir ? common::directory_size(*staged) : common::size_or_zero(*staged);
  item.path = source;
  item.staged_path = common::decode_utf8_lossy(staged->native());
  if (is_dir) {
    item.mime_type = std::string(folder_mime_type(name));
  } else {
    item.mime_type = types::infer_mime_type(source);
    item.preview = preview::make_preview(staged->native(), item.kind);
  }
  item.name = std::move(name);
  item.staged_at = types::current_unix_seconds();
  return item;
}

}  // namespace

std::optional<StashItem> StashManager::add_from_path(const std::string& source) {
  auto item = staged_item(source);
  if (item) push_item(*item);
  return item;
}

std::vector<std::optional<StashItem>> StashManager::add_from_paths(const std::vector<std::string>& sources,
                                                                   unsigned workers) {
  std::vector<std::optional<StashItem>> out(sources.size());
  const unsigned cap = workers != 0 ? workers : common::usable_cores();
  // The calling thread counts as a worker: three sources with `workers` 8 start two threads more.
  // With no sources, work() finds nothing to take.
  const size_t count = std::min<size_t>(cap, sources.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // Each index is handed out once, so no two threads write the same slot of `out`. Relaxed order
    // is enough because join() makes the results visible before they are read.
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < sources.size();) out[i] = staged_item(sources[i]);
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  bool added = false;
  {
    std::unique_lock lock(items_mu_);
    List& list = writable_list();
    for (const auto& item : out) {
      if (!item) continue;
      list.push_back(*item);
      added = true;
    }
  }
  // Must come after the list lock is let go: emit_change takes a snapshot, which needs that lock.
  if (added) emit_change();
  return out;
}

std::optional<StashItem> StashManager::add_text(const std::string& text) {
  auto staged = augment::staging::stage_text(text);
  if (!staged.ok()) return std::nullopt;

  StashItem item;
  item.id = common::uuid_v4();
  item.kind = StashItemKind::Text;
  item.name = std::string(kSnippetName);
  // Counts the bytes of the text as given, whereas the preview is cut by characters.
  item.size_bytes = text.size();
  item.staged_path = common::decode_utf8_lossy(staged->native());
  // Text from the windows is UTF-8; anything else is made so, since the item
  // must be writable as JSON.
  std::string preview_source = common::is_valid_utf8(text) ? text : common::decode_utf8_lossy(text);
  item.preview = std::string(common::first_chars(preview_source, preview::kExcerptChars));
  item.mime_type = std::string(kSnippetMimeType);
  item.staged_at = types::current_unix_seconds();

  push_item(item);
  return item;
}

}  // namespace stash
