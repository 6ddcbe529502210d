/*
 * Work handed to the scheduler or spawner is queued and runs on the caller's thread, during
 * advance, run_next or run_all. The panel likewise only notes that it needs painting until display
 * runs the handler given to create.
 */
#include "platform/fake/dock_ports.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {

void FakeScheduler::after(std::chrono::nanoseconds delay, Task task) {
  Instant due = clock_->now() + delay;
  // The sequence number keeps calls due at the same instant in scheduling order.
  queue_.emplace(std::make_pair(due, seq_++), Entry{due, delay, std::move(task)});
}

void FakeScheduler::advance(std::chrono::nanoseconds d) {
  Instant end = clock_->now() + d;
  // The front is read afresh each round because a task may schedule more: in advance(10 ms), a
  // task due at 4 ms that asks for 5 ms more has that call run at 9 ms.
  while (!queue_.empty() && queue_.begin()->first.first <= end) {
    auto node = queue_.extract(queue_.begin());
    // The max keeps time from going back when an entry is overdue because the clock was moved
    // directly.
    clock_->set(std::max(clock_->now(), node.mapped().due));
    if (node.mapped().task) node.mapped().task();
  }
  clock_->set(end);
}

std::vector<std::chrono::nanoseconds> FakeScheduler::pending_delays() const {
  std::vector<std::chrono::nanoseconds> out;
  for (const auto& [key, e] : queue_) out.push_back(e.delay);
  return out;
}

bool FakePanel::create(DrawHandler draw) {
  if (!display_present) return false;
  draw_ = std::move(draw);
  created_ = true;
  return true;
}

void FakePanel::set_frame(const ScreenRect& frame) {
  frame_ = frame;
  ++set_frame_calls;
  needs_display = true;
}

void FakePanel::order_front() {
  visible_ = true;
  ++order_front_calls;
}

void FakePanel::order_out() {
  visible_ = false;
  ++order_out_calls;
}

std::optional<MainScreen> FakePanel::main_screen(std::optional<ScreenPoint>) const {
  if (!display_present) return std::nullopt;
  return screen;
}

bool FakePanel::display() {
  if (!needs_display || !draw_) return false;
  // Cleared before drawing, so a redraw requested while painting stays pending.
  needs_display = false;
  ++draws;
  draw_([this](const PixelFrame& f) {
    last_width = f.width;
    last_height = f.height;
    last_stride = f.stride;
    last_frame.assign(f.data, f.data + static_cast<size_t>(f.stride) * f.height);
  });
  return true;
}

size_t FakeHost::count(const std::string& event) const {
  std::lock_guard lock(mu);
  return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == event; }));
}

bool FakeSpawner::spawn(const std::string& name, Task work) {
  if (refuse) return false;
  names.push_back(name);
  waiting_.push_back(std::move(work));
  return true;
}

bool FakeSpawner::run_next() {
  if (waiting_.empty()) return false;
  // Taken out before it runs, since the worker may itself add to waiting_.
  Task work = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  if (work) work();
  return true;
}

bool FakeSpawner::pool(Task task) {
  if (refuse) return false;
  ++pooled;
  waiting_.push_back(std::move(task));
  return true;
}

size_t FakeSpawner::run_all() {
  size_t ran = 0;
  while (run_next()) ++ran;
  return ran;
}

}  // namespace platform::fake
