#pragma once
// The names of the events the program and its windows send each other.

namespace notices {

// The whole current stash list.
inline constexpr const char* kStashChanged = "stash-changed";
// A notice as a toast: {"kind", "title", "message"}.
inline constexpr const char* kDockNotify = "dock-notify";
// The history entry a notice became.
inline constexpr const char* kNotificationAdded = "notification-added";
// The stored preferences, after a change.
inline constexpr const char* kPreferencesChanged = "preferences-changed";
// A conversion batch's progress.
inline constexpr const char* kConversionProgress = "conversion-progress";
// An update package's download progress.
inline constexpr const char* kUpdateDownloadProgress = "update-download-progress";
// What drag activation saw (for the windows' status).
inline constexpr const char* kActivationEvent = "activation-event";
// The dock asks the settings window to open its convert dialog.
inline constexpr const char* kDockOpenConvert = "dock-open-convert";
// The dock asks for the stash search.
inline constexpr const char* kDockOpenSearch = "dock-open-search";
// The dock asks for the quick preview of an item.
inline constexpr const char* kDockQuickPreview = "dock-quick-preview";
// The quick preview is told which item to show.
inline constexpr const char* kQuickPreviewShow = "quick-preview-show";

}  // namespace notices
