#pragma once
// How a change reaches the windows and the dock: one interface for every
// part of the program that raises a notice, changes the stash or wants the
// dock redrawn. The program's one implementation lives in lib/; tests give
// their own. Every call may come from any thread, holds no lock of the
// caller's and does not wait for the windows.

#include "modules/notices/notice.h"
#include "modules/stash/release.h"

namespace notices {

class Announcer {
 public:
  virtual ~Announcer() = default;
  // The toast, then the history entry and its event.
  virtual void notice(const Notice& notice) = 0;
  // The stash list as it is now, to every window that listens.
  virtual void stash_changed() = 0;
  // The dock, when there is one, redraws from the current stash.
  virtual void redraw_dock() = 0;
};

// The notice for a release: "Released {name}" / "Put back into {folder}."
// (folder: the last component of the put-back path's parent, else "its
// original folder"), or the warning "Couldn't put {name} back" with the
// error; none for removedOnly and notFound.
std::optional<Notice> release_notice(const stash::ReleaseOutcome& outcome);

// One that drops everything: where nothing listens yet.
std::shared_ptr<Announcer> silent_announcer();

// Raises the release's notice, if it has one.
void announce_release(Announcer& announcer, const stash::ReleaseOutcome& outcome);

}  // namespace notices
