/*
 * Opens, shows, copies, mails and shares files for the desktop through GIO, GTK, D-Bus and
 * libportal. Failures seen at once come back in the returned status. The open-with calls go on
 * after returning: an OpenWith on the heap is taken over by the finishing callback and carries a
 * later failure to the caller's function. The availability checks ask over the session bus and
 * answer false without one. The bus connection and the portal object are made once and shared.
 */
#include "platform/linux/desktop_shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libportal-gtk3/portal-gtk3.h>
#include <libportal/portal.h>

#include <algorithm>
#include <memory>

#include "common/paths.h"

namespace platform::linux {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kBusTimeoutMs = 1000;

// Consumes the error: it is freed here, so the caller must not touch it afterwards. A null error
// or one without text gives the fallback.
std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// The session bus, connected once and kept, so calls sent without waiting
// are not lost with a dropped connection. Null without a bus.
GDBusConnection* session_bus() {
  // The lambda runs at the first call and its result is kept, null included, so a bus that appears
  // later is not picked up.
  static GDBusConnection* bus = [] () -> GDBusConnection* {
    if (!common::session_bus_present()) return nullptr;
    GError* error = nullptr;
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return c;
  }();
  return bus;
}

// A call to the bus daemon itself, answered within the timeout.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  // A floating `args` is taken over by the call. A reply of another type than `reply_type` counts
  // as an error, so callers get null or a value they can unpack without checking, and must unref
  // it.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

// The text the clipboard hands out, owned by GTK's selection until cleared.
void clipboard_get(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  // GTK calls this when a program asks for the text, perhaps long after set_clipboard_text
  // returned, so the string has to live on the heap until clipboard_clear deletes it.
  const auto* text = static_cast<const std::string*>(data);
  gtk_selection_data_set_text(selection, text->c_str(), static_cast<gint>(text->size()));
}

void clipboard_clear(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

XdpPortal* portal() {
  static XdpPortal* p = xdp_portal_new();
  return p;
}

// The window the composer belongs to: the active top-level, if any.
XdpParent* active_parent() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* l = windows; l; l = l->next) {
    if (gtk_window_is_active(GTK_WINDOW(l->data))) active = GTK_WINDOW(l->data);
  }
  g_list_free(windows);
  // The caller owns the returned parent and frees it with xdp_parent_free; null makes a request
  // without a parent window.
  return active ? xdp_parent_new_gtk(active) : nullptr;
}

// Whether the portal object answers the interface's version.
bool portal_interface_available(const char* interface) {
  GDBusConnection* bus = session_bus();
  if (!bus) return false;
  GError* error = nullptr;
  // NO_AUTO_START keeps the question from launching the portal, so a portal that is not running
  // counts as unavailable. The version number itself is not read: getting a reply within a second
  // is answer enough.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kBusTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// An "open with" in flight: where its failure goes.
struct OpenWith {
  DesktopShell::LateFailure failed;
  XdpParent* parent = nullptr;
  GFile* file = nullptr;
  ~OpenWith() {
    if (parent) xdp_parent_free(parent);
    if (file) g_object_unref(file);
  }
  void fail(const std::string& message) const {
    if (failed) failed(message);
  }
};

void portal_opened(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenWith> call(static_cast<OpenWith*>(data));
  GError* error = nullptr;
  // Cancelling in the portal's dialog is the user's choice and is not passed on as a failure.
  if (!xdp_portal_open_uri_finish(XDP_PORTAL(source), result, &error) &&
      !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    call->fail(error && error->message ? error->message : "the portal could not open the file");
  }
  g_clear_error(&error);
}

void chooser_answered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenWith> call(static_cast<OpenWith*>(data));
  // The choice is fetched before the dialog is destroyed, since the chooser cannot be asked
  // afterwards. The reference is ours and released at the end; an answer other than OK leaves null
  // and starts nothing.
  GAppInfo* app = response == GTK_RESPONSE_OK ? gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)) : nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!app) return;
  GList files{call->file, nullptr, nullptr};
  GError* error = nullptr;
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  if (!g_app_info_launch(app, &files, G_APP_LAUNCH_CONTEXT(context), &error)) {
    call->fail(take_message(error, "the application could not be started"));
  }
  g_object_unref(context);
  g_object_unref(app);
}

void composed(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  // The result is collected and dropped: portal_compose_email has already returned success by now,
  // and it takes no callback for late failures.
  xdp_portal_compose_email_finish(XDP_PORTAL(source), result, &error);
  g_clear_error(&error);
  if (data) xdp_parent_free(static_cast<XdpParent*>(data));
}

}  // namespace

common::Status<std::string> LinuxDesktopShell::launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return common::Unit{};
  return common::err(take_message(error, "no application could be started"));
}

bool LinuxDesktopShell::file_manager_available() {
  GDBusConnection* bus = session_bus();
  if (!bus) return false;
  // Asks first whether a file manager owns the name now and, if not, whether the bus could start
  // one on demand.
  if (GVariant* owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kFileManagerName), "(b)")) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
  }
  GVariant* names = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!names) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &name)) found = found || g_strcmp0(name, kFileManagerName) == 0;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

common::Status<std::string> LinuxDesktopShell::file_manager_show_items(const std::string& uri) {
  GDBusConnection* bus = session_bus();
  if (!bus) return common::err(std::string("no session bus"));
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // Without a callback nothing waits for a reply: success here means the call was handed to the
  // connection, not that a window opened. g_variant_new consumes the builder, so it needs no
  // clearing.
  g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  return common::Unit{};
}

bool LinuxDesktopShell::set_clipboard_text(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return false;
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  // The clipboard gives out the text on demand and so needs a copy of its own; once the set
  // succeeds, GTK frees it through clipboard_clear.
  auto* owned = new std::string(text);
  const bool set = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), clipboard_get,
                                               clipboard_clear, owned);
  gtk_target_table_free(targets, count);
  if (!set) {
    delete owned;  // GTK drops the callbacks when it refuses
    return false;
  }
  // Null and 0 offer all formats for keeping, and the store asks a clipboard manager to take the
  // text so that it can outlive this program.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
  return true;
}

bool LinuxDesktopShell::email_portal_available() { return portal_interface_available("org.freedesktop.portal.Email"); }

bool LinuxDesktopShell::open_uri_portal_available() {
  return portal_interface_available("org.freedesktop.portal.OpenURI");
}

common::Status<std::string> LinuxDesktopShell::portal_open_with(const std::string& path, LateFailure failed) {
  XdpPortal* p = portal();
  if (!p) return common::err(std::string("the desktop portal is unavailable"));
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) return common::err(take_message(error, "not an absolute path"));
  // From here portal_opened owns `call`. The success returned below means the request went out;
  // later trouble reaches `failed`. ASK has the portal offer a choice of applications.
  auto* call = new OpenWith{std::move(failed), active_parent()};
  xdp_portal_open_uri(p, call->parent, uri, XDP_OPEN_URI_FLAG_ASK, nullptr, portal_opened, call);
  g_free(uri);
  return common::Unit{};
}

common::Status<std::string> LinuxDesktopShell::chooser_open_with(const std::string& path, LateFailure failed) {
  if (!gdk_display_get_default()) return common::err(std::string("no application chooser can be shown"));
  GFile* file = g_file_new_for_path(path.c_str());
  GtkWidget* dialog = gtk_app_chooser_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, file);
  gtk_window_set_title(GTK_WINDOW(dialog), "Share");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // `call` takes over the reference from g_file_new_for_path and lives until the dialog's
  // response, when chooser_answered frees it and destroys the dialog.
  auto* call = new OpenWith{std::move(failed), nullptr, file};
  g_signal_connect(dialog, "response", G_CALLBACK(chooser_answered), call);
  gtk_widget_show(dialog);
  return common::Unit{};
}

common::Status<std::string> LinuxDesktopShell::portal_compose_email(const std::string& subject,
                                                                     const std::string& path) {
  XdpPortal* p = portal();
  if (!p) return common::err(std::string("the desktop portal is unavailable"));
  const char* attachments[] = {path.c_str(), nullptr};
  XdpParent* parent = active_parent();
  // The parent travels along as the callback data, because it has to last until the portal is
  // done; composed frees it.
  xdp_portal_compose_email(p, parent, nullptr, nullptr, nullptr, subject.c_str(), nullptr, attachments,
                           XDP_EMAIL_FLAG_NONE, nullptr, composed, parent);
  return common::Unit{};
}

std::optional<std::string> LinuxDesktopShell::find_program(const std::string& name) {
  gchar* found = g_find_program_in_path(name.c_str());
  if (!found) return std::nullopt;
  std::string out = found;
  g_free(found);
  return out;
}

// Starts argv[0] without a shell and returns once it is started, not when it ends. G_SPAWN_DEFAULT
// does not search PATH, so argv[0] should be a path such as find_program returns.
common::Status<std::string> LinuxDesktopShell::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return common::err(std::string("nothing to start"));
  std::vector<gchar*> args;
  // These point into argv's own strings, which outlive the call; the null added below ends the
  // list for GLib.
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib collects the child itself.
  if (g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    return common::Unit{};
  }
  return common::err(take_message(error, "the program could not be started"));
}

}  // namespace platform::linux
