/*
 * Starts threads that are joinable, detached, or run to completion on a chosen stack size. In each
 * case the new thread names itself before its work runs, so the starter never has to touch a
 * thread that may already have ended.
 */
#include "common/thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>

#include "common/thread_name.h"

namespace common {

std::thread start_thread(std::string name, std::function<void()> work) {
  return std::thread([name = std::move(name), work = std::move(work)]() mutable {
    name_current_thread(name);
    if (work) work();
    work = nullptr;  // the work's state goes before the thread ends
  });
}

bool spawn_thread(std::string name, std::function<void()> work) {
  // The catch covers only starting the thread; an exception that escapes the work on the new
  // thread ends the program.
  try {
    start_thread(std::move(name), std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

namespace {

struct StackJob {
  std::string name;
  std::function<void()> work;
};

void* run_stack_job(void* arg) {
  auto* job = static_cast<StackJob*>(arg);
  name_current_thread(job->name);
  if (job->work) job->work();
  return nullptr;
}

}  // namespace

bool run_on_stack(std::string name, size_t stack_size, std::function<void()> work) {
  // The job can live in this stack frame because pthread_join keeps the function from returning
  // before the thread has ended.
  StackJob job{std::move(name), std::move(work)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_stack_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return static_cast<unsigned>(n);
  }
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace common
