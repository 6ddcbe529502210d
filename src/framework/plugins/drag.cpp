/*
 * Turns a page's JSON request into a GTK drag that offers file URIs. read_request checks the paths
 * and builds the request; start moves its URIs into a heap Payload and connects two signal
 * handlers to the source widget. The payload has to outlive start, because GTK asks for the data
 * later. on_end frees it, or start does when no drag begins.
 */
#include "framework/plugins/drag.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/sys_error.h"

namespace framework::drag {
namespace {

using nlohmann::json;

struct Payload {
  std::vector<std::string> uris;
  gulong data_get = 0;
  gulong end = 0;
};

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer user) {
  auto* p = static_cast<Payload*>(user);
  std::vector<gchar*> list;
  // The pointers borrow from the payload's strings, and GTK copies the text into the selection.
  // The list must end in a null pointer.
  list.reserve(p->uris.size() + 1);
  for (auto& uri : p->uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(selection, list.data());
}

void on_end(GtkWidget* widget, GdkDragContext*, gpointer user) {
  auto* p = static_cast<Payload*>(user);
  // Both handlers are removed before the payload they point to is freed; otherwise the next drag
  // from this widget would call them with a dead pointer.
  g_signal_handler_disconnect(widget, p->data_get);
  g_signal_handler_disconnect(widget, p->end);
  delete p;
}

}  // namespace

common::Result<DragRequest, std::string> read_request(const json& args) {
  DragRequest request;
  auto item = args.find("item");
  if (item == args.end() || !item->is_array() || item->empty()) {
    return common::err(std::string("start_drag: `item` must be a non-empty list of file paths"));
  }
  for (const auto& path : *item) {
    // The order matters: get_ref throws on a value that is not a string.
    if (!path.is_string() || path.get_ref<const std::string&>().empty() ||
        path.get_ref<const std::string&>()[0] != '/') {
      return common::err(std::string("start_drag: `item` must hold absolute file paths"));
    }
    const auto& p = path.get_ref<const std::string&>();
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) {
      return common::err(fmt::format("start_drag: {}: {}", p, common::IoError::last().to_string()));
    }
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, &error);
    if (!uri) {
      std::string text = error ? error->message : "not a file path";
      g_clear_error(&error);
      return common::err(fmt::format("start_drag: {}: {}", p, text));
    }
    request.uris.emplace_back(uri);
    g_free(uri);
  }
  if (auto options = args.find("options"); options != args.end() && options->is_object()) {
    // Missing options or a null mode keep the default, copy; a mode that is not a string, such as
    // 3, is refused below.
    if (auto mode = options->find("mode"); mode != options->end() && !mode->is_null()) {
      if (*mode == "move") {
        request.action = GDK_ACTION_MOVE;
      } else if (*mode != "copy") {
        return common::err(fmt::format("start_drag: unknown mode {}, expected \"copy\" or \"move\"", mode->dump()));
      }
    }
  }
  return request;
}

common::Status<std::string> start(GtkWidget* source, DragRequest request) {
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  auto* payload = new Payload{std::move(request.uris)};
  payload->data_get = g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), payload);
  payload->end = g_signal_connect(source, "drag-end", G_CALLBACK(on_end), payload);
  // The press that asked for the drag, when GTK still holds it.
  GdkEvent* event = gtk_get_current_event();
  GdkDragContext* context =
      gtk_drag_begin_with_coordinates(source, targets, request.action, 1, event, -1, -1);
  // gtk_get_current_event returns a copy that we own, or null.
  if (event) gdk_event_free(event);
  gtk_target_list_unref(targets);
  if (!context) {
    // Without a drag no drag-end will come, so the clean-up of on_end is done here.
    g_signal_handler_disconnect(source, payload->data_get);
    g_signal_handler_disconnect(source, payload->end);
    delete payload;
    return common::err(std::string("start_drag: the drag could not begin"));
  }
  gtk_drag_set_icon_default(context);
  return common::Unit{};
}

}  // namespace framework::drag
