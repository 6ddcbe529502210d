/*
 * Turns calls on the handle into tasks on the main queue, where the dock state is reached through
 * its slot. The shared record carries the anchor and the shown flag across: show_with_reason
 * writes both before it posts, and show_task reads the anchor and creates the state on the first
 * show. The other tasks that use the state do nothing while there is none. is_shown and
 * pending_adds answer from the record without waiting for the main thread.
 */
#include "modules/native_dock/controller/controller.h"

#include <cmath>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/shared/shared.h"

namespace native_dock {

namespace {

// A point with a coordinate below -500, or not finite, is no anchor.
std::optional<platform::ScreenPoint> anchor_from(double x, double y) {
  // kNoAnchor, at -1000, is refused here, while a moderately negative coordinate such as -200
  // passes.
  if (!std::isfinite(x) || !std::isfinite(y) || x < -500.0 || y < -500.0) return std::nullopt;
  return platform::ScreenPoint{x, y};
}

void show_task(const platform::Ports& ports, const std::shared_ptr<Shared>& shared, ShowReason reason,
               std::optional<uint64_t> delay_ms) {
  with_dock_slot([&](std::unique_ptr<MainDockState>& slot) {
    if (reason == ShowReason::Manual && !shared->anchor_copy()) {
      auto pointer = ports.panel->pointer();
      std::lock_guard lock(shared->anchor_mu);
      // Checked again under the lock: the pointer was read without it, and another show may have
      // stored an anchor meanwhile, which then wins.
      if (!shared->anchor) shared->anchor = pointer;
    }
    if (!slot) slot = MainDockState::create(shared, ports);
    if (!slot) {
      // show_with_reason had already set the flag, so a failed creation takes it back, or is_shown
      // would go on answering true.
      shared->shown = false;
      return;
    }
    slot->show(reason);
    if (!delay_ms) return;
    // Whole seconds and the rest are passed separately: 2500 ms becomes 2 s plus 500000000 ns.
    slot->view().arm_autohide(std::chrono::seconds(*delay_ms / 1000) +
                              std::chrono::nanoseconds((*delay_ms % 1000) * 1000000));
    ports.scheduler->after(std::chrono::milliseconds(*delay_ms), [] {
      // Looks the state up again, because the slot reference is lent only for the run of the
      // enclosing closure.
      with_dock_state([](MainDockState& dock) { dock.maybe_autohide(); });
    });
  });
}

}  // namespace

DockController::DockController(platform::Ports ports, std::shared_ptr<Shared> shared)
    : ports_(std::move(ports)), shared_(std::move(shared)) {}

DockController::DockController(platform::Ports ports)
    : DockController(std::move(ports), std::make_shared<Shared>()) {}

void DockController::show_with_reason(ShowReason reason, std::optional<uint64_t> auto_hide_after_ms, double x,
                                      double y) {
  {
    std::lock_guard lock(shared_->anchor_mu);
    shared_->anchor = anchor_from(x, y);
  }
  // Set before posting, so is_shown is true while the task still waits in the queue.
  shared_->shown = true;
  // The task holds its own copies of the ports and the record, so it does not need the handle to
  // outlive it.
  ports_.main->post([ports = ports_, shared = shared_, reason, auto_hide_after_ms] {
    show_task(ports, shared, reason, auto_hide_after_ms);
  });
}

void DockController::notify_space_pressed() {
  ports_.main->post([] { with_dock_state([](MainDockState& dock) { dock.handle_space_pressed(); }); });
}

void DockController::post_hide() const {
  shared_->shown = false;
  ports_.main->post([] { with_dock_state([](MainDockState& dock) { dock.hide(); }); });
}

bool DockController::is_shown() const { return shared_->shown.load(); }

uint32_t DockController::pending_adds() const { return shared_->pending_adds ? shared_->pending_adds->load() : 0; }

void DockController::post_render() const {
  ports_.main->post([] { with_dock_state([](MainDockState& dock) { dock.render(); }); });
}

void DockController::post_refresh_theme() const {
  ports_.main->post([] { with_dock_state([](MainDockState& dock) { dock.refresh_theme(); }); });
}

void DockController::post_accent_query(std::function<void(uint32_t)> answer) const {
  ports_.main->post([main = ports_.main, panel = ports_.panel, answer = std::move(answer)] {
    // This default colour is the answer when the task is off the main thread or the system gives
    // no accent.
    platform::AccentColour c;
    if (main->is_main_thread()) {
      if (auto a = panel->system_accent()) c = *a;
    }
    // Red 0x11, green 0x22 and blue 0x33 pack to 0x332211.
    if (answer) answer(c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16));
  });
}

}  // namespace native_dock
