#pragma once
// The item jobs: extract, compress, strip metadata and convert one stash
// item, for the commands and the dock's menu alike. A job marks its item
// converting (a second job on a marked item is refused), runs on the one
// pool "pebblecove-item-job", unmarks the item, then replaces it by the
// output or, when the item left the stash meanwhile, deletes the output;
// last it announces the list, redraws the dock and raises its notice.
//
// Locking: none of its own. The stash locks inside its calls; nothing is
// announced from inside a stash call.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "modules/item_jobs/job.h"
#include "modules/item_jobs/operations.h"
#include "modules/notices/announcer.h"
#include "modules/stash/manager.h"

namespace item_jobs {

inline constexpr const char* kItemJobThreadName = "pebblecove-item-job";

// Queues work where the jobs run; false when it cannot be queued.
using Post = std::function<bool(std::function<void()>)>;

// The program's pool: 2 to 8 threads named kItemJobThreadName, made on the
// first job and kept to the end.
Post named_pool();

// What became of a job's output once the stash was told.
struct Settled {
  enum class Kind { Replaced, Removed, Failed };
  Kind kind = Kind::Failed;
  stash::StashItem item;  // Replaced: the replacement
  std::string error;      // Failed: the job's error text; Removed: kRemovedMeanwhile
};

enum class Refusal { Busy, NoWorker };

class ItemJobs : public std::enable_shared_from_this<ItemJobs> {
 public:
  // Made with std::make_shared: a queued job keeps the service alive.
  ItemJobs(std::shared_ptr<stash::StashManager> stash, std::shared_ptr<notices::Announcer> announcer,
           std::shared_ptr<Operations> operations, Post post);

  // Marks the item converting; false when another job holds it. Every
  // job's mark is taken here.
  bool claim(const std::string& id);
  void unclaim(const std::string& id);

  // The job's output for the item (conversions go into a new folder under
  // `root`), or its error text; the stash is not touched.
  common::Result<stash::StashItem, std::string> produce(const Job& job, const stash::StashItem& item,
                                                        const std::filesystem::path& root);

  // Unmarks the item, then hands it the output; an output whose item has
  // gone is deleted (a new staged copy only: never the item's own file).
  Settled settle(const stash::StashItem& item, common::Result<stash::StashItem, std::string> produced);

  // Claims the item, redraws the dock and queues the job on the pool;
  // refused when another job holds the item or nothing takes the work (the
  // mark is then taken back).
  common::Status<Refusal> start(Job job, stash::StashItem item);

  // A claimed job's body on the calling thread: produce, settle, then the
  // list, the dock's redraw and the notice (success, or failure with the
  // error or kRemovedMeanwhile). Answers what became of the output.
  Settled run(const Job& job, const stash::StashItem& item);
  // run's last part: the list, the dock's redraw and the job's notice.
  void announce(const Job& job, const stash::StashItem& item, const Settled& settled);

  // Other work on the jobs' pool (a conversion batch); false when refused.
  bool post(std::function<void()> work) const;

  notices::Announcer& announcer() const { return *announcer_; }
  stash::StashManager& stash() const { return *stash_; }

 private:
  std::shared_ptr<stash::StashManager> stash_;
  std::shared_ptr<notices::Announcer> announcer_;
  std::shared_ptr<Operations> operations_;
  Post post_;
};

}  // namespace item_jobs
