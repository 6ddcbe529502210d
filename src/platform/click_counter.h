#pragma once
// Click counts of our own: a press counts on from the previous one when it
// is the same button, within the double-click time and within the
// double-click distance on both axes; otherwise it starts again at 1.

#include <cstdint>
#include <optional>

namespace platform {

class ClickCounter {
 public:
  // time in ms (the event's X time), x and y in the window's points.
  int press(uint32_t time_ms, double x, double y, int button, uint32_t double_click_ms, int distance);

 private:
  struct Last {
    uint32_t time;
    double x, y;
    int button;
    int count;
  };
  std::optional<Last> last_;
};

}  // namespace platform
