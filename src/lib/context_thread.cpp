#include "lib/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace pebblecove_lib {

namespace {

struct Job {
  const ContextJob* fn = nullptr;
  bool failed = false;
  std::string what;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "pebblecove-ctx");
  try {
    if (auto error = (*job->fn)()) {
      job->failed = true;
      job->what = std::move(*error);
    }
  } catch (const std::exception& e) {
    job->failed = true;
    job->what = e.what();
  } catch (...) {
    job->failed = true;
    job->what = "unknown error";
  }
  return nullptr;
}

}  // namespace

void run_on_big_stack(const ContextJob& job, size_t stack_size) {
  Job j;
  j.fn = &job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_job, &j);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (j.failed) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", j.what.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace pebblecove_lib
