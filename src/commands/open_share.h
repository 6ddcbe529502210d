#pragma once
// Handing things to the desktop: opening a checked path, the staging
// folder and the roadmap page with their default applications; copying an
// item's path, showing it in the file manager, sharing it and attaching it
// to an e-mail. The four item functions also serve the dock, which makes
// its own notices of their texts. Main thread; nothing here waits for what
// it starts, logs or raises a notice.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dispatch/row.h"
#include "platform/desktop_shell.h"

namespace framework {
class App;
}
namespace stash {
class StashManager;
}

namespace commands {

using Status = common::Status<std::string>;

// The desktop registered with the application (start-up registers the
// real one; tests their own).
std::shared_ptr<platform::DesktopShell> desktop_shell(framework::App& app);

// The program's one opener: the default application for the address.
Status launch_default_for_uri(framework::App& app, const std::string& uri);

// "https://{roadmap host}/roadmap".
std::string roadmap_url();

// The file's "file://" address, percent-encoded from its bytes.
common::Result<std::string, std::string> file_uri(const std::string& path);

// A checked path's default application; the check's refusal or the
// launcher's message.
Status open_file_path(platform::DesktopShell& shell, std::string_view path);
// The staging folder (created again when missing).
Status open_stash_folder(platform::DesktopShell& shell);
Status open_roadmap_url(platform::DesktopShell& shell);

// The text on the CLIPBOARD selection; "clipboard: the text could not be
// set" when GTK refuses it.
Status copy_to_clipboard(platform::DesktopShell& shell, const std::string& text);
// The file selected in the file manager, else its folder opened; "no staged
// path to reveal", "reveal failed: {}".
Status reveal_in_folder(platform::DesktopShell& shell, const std::string& path);
// The desktop's "open with" chooser for the file, so the user hands it to
// any application: the OpenURI portal asking, else GTK's chooser for the
// file's type. "no staged path to share", else the portal's or chooser's
// message; a failure after the call returned goes to `failed`.
Status share_file(platform::DesktopShell& shell, const std::string& path,
                  platform::DesktopShell::LateFailure failed);
// A new e-mail with the file attached and the subject (control characters
// dropped) through the desktop portal, else xdg-email; "no staged path to
// email", "Compose Email sharing service unavailable".
Status compose_email(platform::DesktopShell& shell, const std::string& path, const std::string& subject);

// The subject without control characters (line breaks included).
std::string clean_subject(std::string_view subject);

// The path of the item with this id: its staged copy, else its source;
// "no such stash item", "stash item has no path".
common::Result<std::string, std::string> stash_item_path(const stash::StashManager& stash, std::string_view id,
                                                         std::string* name = nullptr);

// open_file_path, open_stash_folder, open_roadmap_url, copy_stash_item_path,
// reveal_stash_item, share_stash_item, email_stash_item: main thread.
std::vector<dispatch::Row> open_share_rows();

}  // namespace commands
