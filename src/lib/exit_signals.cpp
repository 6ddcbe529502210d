#include "lib/exit_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace pebblecove_lib {

namespace {

struct Handler {
  std::function<void(int)> fn;
  int signal;
};

gboolean on_unix_signal(gpointer data) {
  auto* h = static_cast<Handler*>(data);
  h->fn(h->signal);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void install_exit_signals(std::function<void(int)> on_signal) {
  for (int sig : {SIGTERM, SIGINT}) {
    // Lives for the life of the process, like the sources.
    auto* h = new Handler{on_signal, sig};
    g_unix_signal_add(sig, on_unix_signal, h);
  }
}

}  // namespace pebblecove_lib
