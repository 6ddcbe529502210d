/*
 * Turns the outcome of a stash release into a notice and hands it to whichever Announcer the
 * caller supplies. Outcomes with nothing to tell yield no notice, and the announcer is then not
 * called.
 */
#include "modules/notices/announcer.h"

#include <filesystem>

#include "common/utf8.h"

namespace notices {

namespace {

std::string folder_name(const std::string& put_back_at) {
  // "/home/u/Docs/a.txt" gives "Docs", while "/a.txt" gives an empty name and so the fallback.
  // Invalid UTF-8 falls back too, because the JSON library refuses to serialize it.
  const std::string name = std::filesystem::path(put_back_at).parent_path().filename().native();
  if (name.empty() || !common::is_valid_utf8(name)) return "its original folder";
  return name;
}

}  // namespace

std::optional<Notice> release_notice(const stash::ReleaseOutcome& outcome) {
  using Kind = stash::ReleaseOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Released:
      return Notice::info("Released " + outcome.name, "Put back into " + folder_name(outcome.path) + ".");
    case Kind::RestoreFailed: return Notice::warn("Couldn't put " + outcome.name + " back", outcome.error);
    case Kind::RemovedOnly:
    case Kind::NotFound: break;
  }
  return std::nullopt;
}

std::shared_ptr<Announcer> silent_announcer() {
  struct Silent : Announcer {
    void notice(const Notice&) override {}
    void stash_changed() override {}
    void redraw_dock() override {}
  };
  // Stateless, so all callers share one instance.
  static const auto silent = std::make_shared<Silent>();
  return silent;
}

void announce_release(Announcer& announcer, const stash::ReleaseOutcome& outcome) {
  if (auto notice = release_notice(outcome)) announcer.notice(*notice);
}

}  // namespace notices
