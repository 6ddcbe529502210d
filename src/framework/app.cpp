/*
 * Runs the application around the GTK main loop: it creates one WebKit context, owns the windows
 * by label, serves their pages from the embedded assets and passes commands and events between
 * pages and back end. start must succeed before create_window can work, as windows need the web
 * context. Events are posted to the main loop and delivered there, so the window map is touched
 * without a lock. Posted work holds a weak pointer to alive_ and does nothing once the App is
 * gone. Work on other threads takes a hold instead, which the destructor waits for.
 */
#include "framework/app.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "common/json_text.h"
#include "common/log.h"
#include "framework/acl.h"
#include "framework/asset_server.h"
#include "framework/main_thread.h"
#include "framework/plugins.h"

namespace framework {

using nlohmann::json;

struct App::Gtk {
  WebKitWebContext* web_context = nullptr;
  ~Gtk() {
    if (web_context) g_object_unref(web_context);
  }
};

namespace {

void finish_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Every path finishes the request exactly once, with an error or with a response. An asset that
// cannot be served is reported as a load error, not as an HTTP status.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = static_cast<App*>(data)->context();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_asset_url(uri) || !context.assets) return finish_error(request, "not served");
  auto served = serve_asset(*context.assets, context.config.security.csp, webkit_uri_scheme_request_get_path(request));
  if (!served) return finish_error(request, served.error());
  // The body moves to the heap because the stream may be read after this function returns. The
  // GBytes points into the string without copying and deletes it when its last reference goes.
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (served->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
  }
  // This call takes ownership of headers, so they are not freed below, unlike the response, stream
  // and bytes.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A WebDriver session drives the "main" window, else the first one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, App* app) {
  Window* w = app->window("main");
  if (!w && !app->windows().empty()) w = app->windows().front();
  return w ? w->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, App* app) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context().package.name.c_str());
  const auto& v = app->context().package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // WebDriver asks for a view through this signal; the handler hands out an existing window's view
  // instead of opening a new one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

}  // namespace

App::App(Context context) : context_(std::move(context)), gtk_(std::make_unique<Gtk>()) {}

App::~App() {
  {
    std::unique_lock lock(holds_->mutex);
    // With a count of 0 the wait returns at once. Otherwise it blocks this thread for up to 5
    // seconds, then warns and carries on with the teardown.
    if (!holds_->released.wait_for(lock, std::chrono::seconds(5), [&] { return holds_->count == 0; })) {
      common::log::warn("pebblecove_lib::framework", "{} task(s) still running as the application ends",
                        holds_->count);
    }
  }
  // Windows go first, while the web context they were created with is still referenced here.
  windows_.clear();
  gtk_.reset();
}

std::shared_ptr<void> App::hold() {
  std::lock_guard lock(holds_->mutex);
  ++holds_->count;
  // The pointer serves only as a token: its deleter lowers the count and frees nothing. The
  // deleter also keeps its own share of Holds, so a task that outlasts the destructor's wait can
  // still let go after the App is destroyed.
  return std::shared_ptr<void>(holds_.get(), [holds = holds_](void*) {
    std::lock_guard released(holds->mutex);
    --holds->count;
    holds->released.notify_all();
  });
}

common::Status<std::string> App::start() {
  set_main_thread();
  // The windows' WM_CLASS (name and class) is the application id, as the
  // desktop entry's StartupWMClass says, so launchers match the windows.
  const std::string& id = context_.config.identity.identifier;
  // A program name that is already set is kept.
  if (!id.empty() && !g_get_prgname()) g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return common::err(std::string("cannot open the display"));
  // GTK's default class is the program name with its first letter in upper case, so the exact id
  // is set here, before the first window is created.
  if (!id.empty()) gdk_set_program_class(id.c_str());
  // The scheme and signal handlers are registered once per context, so a repeated start skips this
  // block; the loop below likewise skips labels that already have a window.
  if (!gtk_->web_context) {
    gtk_->web_context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(gtk_->web_context, std::string(kScheme).c_str(), on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(gtk_->web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
    if (automation_) {
      webkit_web_context_set_automation_allowed(gtk_->web_context, TRUE);
      g_signal_connect(gtk_->web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }
  for (const auto& definition : context_.config.windows) {
    if (!definition.create || window(definition.label)) continue;
    TRY(create_window(definition));
  }
  return common::Unit{};
}

int App::run(Setup setup) {
  if (auto started = start(); !started) {
    fmt::print(stderr, "error while running the application: {}\n", started.error());
    return 1;
  }
  if (setup) {
    // Setup finds the configured windows already created, but the main loop is not running yet. A
    // failure in either stage prints a message and returns 1 without entering the loop.
    if (auto done = setup(*this); !done) {
      fmt::print(stderr, "error while running the application: {}\n", done.error());
      return 1;
    }
  }
  gtk_main();
  return exit_code_.load();
}

void App::exit(int code) {
  // Stored before the quit is posted, so run reads the new code once gtk_main returns.
  exit_code_ = code;
  post([alive = std::weak_ptr<int>(alive_)] {
    // gtk_main_quit is valid only inside a running loop, hence the level check.
    if (alive.lock() && gtk_main_level() > 0) gtk_main_quit();
  });
}

void App::after_seconds(unsigned seconds, std::function<void()> work) {
  struct Pending {
    std::weak_ptr<int> alive;
    std::function<void()> work;
  };
  // The timer fires once, as the callback returns G_SOURCE_REMOVE. GLib then calls the destroy
  // function, which frees Pending whether or not the work ran.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (p->alive.lock()) p->work();
        return G_SOURCE_REMOVE;
      },
      new Pending{alive_, std::move(work)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

Window* App::window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> App::windows() const {
  std::vector<Window*> out;
  for (const auto& [label, w] : windows_) out.push_back(w.get());
  return out;
}

common::Result<Window*, std::string> App::create_window(WindowDefinition definition) {
  if (!gtk_->web_context) return common::err(std::string("the application has not started"));
  if (definition.label.empty()) return common::err(std::string("a window needs a label"));
  if (window(definition.label)) {
    return common::err(fmt::format("a window with the label `{}` already exists", definition.label));
  }
  // Copied now, because the definition is moved into the window before the label becomes the map
  // key.
  std::string label = definition.label;
  // The first window gets null here; later ones get the view of the window whose label sorts
  // first.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->web_view();
  // Page ids only count up, so a new window under an old label does not inherit the listeners of
  // the page before it.
  auto w = std::make_unique<Window>(*this, std::move(definition), gtk_->web_context, next_page_++, related);
  Window* raw = w.get();
  windows_.emplace(std::move(label), std::move(w));
  return raw;
}

void App::window_destroyed(Window& window) {
  events_.forget_page(window.page_id());
  auto it = windows_.find(window.label());
  // The pointer is compared too, so that a window no longer in the map cannot remove another one
  // that now holds its label.
  if (it == windows_.end() || it->second.get() != &window) return;
  // The window's own signal handler is still on the stack: free it later.
  Window* released = it->second.release();
  windows_.erase(it);
  g_idle_add([](gpointer p) -> gboolean {
    delete static_cast<Window*>(p);
    return G_SOURCE_REMOVE;
  }, released);
}

void App::emit(std::string event, nlohmann::ordered_json payload) {
  post([this, alive = std::weak_ptr<int>(alive_), event = std::move(event), payload = std::move(payload)] {
    if (alive.lock()) deliver(nullptr, event, payload);
  });
}

void App::emit_built(std::string event, std::function<nlohmann::ordered_json()> payload) {
  post([this, alive = std::weak_ptr<int>(alive_), event = std::move(event), payload = std::move(payload)] {
    // Listeners are checked when the posted work runs, not when the event was emitted, so a page
    // that starts listening in between still gets it.
    if (alive.lock() && listens(event)) deliver(nullptr, event, payload());
  });
}

void App::emit_built(std::string event, std::function<nlohmann::ordered_json()> payload,
                     std::function<std::string()> text) {
  post([this, alive = std::weak_ptr<int>(alive_), event = std::move(event), payload = std::move(payload),
        text = std::move(text)] {
    if (!alive.lock()) return;
    // Pages are served first from the text; the JSON value is built at most once afterwards and
    // shared by all callbacks.
    deliver_to_pages(nullptr, event, text);
    const auto callbacks = events_.callbacks_for(event);
    if (callbacks.empty()) return;
    const nlohmann::ordered_json value = payload();
    for (const auto& callback : callbacks) callback(value);
  });
}

bool App::listens(std::string_view event) const {
  if (!events_.callbacks_for(event).empty()) return true;
  for (Window* w : windows()) {
    if (events_.page_listens(w->page_id(), event)) return true;
  }
  return false;
}

void App::emit_to(std::string label, std::string event, nlohmann::ordered_json payload) {
  post([this, alive = std::weak_ptr<int>(alive_), label = std::move(label), event = std::move(event),
        payload = std::move(payload)] {
    if (alive.lock()) deliver(&label, event, payload);
  });
}

void App::deliver_to_pages(const std::string* label, const std::string& event,
                           const std::function<std::string()>& text) {
  // The text is made only once a page reads it; a page that takes the
  // event as a signal gets it with a null payload.
  std::shared_ptr<const std::string> built;
  // With three listening pages of which two read the payload, text() runs once, both share that
  // string, and the third gets "null".
  std::shared_ptr<const std::string> none;
  for (Window* w : windows()) {
    if ((!label || w->label() == *label) && events_.page_listens(w->page_id(), event)) {
      if (!events_.page_reads_payload(w->page_id(), event)) {
        if (!none) none = std::make_shared<const std::string>("null");
        w->deliver_event(event, none);
        continue;
      }
      if (!built) built = std::make_shared<const std::string>(text());
      w->deliver_event(event, built);
    }
  }
}

void App::deliver(const std::string* label, const std::string& event, const nlohmann::ordered_json& payload) {
  // Pages get the payload with its keys in the order it was built.
  deliver_to_pages(label, event, [&] { return common::json_text(payload, -1, true, json::error_handler_t::replace); });
  // An event aimed at one window does not reach the back-end listeners.
  if (!label) {
    for (const auto& callback : events_.callbacks_for(event)) callback(payload);
  }
}

ListenerId App::listen(std::string event, EventCallback callback) {
  return events_.listen(std::move(event), std::move(callback));
}

void App::unlisten(ListenerId id) { events_.unlisten(id); }

// Three gates in order: the text must parse, a page from elsewhere may call only "plugin:"
// commands, and plug-in commands must pass the permission table. So an embedded page calling
// "reorder_stash_item" goes to the invoke handler, while a remote page is refused before any
// handler sees it.
void App::handle_message(Window& window, std::string_view text, Responder responder) {
  auto message = parse_invoke_message(text);
  if (!message) return responder.respond(common::err(std::move(message).error()));
  // A view without an address counts as not local and so gets the stricter treatment.
  const char* uri = webkit_web_view_get_uri(window.web_view());
  const bool local = uri && is_asset_url(uri);
  const std::string& cmd = message->cmd;
  const bool plugin = cmd.rfind(kPluginPrefix, 0) == 0;
  if (!local && !plugin) {
    // Only the embedded pages reach the program's commands.
    return responder.respond(common::err(fmt::format("Command {} not allowed by ACL", cmd)));
  }
  if (plugin) {
    if (auto allowed = check_command(context_.permissions, cmd, window.label(), local); !allowed) {
      return responder.respond(common::err(std::move(allowed).error()));
    }
    // The handler gets the name without the 7 characters of the prefix: "plugin:abc" arrives as
    // "abc". It returns false for a name it does not know, which is answered here.
    if (!run_plugin_command(*this, window, cmd.substr(kPluginPrefix.size()), message->args, responder)) {
      responder.respond(common::err(command_not_found(cmd)));
    }
    return;
  }
  // The invocation gets copies of the name and responder, so both can still be used for the
  // not-found answer below.
  Invocation invocation{this, cmd, std::move(message->args), window.label(), responder};
  if (!invoke_handler_ || !invoke_handler_(invocation)) responder.respond(common::err(command_not_found(cmd)));
}

}  // namespace framework
