// Starts a program (its standard output dropped) and prints the
// milliseconds from just before its exec until a top-level window of the
// given title is mapped on the display; then ends the program (SIGTERM) and
// waits for it. The program finds that start in PEBBLECOVE_BENCH_T0_NS
// (CLOCK_MONOTONIC nanoseconds), for startup_timeline. Needs a display
// without a reparenting window manager (the window itself is the root's
// child).
//   startup_probe TITLE PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int titled(Display* d, Window w, const char* title) {
  char* name = NULL;
  int same = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: startup_probe TITLE PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "startup_probe: no display\n");
    return 1;
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  const double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    // The program's own output would mix with the figure.
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    char t0[32];
    snprintf(t0, sizeof t0, "%lld", (long long)(start * 1e6));
    setenv("PEBBLECOVE_BENCH_T0_NS", t0, 1);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int found = 0;
  while (!found && now_ms() - start < 30000) {
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    if (!XPending(d) && poll(&p, 1, 100) <= 0) {
      if (waitpid(pid, NULL, WNOHANG) == pid) break;  // it ended without a window
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && titled(d, e.xmap.window, argv[1])) {
      printf("%.0f\n", now_ms() - start);
      found = 1;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(d);
  if (!found) fprintf(stderr, "startup_probe: no window titled %s was mapped\n", argv[1]);
  return found ? 0 : 1;
}
