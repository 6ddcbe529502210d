#include "framework/plugins.h"

#include <fmt/format.h>

#include <functional>
#include <map>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/plugins/drag.h"
#include "framework/shape.h"

namespace framework {
namespace {

using nlohmann::json;
using Run = std::function<Answer(App&, Window&, const json&)>;

auto text_arg(const json& a, const char* key, std::string_view command) {
  return args::read(a, key, command, args::as_string);
}
auto bool_arg(const json& a, const char* key, std::string_view command) {
  return args::read(a, key, command, args::as_bool);
}
auto int_arg(const json& a, const char* key, std::string_view command) {
  return args::read(a, key, command, args::as_i32);
}

Answer done() { return nlohmann::ordered_json(nullptr); }

Answer event_listen(App& app, Window& w, const json& args, bool add) {
  const std::string event = TRY(text_arg(args, "event", add ? "listen" : "unlisten"));
  if (add) {
    app.events().add_page_listener(w.page_id(), event);
  } else {
    app.events().remove_page_listener(w.page_id(), event);
  }
  return done();
}

Answer window_flag(Window& w, const json& args, const char* command, void (Window::*set)(bool)) {
  (w.*set)(TRY(bool_arg(args, "value", command)));
  return done();
}

const std::map<std::string_view, Run, std::less<>>& commands() {
  static const std::map<std::string_view, Run, std::less<>> table{
      {"event|listen", [](App& a, Window& w, const json& args) { return event_listen(a, w, args, true); }},
      {"event|unlisten", [](App& a, Window& w, const json& args) { return event_listen(a, w, args, false); }},
      {"event|emit",
       [](App& a, Window&, const json& args) -> Answer {
         std::string event = TRY(text_arg(args, "event", "emit"));
         a.emit(std::move(event), nlohmann::ordered_json(args.value("payload", json(nullptr))));
         return done();
       }},
      {"event|emit_to",
       [](App& a, Window&, const json& args) -> Answer {
         std::string target = TRY(text_arg(args, "target", "emit_to"));
         std::string event = TRY(text_arg(args, "event", "emit_to"));
         a.emit_to(std::move(target), std::move(event), nlohmann::ordered_json(args.value("payload", json(nullptr))));
         return done();
       }},
      {"app|name", [](App& a, Window&, const json&) -> Answer { return nlohmann::ordered_json(a.context().package.name); }},
      {"app|version",
       [](App& a, Window&, const json&) -> Answer { return nlohmann::ordered_json(a.context().package.version.to_string()); }},
      {"app|identifier",
       [](App& a, Window&, const json&) -> Answer { return nlohmann::ordered_json(a.context().config.identity.identifier); }},
      {"drag|start_drag",
       [](App&, Window& w, const json& args) -> Answer {
         TRY(drag::start(GTK_WIDGET(w.gtk_window()), TRY(drag::read_request(args))));
         return done();
       }},
      {"window|show", [](App&, Window& w, const json&) -> Answer { TRY(w.show()); return done(); }},
      {"window|hide", [](App&, Window& w, const json&) { w.hide(); return done(); }},
      {"window|set_focus", [](App&, Window& w, const json&) -> Answer { TRY(w.set_focus()); return done(); }},
      {"window|minimize", [](App&, Window& w, const json&) { w.minimize(); return done(); }},
      {"window|close", [](App&, Window& w, const json&) { w.close(); return done(); }},
      {"window|start_dragging", [](App&, Window& w, const json&) { w.start_dragging(); return done(); }},
      {"window|internal_toggle_maximize", [](App&, Window& w, const json&) { w.toggle_maximize(); return done(); }},
      {"window|set_ignore_cursor_events",
       [](App&, Window& w, const json& args) {
         return window_flag(w, args, "set_ignore_cursor_events", &Window::set_ignore_cursor_events);
       }},
      {"window|set_shape",
       [](App&, Window& w, const json& args) -> Answer {
         auto rects = args.find("rects");
         if (rects == args.end()) return common::err(std::string("set_shape: missing `rects`"));
         w.set_shape(TRY(read_shape_rects(*rects)));
         return done();
       }},
      {"window|set_always_on_top",
       [](App&, Window& w, const json& args) {
         return window_flag(w, args, "set_always_on_top", &Window::set_always_on_top);
       }},
      {"window|set_skip_taskbar",
       [](App&, Window& w, const json& args) {
         return window_flag(w, args, "set_skip_taskbar", &Window::set_skip_taskbar);
       }},
      {"window|set_position",
       [](App&, Window& w, const json& args) -> Answer {
         const int x = TRY(int_arg(args, "x", "set_position"));
         const int y = TRY(int_arg(args, "y", "set_position"));
         w.set_position(x, y);
         return done();
       }},
      {"window|set_size",
       [](App&, Window& w, const json& args) -> Answer {
         const int width = TRY(int_arg(args, "width", "set_size"));
         const int height = TRY(int_arg(args, "height", "set_size"));
         w.set_size(width, height);
         return done();
       }},
      {"window|is_visible", [](App&, Window& w, const json&) -> Answer { return nlohmann::ordered_json(w.is_visible()); }},
      {"window|is_focused", [](App&, Window& w, const json&) -> Answer { return nlohmann::ordered_json(w.is_focused()); }},
      {"window|is_minimized", [](App&, Window& w, const json&) -> Answer { return nlohmann::ordered_json(w.is_minimized()); }},
      {"window|title", [](App&, Window& w, const json&) -> Answer { return nlohmann::ordered_json(w.definition().title); }},
      {"window|inner_size",
       [](App&, Window& w, const json&) -> Answer {
         auto [width, height] = w.inner_size();
         return nlohmann::ordered_json{{"width", width}, {"height", height}};
       }},
      {"window|outer_position",
       [](App&, Window& w, const json&) -> Answer {
         auto [x, y] = w.outer_position();
         return nlohmann::ordered_json{{"x", x}, {"y", y}};
       }},
  };
  return table;
}

}  // namespace

bool run_plugin_command(App& app, Window& caller, std::string_view name, const json& args,
                        const Responder& responder) {
  auto it = commands().find(name);
  if (it == commands().end()) return false;
  responder.respond(it->second(app, caller, args));
  return true;
}

}  // namespace framework
