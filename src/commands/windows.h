#pragma once
// Windows the commands open.

#include <string>

#include "common/result.h"

namespace framework {
class App;
}

namespace commands {

// Shows and focuses "stash-search", creating it (route "index.html#search",
// title "PebbleCove Search", 560 x 440) when it does not exist.
common::Status<std::string> open_stash_search(framework::App& app);

}  // namespace commands
