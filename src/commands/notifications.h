#pragma once
// The notification history as the windows read and clear it.

#include <vector>

#include "dispatch/row.h"

namespace commands {

// get_notification_history (newest first) and clear_notification_history
// (queues the save of the empty list; sends no event).
std::vector<dispatch::Row> notifications_rows();

}  // namespace commands
