#pragma once
// The dock's desktop actions on GTK and GIO: opening a file with its
// default application, moving it to the Trash, and the delete question.
// Main thread; none of them waits for what it starts.

#include <string>

namespace platform::linux {

// g_app_info_launch_default_for_uri_async with the file's URI; the outcome
// is not looked at.
void open_file_async(const std::string& path);

// g_file_trash_async; the outcome is not looked at.
void trash_file_async(const std::string& path);

// A modal warning dialog: "Permanently delete "{name}"?", "This will move
// the original file to the Trash.", buttons "Delete" and "Cancel". True
// only for "Delete"; false off the main thread or without a display.
bool confirm_delete(const std::string& name, bool on_main_thread);

}  // namespace platform::linux
