#pragma once
// The dock handle any thread may hold. The record it shares with the
// dock's main-thread state is the dock's own; callers reach it only
// through the handle's methods.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "modules/native_dock/controller/show_reason.h"
#include "platform/dock_ports.h"

namespace preferences {
struct Preferences;
}

namespace native_dock {

struct Shared;

// The current preferences snapshot, read under its owner's lock.
using PreferencesSource = std::function<std::shared_ptr<const preferences::Preferences>()>;

// An anchor coordinate that is none.
inline constexpr double kNoAnchor = -1000.0;

class DockController {
 public:
  DockController(platform::Ports ports, std::shared_ptr<Shared> shared);
  // A handle on an empty record: nothing shown, no stash, no adds.
  explicit DockController(platform::Ports ports);

  // Stores the anchor, then posts the show. A manual show without an
  // anchor takes the pointer's place as its anchor.
  void show_with_reason(ShowReason reason, std::optional<uint64_t> auto_hide_after_ms, double x, double y);
  void notify_space_pressed();

  void post_hide() const;
  // Whether the dock is up or about to be (a show posted, no hide since).
  bool is_shown() const;
  // Dropped files still being added to the stash.
  uint32_t pending_adds() const;
  void post_render() const;
  void post_refresh_theme() const;
  // Sends the system accent (red in the low byte) through `answer`.
  void post_accent_query(std::function<void(uint32_t)> answer) const;

  // The record, for the dock's own code.
  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  platform::Ports ports_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace native_dock
