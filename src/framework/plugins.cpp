/*
 * Runs the framework's own commands, named "plug-in|command", for the page that calls them. A row
 * of the table joins a lambda with parameter objects through rows::bind; the parameters stand in
 * the same order as the lambda's arguments, and each has a read method that takes its value from
 * the rows::Call. run_plugin_command finds the row, runs it and hands its Answer to the responder.
 * To add a command, add a row, with a parameter struct of its own only where key, window and
 * whole_args do not fit.
 */
#include "framework/plugins.h"

#include <fmt/format.h>

#include <functional>
#include <map>

#include "framework/app.h"
#include "framework/plugins/drag.h"
#include "framework/row.h"
#include "framework/shape.h"

namespace framework {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using rows::key;
using rows::window;
using Run = std::function<Answer(const rows::Call&)>;

// The call's whole argument object, read by `reader`.
template <class Reader>
struct ArgsParam {
  Reader reader;
  // The return type is that of the reader, so its error, if it gives one, passes through
  // unchanged.
  auto read(const rows::Call& c) const { return reader(c.args); }
};
// Lets the compiler deduce Reader from the argument, so that a row can simply name a function such
// as drag::read_request.
template <class Reader>
ArgsParam<Reader> whole_args(Reader reader) {
  return {reader};
}

// An event's payload: null when the call gives none.
struct PayloadParam {
  rows::Read<ordered_json> read(const rows::Call& c) const {
    // json::value throws on anything but an object, hence the test before it. A missing "payload"
    // and an explicit null give the same result.
    return ordered_json(c.args.is_object() ? c.args.value("payload", json(nullptr)) : json(nullptr));
  }
};

// The rectangles of a window's shape.
struct ShapeParam {
  rows::Read<std::vector<ShapeRect>> read(const rows::Call& c) const {
    auto rects = c.args.is_object() ? c.args.find("rects") : c.args.end();
    // Arguments that are no object and an object without "rects" share this error; the contents of
    // the value are left to read_shape_rects.
    if (!c.args.is_object() || rects == c.args.end()) return common::err(std::string("set_shape: missing `rects`"));
    return read_shape_rects(*rects);
  }
};

// Whether a page's listener reads the event's payload ("payload": false for
// one that takes the event as a signal); true when the call does not say.
struct ReadsPayloadParam {
  rows::Read<bool> read(const rows::Call& c) const {
    // Only a missing key means true, which matches the default in EventHub. A key that is present,
    // even with null, goes to as_bool, and its failure is reported under the command's name.
    if (!c.args.is_object() || !c.args.contains("payload")) return true;
    return framework::args::read(c.args, "payload", c.command, framework::args::as_bool);
  }
};

// Shared by the listen and unlisten rows, with add telling them apart. Pages must unlisten with
// the same "payload" they listened with: after listening with false, an unlisten that omits it
// looks at the readers count, finds zero, and the signal listener stays registered.
void listen(App* app, Window* w, const std::string& event, bool reads_payload, bool add) {
  if (add) {
    app->events().add_page_listener(w->page_id(), event, reads_payload);
  } else {
    app->events().remove_page_listener(w->page_id(), event, reads_payload);
  }
}

// A window flag set from the call's "value".
Run flag(void (Window::*set)(bool)) {
  // The member pointer is captured by value, so one lambda serves every setter of the form
  // void(bool); the caller's window is supplied at each call.
  return rows::bind([set](Window* w, bool value) { (w->*set)(value); }, window(), key<bool>("value"));
}

// Looks up rows by full name, plug-in included. The keys are views of string literals, which live
// as long as the program, so the map need not own them; a key made from a temporary string would
// dangle.
const std::map<std::string_view, Run, std::less<>>& commands() {
  // Built once, on the first call, and constant from then on. The lambdas capture nothing about a
  // particular app or window, because both arrive with each call; that is why one table can serve
  // all callers.
  static const std::map<std::string_view, Run, std::less<>> table{
      {"event|listen",
       rows::bind([](App* a, Window* w, std::string event, bool reads) { listen(a, w, event, reads, true); },
                  rows::app(), window(), key<std::string>("event"), ReadsPayloadParam{})},
      {"event|unlisten",
       rows::bind([](App* a, Window* w, std::string event, bool reads) { listen(a, w, event, reads, false); },
                  rows::app(), window(), key<std::string>("event"), ReadsPayloadParam{})},
      {"event|emit", rows::bind([](App* a, std::string event, ordered_json payload) { a->emit(event, payload); },
                                rows::app(), key<std::string>("event"), PayloadParam{})},
      {"event|emit_to",
       rows::bind([](App* a, std::string target, std::string event,
                     ordered_json payload) { a->emit_to(target, event, payload); },
                  rows::app(), key<std::string>("target"), key<std::string>("event"), PayloadParam{})},
      {"app|name", rows::bind([](App* a) { return ordered_json(a->context().package.name); }, rows::app())},
      {"app|version",
       rows::bind([](App* a) { return ordered_json(a->context().package.version.to_string()); }, rows::app())},
      {"app|identifier",
       rows::bind([](App* a) { return ordered_json(a->context().config.identity.identifier); }, rows::app())},
      {"drag|start_drag",
       rows::bind([](Window* w, drag::DragRequest request) { return drag::start(GTK_WIDGET(w->gtk_window()), request); },
                  window(), whole_args(drag::read_request))},
      {"window|show", rows::bind([](Window* w) { return w->show(); }, window())},
      {"window|hide", rows::bind([](Window* w) { w->hide(); }, window())},
      {"window|set_focus", rows::bind([](Window* w) { return w->set_focus(); }, window())},
      {"window|minimize", rows::bind([](Window* w) { w->minimize(); }, window())},
      {"window|close", rows::bind([](Window* w) { w->close(); }, window())},
      {"window|start_dragging", rows::bind([](Window* w) { w->start_dragging(); }, window())},
      {"window|internal_toggle_maximize", rows::bind([](Window* w) { w->toggle_maximize(); }, window())},
      {"window|set_ignore_cursor_events", flag(&Window::set_ignore_cursor_events)},
      {"window|set_shape",
       rows::bind([](Window* w, std::vector<ShapeRect> rects) { w->set_shape(std::move(rects)); }, window(),
                  ShapeParam{})},
      {"window|set_always_on_top", flag(&Window::set_always_on_top)},
      {"window|set_skip_taskbar", flag(&Window::set_skip_taskbar)},
      {"window|set_position",
       rows::bind([](Window* w, int32_t x, int32_t y) { w->set_position(x, y); }, window(), key<int32_t>("x"),
                  key<int32_t>("y"))},
      {"window|set_size",
       rows::bind([](Window* w, int32_t width, int32_t height) { w->set_size(width, height); }, window(),
                  key<int32_t>("width"), key<int32_t>("height"))},
      {"window|is_visible", rows::bind([](Window* w) { return ordered_json(w->is_visible()); }, window())},
      {"window|is_focused", rows::bind([](Window* w) { return ordered_json(w->is_focused()); }, window())},
      {"window|is_minimized", rows::bind([](Window* w) { return ordered_json(w->is_minimized()); }, window())},
      {"window|title", rows::bind([](Window* w) { return ordered_json(w->definition().title); }, window())},
      {"window|inner_size", rows::bind(
                                [](Window* w) {
                                  auto [width, height] = w->inner_size();
                                  // A list of pairs that each start with a string becomes an
                                  // object, not an array, so a page gets
                                  // {"width":800,"height":600} for a window of that size, with the
                                  // keys in this order.
                                  return ordered_json{{"width", width}, {"height", height}};
                                },
                                window())},
      {"window|outer_position", rows::bind(
                                    [](Window* w) {
                                      auto [x, y] = w->outer_position();
                                      // Built in the same way as the size above, with x before y.
                                      return ordered_json{{"x", x}, {"y", y}};
                                    },
                                    window())},
  };
  return table;
}

}  // namespace

// Runs one command for the window that called it. False means that no row has this name, and the
// responder is then left unanswered for the caller to deal with. True means that the command was
// found and answered, even if the Answer holds an error, so the caller must not take it for
// success.
bool run_plugin_command(App& app, Window& caller, std::string_view name, const json& args,
                        const Responder& responder) {
  auto it = commands().find(name);
  if (it == commands().end()) return false;
  // Errors name the command without its plug-in ("set_position").
  const auto bar = name.find('|');
  // For "window|set_position" the bar is at 6 and the command becomes "set_position"; a name
  // without a bar would be kept whole.
  const std::string command(bar == std::string_view::npos ? name : name.substr(bar + 1));
  // The row returns its Answer directly, so the command has finished its call before respond is
  // reached.
  responder.respond(it->second(rows::Call{&app, command, args, &caller}));
  return true;
}

}  // namespace framework
