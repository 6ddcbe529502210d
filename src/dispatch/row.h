#pragma once
// One row of the command table: a name, where it runs, and how its
// parameters are read (framework/row.h) before the command function is
// called.
//
//   row("reorder_stash_item", Runs::MainThread, commands::reorder_stash_item,
//       state<AppState>(), key<std::string>("id"), key<std::int32_t>("delta"))

#include <functional>
#include <string_view>

#include "framework/row.h"

namespace dispatch {

enum class Runs { MainThread, Async };

using framework::rows::app;
using framework::rows::Call;
using framework::rows::key;
using framework::rows::key_with;
using framework::rows::Read;
using framework::rows::state;
using framework::rows::state_not_managed;

struct Row {
  std::string_view name;
  Runs runs;
  std::function<framework::Answer(const Call&)> run;
};

template <class Fn, class... Params>
Row row(std::string_view name, Runs runs, Fn fn, Params... params) {
  return Row{name, runs, framework::rows::bind(std::move(fn), std::move(params)...)};
}

}  // namespace dispatch
