#pragma once
// A manager over a temporary tree, with "add" as staging plus push_item and
// a hook that records every list it is given.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "support/temp_tree.h"

namespace test_support {

class StashFixture : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    mgr.set_on_change([this](const std::vector<stash::StashItem>& list) {
      std::lock_guard lock(hook_mu);
      std::vector<std::string> ids;
      for (const auto& i : list) ids.push_back(i.id);
      hook_calls.push_back(std::move(ids));
    });
  }

  // Stages the path and appends the item, as adding from a path does.
  stash::StashItem add(const std::filesystem::path& source, uint64_t staged_at = 1) {
    auto staged = augment::staging::stage_path(source);
    EXPECT_TRUE(staged.ok()) << (staged.ok() ? "" : staged.error().message);
    stash::StashItem item;
    item.id = common::uuid_v4();
    item.kind = std::filesystem::is_directory(source) ? stash::StashItemKind::Folder
                                                      : stash::StashItemKind::File;
    item.name = source.filename().string();
    item.path = source.string();
    if (staged.ok()) item.staged_path = staged->string();
    item.staged_at = staged_at;
    mgr.push_item(item);
    return item;
  }

  // A new source file under the tree, then add.
  stash::StashItem add_file(const std::string& name, const std::string& bytes = "data",
                            uint64_t staged_at = 1) {
    write_file(dir() / "src" / name, bytes);
    return add(dir() / "src" / name, staged_at);
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (auto list = mgr.items(); const auto& i : *list) out.push_back(i.id);
    return out;
  }

  size_t hook_count() {
    std::lock_guard lock(hook_mu);
    return hook_calls.size();
  }

  static std::filesystem::path folder_of(const stash::StashItem& item) {
    return std::filesystem::path(*item.staged_path).parent_path();
  }

  stash::StashManager mgr;
  std::mutex hook_mu;
  std::vector<std::vector<std::string>> hook_calls;
};

}  // namespace test_support
