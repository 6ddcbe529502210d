#include "framework/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace framework {
namespace {

std::atomic<std::thread::id> g_main_id{std::this_thread::get_id()};

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void set_main_thread() { g_main_id = std::this_thread::get_id(); }

bool is_main_thread() { return g_main_id.load() == std::this_thread::get_id(); }

void post(Task task) {
  if (!task) return;
  if (is_main_thread()) {
    // g_main_context_invoke runs at once for the owner of the context.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), free_task);
    return;
  }
  // From another thread, always queue: g_main_context_invoke would run the
  // task right there if the loop happened not to own the context yet.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new Task(std::move(task)), free_task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace framework

