#include <initializer_list>
#include <vector>

#include "commands/activation.h"
#include "commands/archive.h"
#include "commands/bug_report.h"
#include "commands/convert.h"
#include "commands/dock.h"
#include "commands/metadata.h"
#include "commands/notifications.h"
#include "commands/open_share.h"
#include "commands/preferences.h"
#include "commands/preview_read.h"
#include "commands/stash.h"
#include "commands/updates.h"
#include "commands/windows.h"
#include "dispatch/invoke_handler.h"

namespace dispatch {
namespace {

std::vector<Row> join(std::initializer_list<std::vector<Row>> groups) {
  std::vector<Row> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

}  // namespace

// Each group of commands is one file pair of src/commands/ that exports its
// rows as `std::vector<Row> commands::<group>_rows()`; the table lists the
// groups here, one argument of join each.
std::span<const Row> command_table() {
  static const std::vector<Row> rows =
      join({commands::stash_rows(), commands::open_share_rows(), commands::dock_rows(), commands::preferences_rows(),
            commands::notifications_rows(), commands::windows_rows(), commands::updates_rows(),
            commands::bug_report_rows(), commands::activation_rows(), commands::convert_rows(),
            commands::archive_rows(), commands::metadata_rows(), commands::preview_read_rows()});
  return rows;
}

}  // namespace dispatch
