// The command table: each group's rows, joined once.

#include <vector>

#include "commands/bug_report.h"
#include "dispatch/invoke_handler.h"

namespace dispatch {

std::span<const Row> command_table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> all;
    for (auto group : {commands::bug_report_rows}) {
      for (Row& r : group()) all.push_back(std::move(r));
    }
    return all;
  }();
  return rows;
}

}  // namespace dispatch
