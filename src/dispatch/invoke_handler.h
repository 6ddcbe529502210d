#pragma once
// The program's command dispatcher: matches a call's name against the
// command table, reads its arguments and runs it on the main thread or as
// an asynchronous task. It keeps no state.

#include <span>

#include "dispatch/row.h"
#include "framework/ipc.h"

namespace dispatch {

// The commands that exist, one row each (command_table.cpp).
std::span<const Row> command_table();

// Answers whether the name is a command of the table.
bool dispatch(std::span<const Row> table, framework::Invocation& invocation);

// The handler start-up installs on the application: dispatch over
// command_table().
bool invoke_handler(framework::Invocation& invocation);

}  // namespace dispatch
