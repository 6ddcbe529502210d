#include "platform/linux/dock_actions.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace platform::linux {

namespace {

void launched(GObject*, GAsyncResult* result, gpointer) {
  g_app_info_launch_default_for_uri_finish(result, nullptr);
}

void trashed(GObject* file, GAsyncResult* result, gpointer) {
  g_file_trash_finish(G_FILE(file), result, nullptr);
}

}  // namespace

void open_file_async(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, launched, nullptr);
  g_free(uri);
}

void trash_file_async(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  g_file_trash_async(file, G_PRIORITY_DEFAULT, nullptr, trashed, nullptr);
  g_object_unref(file);
}

bool confirm_delete(const std::string& name, bool on_main_thread) {
  if (!on_main_thread || !gdk_display_get_default()) return false;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                             "Permanently delete \"%s\"?", name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "This will move the original file to the Trash.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Delete", GTK_RESPONSE_ACCEPT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == GTK_RESPONSE_ACCEPT;
}

}  // namespace platform::linux
