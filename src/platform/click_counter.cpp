/*
 * Counts successive presses by comparing each with the one stored before it.
 */
#include "platform/click_counter.h"

#include <cmath>

namespace platform {

int ClickCounter::press(uint32_t time_ms, double x, double y, int button, uint32_t double_click_ms, int distance) {
  int count = 1;
  // Unsigned subtraction survives the time's wrap: 5 after 4294967290 gives 11 ms.
  if (last_ && last_->button == button && static_cast<uint32_t>(time_ms - last_->time) <= double_click_ms &&
      std::fabs(x - last_->x) <= distance && std::fabs(y - last_->y) <= distance) {
    count = last_->count + 1;
  }
  last_ = Last{time_ms, x, y, button, count};
  return count;
}

}  // namespace platform
