#pragma once
// The names of the events the announcer sends to the windows.

namespace notices {

// The whole current stash list.
inline constexpr const char* kStashChanged = "stash-changed";
// A notice as a toast: {"kind", "title", "message"}.
inline constexpr const char* kDockNotify = "dock-notify";
// The history entry a notice became.
inline constexpr const char* kNotificationAdded = "notification-added";

}  // namespace notices
