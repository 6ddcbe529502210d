#include "commands/windows.h"

#include "framework/app.h"

namespace commands {

common::Status<std::string> open_stash_search(framework::App& app) {
  if (framework::Window* w = app.window("stash-search")) {
    w->show();
    w->set_focus();
    return common::Unit{};
  }
  framework::WindowDefinition d;
  d.label = "stash-search";
  d.url = "index.html#search";
  d.title = "PebbleCove Search";
  d.width = 560;
  d.height = 440;
  d.create = false;
  TRY(app.create_window(std::move(d)));
  return common::Unit{};
}

}  // namespace commands
