#pragma once
// Everything that moves in the dock: the reveal and hide of the whole
// dock, the show pulse, one record per item (appear, exit, size, hover) and
// the smoothed menu, tooltip and top-area values. Main thread, under the
// view-state lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modules/native_dock/time.h"

namespace native_dock::animation {

enum class RevealPhase : uint8_t { Hidden = 0, Revealing = 1, Shown = 2, Hiding = 3 };

struct ItemAnim {
  std::optional<Instant> exit_started_at;
  float size = 0;
  float target_size = 52;
  float appear = 0;
  float exit = 0;
  float hover_amount = 0;
  bool exiting = false;

  static ItemAnim fresh() { return {}; }
  static ItemAnim settled() { return {std::nullopt, 52, 52, 1, 0, 0, false}; }
};

// clamp(1 - exp(-min(dt, 120) / tau), 0, 1), dt and tau in milliseconds.
float smoothing(float dt_ms, float tau_ms);

// The preview height of the top area for an item kind (see advance).
inline constexpr float kTopAreaLine = 34.0f;

// Records are kept for the drawn tiles and the exiting items only, so a
// frame costs what is drawn; the whole list is looked at when it changes.
struct AnimationState {
  std::optional<size_t> tooltip_item;
  std::optional<Instant> show_pulse_at;
  std::optional<Instant> last_tick_at;
  std::optional<Instant> reveal_started_at;
  std::unordered_map<std::string, ItemAnim> items;
  std::unordered_map<std::string, Instant> added_at;
  // Every id of the list as last relisted.
  std::unordered_set<std::string> listed;
  // Ids new in the last relist that no record has taken yet.
  std::unordered_set<std::string> arrived;
  float menu_progress = 0;
  float tooltip_alpha = 0;
  float top_area_height = 0;
  float top_area_target = 0;
  float reveal_from = 0;
  RevealPhase phase = RevealPhase::Hidden;

  // A changed list of `count` ids: arrivals are remembered (3 s), records
  // of ids no longer listed exit. One pass over the list.
  void relist(size_t count, const std::function<const std::string&(size_t)>& id_at, Instant now);
  // The ids of the drawn tiles: a record for each that has none (fresh
  // when it arrived in the last relist, else settled); records of listed
  // ids that are no longer drawn are dropped. Allocates only for new records.
  void begin_frame(const std::vector<std::string>& drawn, Instant now);
  // Advances every value by the time since the last tick; true while
  // something moved.
  bool tick(Instant now, const std::vector<std::pair<std::string, float>>& sizes,
            const std::optional<std::string>& hovered_id, bool menu_open, bool tooltip_wanted, size_t tooltip_index,
            bool snap);
  float reveal_progress(Instant now) const;
  bool has_recently_added(Instant now) const;
  // Whether another frame is needed.
  bool is_active() const;

  // Phase changes of show and hide.
  void start_reveal(Instant now);
  void start_hide(Instant now);
  void set_shown();
  void set_hidden();
};

}  // namespace native_dock::animation
