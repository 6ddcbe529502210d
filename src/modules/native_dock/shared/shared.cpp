/*
 * Answers reads of the shared record: preferences fall back to one set of defaults, built on first
 * use, and the anchor is copied under its mutex.
 */
#include "modules/native_dock/shared/shared.h"

namespace native_dock {

std::shared_ptr<const preferences::Preferences> Shared::preferences() const {
  if (prefs) {
    if (auto p = prefs()) return p;
  }
  static const auto kDefaults = std::make_shared<const preferences::Preferences>(preferences::Preferences::defaults());
  return kDefaults;
}

std::optional<platform::ScreenPoint> Shared::anchor_copy() {
  std::lock_guard lock(anchor_mu);
  return anchor;
}

}  // namespace native_dock
