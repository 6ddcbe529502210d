#pragma once
// The dock's desktop actions on GTK and GIO: opening a file with its
// default application, moving it to the Trash, and the delete question.
// Main thread; none of them waits for what it starts.

#include <functional>
#include <optional>
#include <string>

namespace platform::linux {

// g_app_info_launch_default_for_uri_async with the file's URI; the outcome
// is not looked at.
void open_file_async(const std::string& path);

// g_file_trash_async; `failed` gets the system's message on the main loop
// when the file could not be moved.
void trash_file_async(const std::string& path, std::function<void(const std::string&)> failed);

// The delete question's texts: whether the item's file goes to the Trash
// or only the item leaves the dock.
struct DeleteQuestion {
  std::string title, message, detail, cancel, confirm;
};
DeleteQuestion delete_question(const std::string& name, bool trashes_file);

// A modal warning dialog asking delete_question: "Cancel" first and the
// default (Escape and Return answer it), the destructive "Delete" last.
// True only for "Delete"; false off the main thread or without a display.
bool confirm_delete(const std::string& name, bool trashes_file, bool on_main_thread);

}  // namespace platform::linux
