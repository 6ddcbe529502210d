// The floor for start-up: a bare GTK 3 window with one WebKitGTK view and a
// one-line page. Like the settings window it starts hidden and shows itself
// once its page has run (two timer turns after the page's script, as a
// page in a hidden window does), so the time until it is mapped is the
// least a program with a web view pays before it shows its page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><p>PebbleCove</p>"
    "<script>setTimeout(() => setTimeout(() => webkit.messageHandlers.ready.postMessage(0)))</script>";

static void on_ready(WebKitUserContentManager* manager, WebKitJavascriptResult* result, GtkWidget* window) {
  (void)manager;
  (void)result;
  gtk_widget_show(window);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "PebbleCove floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 560, 660);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), window);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
