#pragma once
// The framework's own commands ("plugin:event|listen", "plugin:window|show", …)
// after the permission check has let them through.

#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/ipc.h"

namespace framework {

class App;
class Window;

// name without "plugin:"; false when the framework has no such command.
bool run_plugin_command(App& app, Window& caller, std::string_view name, const nlohmann::json& args,
                        const Responder& responder);

}  // namespace framework
