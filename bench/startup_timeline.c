// A preloaded library that prints when a GTK/WebKitGTK program reaches the
// steps of its start-up, in milliseconds since startup_probe exec'd it
// (PEBBLECOVE_BENCH_T0_NS, CLOCK_MONOTONIC). It wraps the calls a program
// makes into GTK, WebKitGTK and the indicator library and watches each
// web view's loads and each top-level window's first map. Lines go to
// standard error, each starting with "timeline".
//   PEBBLECOVE_BENCH_T0_NS=... LD_PRELOAD=libstartup_timeline.so PROGRAM
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static double since_exec_ms(void) {
  static long long t0 = -1;
  if (t0 < 0) {
    const char* env = getenv("PEBBLECOVE_BENCH_T0_NS");
    t0 = env ? atoll(env) : 0;
  }
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ((double)t.tv_sec * 1e9 + (double)t.tv_nsec - (double)t0) / 1e6;
}

// The short name of this process: the web processes inherit the library.
static const char* process_name(void) {
  static char name[32];
  if (!name[0]) {
    FILE* f = fopen("/proc/self/comm", "r");
    if (!f || !fgets(name, sizeof name, f)) snprintf(name, sizeof name, "?");
    if (f) fclose(f);
    name[strcspn(name, "\n")] = 0;
  }
  return name;
}

static void mark(const char* what, const char* detail) {
  if (!getenv("PEBBLECOVE_BENCH_T0_NS")) return;  // not started by the probe
  fprintf(stderr, "timeline %8.1f ms  %-16s %s%s%s\n", since_exec_ms(), process_name(), what, detail ? " " : "",
          detail ? detail : "");
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

__attribute__((constructor)) static void on_load(void) { mark("libraries loaded", NULL); }

// main itself, reached once the program's static constructors have run.
static int (*real_main)(int, char**, char**);

static int timed_main(int argc, char** argv, char** env) {
  mark("main", NULL);
  return real_main(argc, argv, env);
}

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
  real_main = main;
  int (*next)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
      dlsym(RTLD_NEXT, "__libc_start_main");
  return next(timed_main, argc, argv, init, fini, rtld_fini, stack_end);
}

gboolean gtk_init_check(int* argc, char*** argv) {
  mark("gtk_init start", NULL);
  gboolean ok = NEXT(gtk_init_check)(argc, argv);
  mark("gtk_init done", NULL);
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  mark("gtk_init start", NULL);
  NEXT(gtk_init)(argc, argv);
  mark("gtk_init done", NULL);
}

WebKitWebContext* webkit_web_context_new(void) {
  WebKitWebContext* c = NEXT(webkit_web_context_new)();
  mark("web context created", NULL);
  return c;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  static const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  mark(names[event], webkit_web_view_get_uri(view));
}

static void watch(WebKitWebView* view, const char* uri) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  mark("load asked", uri);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  watch(view, uri);
  NEXT(webkit_web_view_load_uri)(view, uri);
  mark("load_uri returned", NULL);
}

void webkit_web_view_load_html(WebKitWebView* view, const gchar* html, const gchar* base) {
  watch(view, base);
  NEXT(webkit_web_view_load_html)(view, html, base);
  mark("load_html returned", NULL);
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)event;
  (void)data;
  mark("window mapped", gtk_window_get_title(GTK_WINDOW(widget)));
  g_signal_handlers_disconnect_by_func(widget, G_CALLBACK(on_map), NULL);
  return FALSE;
}

void gtk_widget_show(GtkWidget* widget) {
  if (GTK_IS_WINDOW(widget) && !gtk_widget_get_visible(widget)) {
    mark("window shown", gtk_window_get_title(GTK_WINDOW(widget)));
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), NULL);
  }
  NEXT(gtk_widget_show)(widget);
}

void gtk_main(void) {
  mark("main loop", NULL);
  NEXT(gtk_main)();
}

// The tray icon, when the program has one.
typedef struct _AppIndicator AppIndicator;
AppIndicator* app_indicator_new(const gchar* id, const gchar* icon, int category) {
  mark("indicator start", NULL);
  AppIndicator* (*next)(const gchar*, const gchar*, int) = dlsym(RTLD_NEXT, "app_indicator_new");
  AppIndicator* made = next(id, icon, category);
  mark("indicator made", NULL);
  return made;
}

// Each page asset the program serves, and each page message it answers.
void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  mark("asset served", webkit_uri_scheme_request_get_path(request));
  NEXT(webkit_uri_scheme_request_finish_with_response)(request, response);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  mark("page message answered", NULL);
  NEXT(webkit_script_message_reply_return_value)(reply, value);
}

// Each page message as it arrives, by its command name ({"cmd": ...}).
static gboolean on_page_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  (void)manager;
  (void)reply;
  (void)data;
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : NULL;
  char cmd[64] = "?";
  const char* at = text ? strstr(text, "\"cmd\":\"") : NULL;
  if (at) {
    at += strlen("\"cmd\":\"");
    size_t n = strcspn(at, "\"");
    if (n >= sizeof cmd) n = sizeof cmd - 1;
    memcpy(cmd, at, n);
    cmd[n] = 0;
  }
  mark("page message received", cmd);
  g_free(text);
  return FALSE;  // the program's own handler answers it
}

gboolean webkit_user_content_manager_register_script_message_handler_with_reply(WebKitUserContentManager* manager,
                                                                                const char* name,
                                                                                const char* world_name) {
  gboolean ok = NEXT(webkit_user_content_manager_register_script_message_handler_with_reply)(manager, name, world_name);
  char* signal = g_strdup_printf("script-message-with-reply-received::%s", name);
  g_signal_connect(manager, signal, G_CALLBACK(on_page_message), NULL);
  g_free(signal);
  return ok;
}
