#pragma once
// The desktop on Linux: GIO's default applications, the file manager's
// org.freedesktop.FileManager1 on the session bus, GTK's CLIPBOARD
// selection, the desktop portal's Email and OpenURI interfaces (libportal),
// GTK's application chooser and g_spawn_async. Main thread only.

#include "platform/desktop_shell.h"

namespace platform::linux {

class LinuxDesktopShell : public DesktopShell {
 public:
  common::Status<std::string> launch_default_for_uri(const std::string& uri) override;
  bool file_manager_available() override;
  common::Status<std::string> file_manager_show_items(const std::string& uri) override;
  bool set_clipboard_text(const std::string& text) override;
  bool email_portal_available() override;
  common::Status<std::string> portal_compose_email(const std::string& subject, const std::string& path) override;
  bool open_uri_portal_available() override;
  common::Status<std::string> portal_open_with(const std::string& path, LateFailure failed) override;
  common::Status<std::string> chooser_open_with(const std::string& path, LateFailure failed) override;
  std::optional<std::string> find_program(const std::string& name) override;
  common::Status<std::string> spawn(const std::vector<std::string>& argv) override;
};

}  // namespace platform::linux
