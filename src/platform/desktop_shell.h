#pragma once
// What the commands hand to the desktop: the default application for an
// address, the file manager, the clipboard, the e-mail composer and the
// "open with" chooser. The
// real one lives in platform/linux, a recording fake in platform/fake.
// Every call is made on the main thread and none waits for what it starts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

struct DesktopShell {
  virtual ~DesktopShell() = default;

  // Starts the default application for the address; the launcher's
  // message when it cannot (no application for the type included).
  virtual common::Status<std::string> launch_default_for_uri(const std::string& uri) = 0;

  // Whether org.freedesktop.FileManager1 has an owner on the session bus
  // or can be activated.
  virtual bool file_manager_available() = 0;
  // Sends ShowItems with the one address; the bus's message when the call
  // cannot be sent.
  virtual common::Status<std::string> file_manager_show_items(const std::string& uri) = 0;

  // Owns the CLIPBOARD selection with the text and hands it to a clipboard
  // manager; false when GTK refuses the selection.
  virtual bool set_clipboard_text(const std::string& text) = 0;

  // Whether the desktop portal's Email interface answers its version.
  virtual bool email_portal_available() = 0;
  // Asks the portal for a new message with the file attached.
  virtual common::Status<std::string> portal_compose_email(const std::string& subject, const std::string& path) = 0;

  // A failure that arrives after the call returned, with its message.
  using LateFailure = std::function<void(const std::string&)>;
  // Whether the desktop portal's OpenURI interface answers its version.
  virtual bool open_uri_portal_available() = 0;
  // Asks the portal to let the user choose an application for the file
  // ("ask"); the portal's failure goes to `failed`, a cancel nowhere.
  virtual common::Status<std::string> portal_open_with(const std::string& path, LateFailure failed) = 0;
  // The desktop's application chooser for the file's content type; the
  // chosen application is started with the file, its launch failure goes
  // to `failed`. The message when no chooser can be shown.
  virtual common::Status<std::string> chooser_open_with(const std::string& path, LateFailure failed) = 0;

  // The program's full path when it is on PATH.
  virtual std::optional<std::string> find_program(const std::string& name) = 0;
  // Starts the program with these arguments (argv[0] first), no shell, not
  // waited for; the spawn error's message when it cannot start.
  virtual common::Status<std::string> spawn(const std::vector<std::string>& argv) = 0;
};

}  // namespace platform
