#pragma once
// The application: GTK main loop, the asset scheme, windows, command calls
// from the pages and event broadcast. Built once, used on the main thread
// except where a method says otherwise.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/context.h"
#include "framework/events.h"
#include "framework/ipc.h"
#include "framework/window.h"

namespace framework {

class App {
 public:
  explicit App(Context context);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  using Setup = std::function<common::Status<std::string>(App&)>;

  // Opens the display, registers the asset scheme and creates the
  // configured windows. Marks the calling thread as the main thread.
  common::Status<std::string> start();
  // start(), then setup, then the main loop until exit(); the exit code.
  int run(Setup setup);
  // Ends the main loop with code; any thread.
  void exit(int code);
  // Runs work on the main loop after seconds, unless the app is gone by then.
  void after_seconds(unsigned seconds, std::function<void()> work);
  // A hold for work on another thread that uses the app: destroying the app
  // waits (a few seconds at most) until every hold is let go.
  std::shared_ptr<void> hold();

  const Context& context() const { return context_; }

  Window* window(std::string_view label) const;
  std::vector<Window*> windows() const;
  common::Result<Window*, std::string> create_window(WindowDefinition definition);

  // Broadcasts to every window and the back end's listeners; any thread.
  void emit(std::string event, nlohmann::ordered_json payload);
  // The same with the payload built on the main thread, and only when a
  // window's page or a back-end listener takes the event then.
  void emit_built(std::string event, std::function<nlohmann::ordered_json()> payload);
  // The same with the pages' text built by `text` (the ASCII JSON text of
  // what `payload` builds), so a large list goes to the pages without a key
  // tree; `payload` runs only for a back-end listener.
  void emit_built(std::string event, std::function<nlohmann::ordered_json()> payload,
                  std::function<std::string()> text);
  // Whether a window's page or a back-end listener takes the event; main
  // thread.
  bool listens(std::string_view event) const;
  // Delivers to one window only; any thread.
  void emit_to(std::string label, std::string event, nlohmann::ordered_json payload);
  // Back-end listeners run on the main thread.
  ListenerId listen(std::string event, EventCallback callback);
  void unlisten(ListenerId id);

#ifdef PEBBLECOVE_AUTOMATION
  // Test builds only: lets WebKitWebDriver drive the windows (before start).
  void allow_automation() { automation_ = true; }
#endif
  bool automation() const { return automation_; }

  // The handler of the program's own commands (installed before start).
  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }

  // Shared values that commands take by type; any thread.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    states_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Used by the windows.
  void handle_message(Window& window, std::string_view text, Responder responder);
  void window_destroyed(Window& window);
  EventHub& events() { return events_; }

 private:
  void deliver(const std::string* label, const std::string& event, const nlohmann::ordered_json& payload);
  // To the pages that listen, the text built once for all of them.
  void deliver_to_pages(const std::string* label, const std::string& event, const std::function<std::string()>& text);

  Context context_;
  struct Gtk;
  std::unique_ptr<Gtk> gtk_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  EventHub events_;
  InvokeHandler invoke_handler_;
  PageId next_page_ = 1;
  bool automation_ = false;
  std::atomic<int> exit_code_{0};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted work checks it
  struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
  };
  std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace framework
