#pragma once
// Dragging files out of a web window: the page names staged paths, and an
// operating-system drag of them begins from the window (text/uri-list).

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace framework::drag {

struct DragRequest {
  std::vector<std::string> uris;  // file:// URIs, in the order given
  GdkDragAction action = GDK_ACTION_COPY;
};

// {"item": [absolute paths of existing files or folders], "options": {"mode": "copy" | "move"}}
common::Result<DragRequest, std::string> read_request(const nlohmann::json& args);

// Begins the drag from `source` (main thread only).
common::Status<std::string> start(GtkWidget* source, DragRequest request);

}  // namespace framework::drag
