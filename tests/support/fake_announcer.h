#pragma once
// An announcer that records what it is told, in order, from any thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "modules/notices/announcer.h"

namespace test_support {

class FakeAnnouncer : public notices::Announcer {
 public:
  void notice(const notices::Notice& n) override {
    hook();
    std::lock_guard lock(mu);
    notices.push_back(n);
    calls.push_back("notice:" + n.title);
  }
  void stash_changed() override {
    hook();
    std::lock_guard lock(mu);
    ++stash_changes;
    calls.push_back("stash-changed");
  }
  void redraw_dock() override {
    hook();
    std::lock_guard lock(mu);
    ++redraws;
    calls.push_back("redraw");
  }

  // The last notice raised.
  notices::Notice last_notice() const {
    std::lock_guard lock(mu);
    return notices.back();
  }

  mutable std::mutex mu;
  std::vector<notices::Notice> notices;
  size_t stash_changes = 0;
  size_t redraws = 0;
  // "notice:{title}", "stash-changed", "redraw".
  std::vector<std::string> calls;
  // Runs at the start of every call (a test's check of what is held).
  std::function<void()> on_call;

 private:
  void hook() {
    if (on_call) on_call();
  }
};

}  // namespace test_support
