/*
 * Wires the dock's shared services together and starts its main-thread half. The thumbnail cache,
 * stash, preferences, announcer and job runner go into one Shared, held by both the returned
 * controller and the dock state. That state is built later, in a task posted to the main thread,
 * so the controller can exist before the dock does.
 */
#include "modules/native_dock/controller/spawn.h"

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/shared/shared.h"

namespace native_dock::panel {

DockController spawn(std::shared_ptr<stash::StashManager> stash, PreferencesSource prefs, platform::Ports ports,
                     std::shared_ptr<notices::Announcer> announcer, std::shared_ptr<item_jobs::ItemJobs> jobs) {
  auto thumbs = std::make_shared<thumbnails::ThumbnailCache>(thumbnails::PreviewPorts{ports.clock, ports.spawner, {}, {}});
  thumbs->set_redraw([main = ports.main] {
    main->post([] { with_dock_state([](MainDockState& dock) { dock.render(); }); });
  });
  auto shared = std::make_shared<Shared>();
  shared->stash = std::move(stash);
  shared->prefs = std::move(prefs);
  shared->pending_adds = std::make_shared<std::atomic<uint32_t>>(0);
  shared->thumbnails = std::move(thumbs);
  shared->announcer = announcer ? std::move(announcer) : notices::silent_announcer();
  // Built from the fields of shared, because the stash and announcer parameters have been moved
  // from by now. Without a spawner the launcher returns false instead of running the work.
  if (!jobs) {
    jobs = std::make_shared<item_jobs::ItemJobs>(
        shared->stash, shared->announcer, item_jobs::real_operations(), [spawner = ports.spawner](platform::Task work) {
          return spawner && spawner->spawn(item_jobs::kItemJobThreadName, std::move(work));
        });
  }
  shared->jobs = std::move(jobs);
  // Captures copies of ports and shared, since both are moved into the controller below. An
  // occupied slot is kept, so a second spawn doesn't replace a live dock state.
  ports.main->post([ports, shared] {
    with_dock_slot([&](std::unique_ptr<MainDockState>& slot) {
      if (!slot) slot = MainDockState::create(shared, ports);
    });
    ports.sentinel->init_on_current_thread();
  });
  return DockController(std::move(ports), std::move(shared));
}

}  // namespace native_dock::panel
