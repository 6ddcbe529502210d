/*
 * Turns notices, stash changes and dock redraw requests into framework events and dock calls. The
 * announcer holds only a reference to the App and looks the state up afresh each time, so it may
 * be created first. install_announcer stores one in the state, then builds the item jobs around
 * that same object.
 */
#include "lib/announcer.h"

#include "commands/dock_notify.h"
#include "commands/stash.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/item_jobs/service.h"
#include "modules/notices/events.h"

namespace pebblecove_lib {

namespace {

class AppAnnouncer : public notices::Announcer {
 public:
  explicit AppAnnouncer(framework::App& app) : app_(app) {}

  void notice(const notices::Notice& notice) override {
    auto state = app_.state<state::AppState>();
    auto emit = [this](const char* event, const nlohmann::ordered_json& payload) { app_.emit(event, payload); };
    commands::emit_dock_notify(emit, state.get(), notice);
  }

  // The list is taken now; its text is built on the main thread, and only
  // when a window or a listener of ours takes the event.
  void stash_changed() override {
    auto state = app_.state<state::AppState>();
    if (!state) return;
    auto items = state->stash->items();
    // Each builder captures items by value, so neither depends on this function's local once the
    // call has returned.
    app_.emit_built(
        notices::kStashChanged, [items] { return commands::stash_list_json(items); },
        [items] { return commands::stash_list_text(items); });
  }

  void redraw_dock() override {
    auto state = app_.state<state::AppState>();
    if (!state) return;
    // Loaded once into a local, so the pointer tested is the one used.
    if (auto dock = state->dock.load()) dock->post_render();
  }

 private:
  framework::App& app_;
};

}  // namespace

std::shared_ptr<notices::Announcer> app_announcer(framework::App& app) { return std::make_shared<AppAnnouncer>(app); }

void install_announcer(framework::App& app, state::AppState& state) {
  state.announcer = app_announcer(app);
  // Reads the announcer assigned just above; in the other order the jobs would get the previous
  // pointer.
  state.jobs = std::make_shared<item_jobs::ItemJobs>(state.stash, state.announcer, item_jobs::real_operations(),
                                                     item_jobs::named_pool());
}

}  // namespace pebblecove_lib
