#pragma once
// Instants of the monotonic clock and the elapsed-time rules the dock uses.

#include <chrono>
#include <cstdint>

namespace native_dock {

using Instant = std::chrono::steady_clock::time_point;

// Whole milliseconds from `since` to `now`; 0 when now is earlier.
inline uint64_t whole_ms(Instant since, Instant now) {
  if (now <= since) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

inline uint64_t whole_seconds(Instant since, Instant now) { return whole_ms(since, now) / 1000; }

}  // namespace native_dock
