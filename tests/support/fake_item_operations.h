#pragma once
// File work for the item jobs that answers what the test sets; the
// replacement items it makes are real staged folders so their removal can
// be seen.

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/augment/staging/staging.h"
#include "modules/item_jobs/operations.h"

namespace test_support {

class FakeOperations : public item_jobs::Operations {
 public:
  item_jobs::ItemResult extract_zip(const stash::StashItem& item) override { return answer(item, "Pack"); }
  item_jobs::ItemResult compress_to_zip(const stash::StashItem& item) override { return answer(item, "Folder.zip"); }
  item_jobs::ItemResult convert(const stash::StashItem& item, const std::filesystem::path&,
                                const augment::ConversionKind& kind, const std::filesystem::path&) override {
    return answer(item, kind.is_image() ? "f0.webp" : "f0.md");
  }
  common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) override {
    stripped.push_back(path);
    if (during) during();
    if (strip_error) return common::err(*strip_error);
    return new_size;
  }

  item_jobs::ItemResult answer(const stash::StashItem& item, const std::string& name) {
    if (fail) return common::err(*fail);
    if (during) during();
    auto folder = augment::staging::get_staging_root() / ("out-" + name + "-" + std::to_string(outputs.size()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << "x";
    outputs.push_back(folder);
    stash::StashItem out = item;
    out.name = name;
    out.staged_path = (folder / name).string();
    out.size_bytes = new_size;
    return out;
  }

  std::optional<augment::AugmentError> fail;
  std::optional<std::string> strip_error;
  // Runs inside the operation, as another thread's change would.
  std::function<void()> during;
  uint64_t new_size = 0;
  std::vector<std::filesystem::path> outputs;
  std::vector<std::string> stripped;
};

}  // namespace test_support
