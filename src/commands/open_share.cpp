/*
 * Turns paths, addresses and text into calls on the registered platform::DesktopShell, and binds
 * seven main-thread commands to them. A row looks the desktop up through with_shell and hands it
 * to a function that takes it as a parameter, so those functions work with whichever desktop the
 * caller supplies. The item commands first turn an id into a path through stash_item_path, then
 * act on that path. Failures travel back as text in the Status; a share that fails after its call
 * has returned reports through a callback, which raises a notice.
 */
#include "commands/open_share.h"

#include <glib.h>

#include <filesystem>

#include <fmt/format.h>

#include "commands/dock_notify.h"
#include "commands/path_safety.h"
#include "config/hosts.h"
#include "framework/app.h"
#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "common/utf8.h"
#include "state/app_state.h"

namespace commands {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoShell = "the desktop services are not registered";

// Runs fn with the registered desktop.
template <class Fn>
Status with_shell(framework::App* app, Fn&& fn) {
  // The shared_ptr stays in this frame until fn returns, so the reference given to fn holds for
  // the whole call. A null app gets the same error as an unregistered desktop.
  auto shell = app ? desktop_shell(*app) : nullptr;
  if (!shell) return common::err(std::string(kNoShell));
  return fn(*shell);
}

// TRY passes file_uri's error straight back, so a path with no address does not reach the
// launcher.
Status launch_path(platform::DesktopShell& shell, const std::string& path) {
  std::string uri = TRY(file_uri(path));
  return shell.launch_default_for_uri(uri);
}

// One of the four item commands: the item's path (and name, and the
// application) handed to fn.
template <class Fn>
dispatch::Row item_row(std::string_view name, Fn fn) {
  return dispatch::row(
      name, dispatch::Runs::MainThread,
      [fn](framework::App* app, std::shared_ptr<state::AppState> state, std::string id) -> Status {
        std::string item_name;
        // The item is looked up before the desktop, so an unknown id answers "no such stash item"
        // even when no desktop is registered.
        const std::string path = TRY(stash_item_path(*state->stash, id, &item_name));
        // app is dereferenced inside the lambda, which with_shell calls after its own null test.
        return with_shell(app, [&](platform::DesktopShell& shell) { return fn(shell, path, item_name, *app); });
      },
      dispatch::app(), dispatch::state<state::AppState>(), dispatch::key<std::string>("id"));
}

}  // namespace

std::shared_ptr<platform::DesktopShell> desktop_shell(framework::App& app) { return app.state<platform::DesktopShell>(); }

Status launch_default_for_uri(framework::App& app, const std::string& uri) {
  return with_shell(&app, [&](platform::DesktopShell& shell) { return shell.launch_default_for_uri(uri); });
}

std::string roadmap_url() { return fmt::format("https://{}/roadmap", config::kRoadmapHost); }

common::Result<std::string, std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    // The message belongs to the GError, so it is copied before g_clear_error frees it.
    std::string text = error && error->message ? error->message : "not an absolute path";
    g_clear_error(&error);
    return common::err(std::move(text));
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

Status open_file_path(platform::DesktopShell& shell, std::string_view path) {
  const fs::path canonical = TRY(validate_user_path(path));
  // The path handed on is the resolved one the check returned, not the text given, so symbolic
  // links in the text have already been followed.
  return launch_path(shell, canonical.native());
}

Status open_stash_folder(platform::DesktopShell& shell) {
  return launch_path(shell, augment::staging::get_staging_root().native());
}

Status open_roadmap_url(platform::DesktopShell& shell) { return shell.launch_default_for_uri(roadmap_url()); }

Status copy_to_clipboard(platform::DesktopShell& shell, const std::string& text) {
  if (!shell.set_clipboard_text(text)) return common::err(std::string("clipboard: the text could not be set"));
  return common::Unit{};
}

Status reveal_in_folder(platform::DesktopShell& shell, const std::string& path) {
  if (path.empty()) return common::err(std::string("no staged path to reveal"));
  auto failed = [](const std::string& why) { return common::err(fmt::format("reveal failed: {}", why)); };
  // The file's own address is built even when the folder ends up being opened, so a relative path
  // fails here on both routes.
  auto uri = file_uri(path);
  if (!uri) return failed(uri.error());
  if (shell.file_manager_available()) {
    // When a file manager is available but fails, the call ends with its error; the folder route
    // below serves the case where none is available.
    if (auto shown = shell.file_manager_show_items(*uri); !shown) return failed(shown.error());
    return common::Unit{};
  }
  // For "/tmp/x/a.png" this opens "/tmp/x", with nothing selected in it.
  std::string parent = fs::path(path).parent_path().native();
  auto folder = file_uri(parent.empty() ? std::string("/") : parent);
  if (!folder) return failed(folder.error());
  if (auto opened = shell.launch_default_for_uri(*folder); !opened) return failed(opened.error());
  return common::Unit{};
}

Status share_file(platform::DesktopShell& shell, const std::string& path,
                  platform::DesktopShell::LateFailure failed) {
  if (path.empty()) return common::err(std::string("no staged path to share"));
  // The callback is moved in both returns, which works because one call reaches just one of them.
  if (shell.open_uri_portal_available()) return shell.portal_open_with(path, std::move(failed));
  return shell.chooser_open_with(path, std::move(failed));
}

std::string clean_subject(std::string_view subject) {
  // The scan below depends on this decoding: in well-formed UTF-8 a 0xC2 byte is the lead of a
  // two-byte character, so a next byte of at most 0x9F is enough to recognise U+0080 to U+009F.
  const std::string text = common::decode_utf8_lossy(subject);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes are dropped, not replaced by spaces: "A\r\nB" becomes "AB".
    if (c < 0x20 || c == 0x7F) continue;
    // U+0080 to U+009F
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // The second byte must go with the first, or a stray continuation byte would be left in the
      // subject. U+0085 (C2 85) is dropped, while U+00A9 (C2 A9) is kept.
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

Status compose_email(platform::DesktopShell& shell, const std::string& path, const std::string& subject) {
  if (path.empty()) return common::err(std::string("no staged path to email"));
  // Cleaned ahead of the choice of route, so the portal and xdg-email get the same subject.
  const std::string clean = clean_subject(subject);
  if (shell.email_portal_available()) return shell.portal_compose_email(clean, path);
  auto unavailable = [] { return common::err(std::string("Compose Email sharing service unavailable")); };
  auto program = shell.find_program("xdg-email");
  if (!program) return unavailable();
  if (!shell.spawn({*program, "--subject", clean, "--attach", path})) return unavailable();
  return common::Unit{};
}

common::Result<std::string, std::string> stash_item_path(const stash::StashManager& stash, std::string_view id,
                                                         std::string* name) {
  // A null list is treated like one without the item: both end in "no such stash item".
  auto items = stash.items();
  if (items) {
    for (const auto& item : *items) {
      if (item.id != id) continue;
      // The name is written before the paths are tested, so it is set even when the answer is
      // "stash item has no path".
      if (name) *name = item.name;
      if (item.staged_path) return *item.staged_path;
      if (item.path) return *item.path;
      return common::err(std::string("stash item has no path"));
    }
  }
  return common::err(std::string("no such stash item"));
}

std::vector<dispatch::Row> open_share_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "open_file_path", Runs::MainThread,
          [](framework::App* app, std::string path) {
            return with_shell(app, [&](platform::DesktopShell& shell) { return open_file_path(shell, path); });
          },
          dispatch::app(), dispatch::key<std::string>("path")),
      dispatch::row(
          "open_stash_folder", Runs::MainThread,
          [](framework::App* app) { return with_shell(app, [](platform::DesktopShell& s) { return open_stash_folder(s); }); },
          dispatch::app()),
      dispatch::row(
          "open_roadmap_url", Runs::MainThread,
          [](framework::App* app) { return with_shell(app, [](platform::DesktopShell& s) { return open_roadmap_url(s); }); },
          dispatch::app()),
      item_row("copy_stash_item_path",
               [](platform::DesktopShell& s, const std::string& path, const std::string&, framework::App&) {
                 return copy_to_clipboard(s, path);
               }),
      item_row("reveal_stash_item",
               [](platform::DesktopShell& s, const std::string& path, const std::string&, framework::App&) {
                 return reveal_in_folder(s, path);
               }),
      item_row("share_stash_item",
               [](platform::DesktopShell& s, const std::string& path, const std::string&, framework::App& app) {
                 // This callback may run after the command has returned, when the path and name
                 // are gone, so it captures just the application, which has to outlive the pending
                 // share.
                 return share_file(s, path, [&app](const std::string& why) {
                   announcer(app).notice(notices::Notice::warn("Share failed", why));
                 });
               }),
      item_row("email_stash_item",
               [](platform::DesktopShell& s, const std::string& path, const std::string& name, framework::App&) {
                 return compose_email(s, path, name);
               }),
  };
}

}  // namespace commands
