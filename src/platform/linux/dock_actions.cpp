/*
 * Opens or trashes a file through GIO's asynchronous calls, and asks before a delete. Both file
 * calls return at once and end in a callback on the main loop: launched collects the result and
 * drops it, trashed passes a failure's message on. confirm_delete instead holds its caller until
 * the dialog is answered, with the wording taken from delete_question.
 */
#include "platform/linux/dock_actions.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

namespace platform::linux {

namespace {

using Failed = std::function<void(const std::string&)>;

void launched(GObject*, GAsyncResult* result, gpointer) {
  g_app_info_launch_default_for_uri_finish(result, nullptr);
}

void trashed(GObject* file, GAsyncResult* result, gpointer data) {
  // Takes back the callback that trash_file_async put on the heap, so it is freed on success too.
  std::unique_ptr<Failed> failed(static_cast<Failed*>(data));
  GError* error = nullptr;
  if (g_file_trash_finish(G_FILE(file), result, &error)) return;
  std::string message = error && error->message ? error->message : "the file could not be moved to the Trash";
  g_clear_error(&error);
  if (*failed) (*failed)(message);
}

}  // namespace

void open_file_async(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, launched, nullptr);
  g_free(uri);
}

void trash_file_async(const std::string& path, Failed failed) {
  GFile* file = g_file_new_for_path(path.c_str());
  g_file_trash_async(file, G_PRIORITY_DEFAULT, nullptr, trashed, new Failed(std::move(failed)));
  // The running operation holds its own reference to the file.
  g_object_unref(file);
}

DeleteQuestion delete_question(const std::string& name, bool trashes_file) {
  if (trashes_file) {
    return {"Delete File", "Move \"" + name + "\" to the Trash?",
            "The original file goes to the Trash and the item leaves the dock.", "Cancel", "Delete"};
  }
  return {"Delete File", "Remove \"" + name + "\" from the dock?",
          "Its file is a copy the dock keeps; no file of yours goes to the Trash.", "Cancel", "Delete"};
}

bool confirm_delete(const std::string& name, bool trashes_file, bool on_main_thread) {
  if (!on_main_thread || !gdk_display_get_default()) return false;
  const DeleteQuestion q = delete_question(name, trashes_file);
  // The texts go in as "%s" arguments, so a file called "50%s.txt" is shown as it is and not read
  // as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", q.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), q.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", q.detail.c_str());
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog), q.cancel.c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* confirm = gtk_dialog_add_button(GTK_DIALOG(dialog), q.confirm.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(confirm), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_widget_grab_focus(cancel);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // A nested main loop runs here: timers and other sources go on, so the program's state may have
  // changed by the time the answer comes. Closing the dialog gives a response other than ACCEPT
  // and so counts as no.
  gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == GTK_RESPONSE_ACCEPT;
}

}  // namespace platform::linux
