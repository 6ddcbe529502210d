#pragma once
// A desktop that records what it is asked, one line a call
// ("launch file:///a", "show-items file:///a", "clipboard text",
// "portal-email subject|path", "portal-open-with path", "chooser path",
// "spawn a b c"), and answers as set.

#include <map>
#include <string>
#include <vector>

#include "platform/desktop_shell.h"

namespace platform::fake {

class FakeDesktopShell : public DesktopShell {
 public:
  common::Status<std::string> launch_default_for_uri(const std::string& uri) override {
    calls.push_back("launch " + uri);
    return answer(launch_error);
  }
  bool file_manager_available() override { return file_manager; }
  common::Status<std::string> file_manager_show_items(const std::string& uri) override {
    calls.push_back("show-items " + uri);
    return answer(show_items_error);
  }
  bool set_clipboard_text(const std::string& text) override {
    calls.push_back("clipboard " + text);
    if (clipboard_accepts) clipboard = text;
    return clipboard_accepts;
  }
  bool email_portal_available() override { return email_portal; }
  common::Status<std::string> portal_compose_email(const std::string& subject, const std::string& path) override {
    calls.push_back("portal-email " + subject + "|" + path);
    return answer(portal_error);
  }
  bool open_uri_portal_available() override { return open_uri_portal; }
  common::Status<std::string> portal_open_with(const std::string& path, LateFailure failed) override {
    calls.push_back("portal-open-with " + path);
    late = std::move(failed);
    return answer(portal_error);
  }
  common::Status<std::string> chooser_open_with(const std::string& path, LateFailure failed) override {
    calls.push_back("chooser " + path);
    late = std::move(failed);
    return answer(chooser_error);
  }
  std::optional<std::string> find_program(const std::string& name) override {
    auto it = programs.find(name);
    if (it == programs.end()) return std::nullopt;
    return it->second;
  }
  common::Status<std::string> spawn(const std::vector<std::string>& argv) override {
    std::string line = "spawn";
    for (const auto& a : argv) line += " " + a;
    calls.push_back(line);
    spawned.push_back(argv);
    return answer(spawn_error);
  }

  // Answers: an empty text is success.
  std::string launch_error, show_items_error, portal_error, chooser_error, spawn_error;
  bool file_manager = false;
  bool open_uri_portal = false;
  // The last late-failure callback handed over (a test calls it).
  LateFailure late;
  bool clipboard_accepts = true;
  bool email_portal = false;
  std::map<std::string, std::string> programs;  // name -> full path

  std::vector<std::string> calls;
  std::vector<std::vector<std::string>> spawned;
  std::string clipboard;

 private:
  static common::Status<std::string> answer(const std::string& error) {
    if (error.empty()) return common::Unit{};
    return common::err(error);
  }
};

}  // namespace platform::fake
