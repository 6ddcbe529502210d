/*
 * Cuts the name before setting it, because pthread_setname_np rejects an overlong name instead of
 * shortening it.
 */
#include "common/thread_name.h"

#include <pthread.h>

#include <string>

namespace common {

void name_current_thread(std::string_view full_name) {
  std::string cut(full_name.substr(0, kThreadNameMax));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace common
