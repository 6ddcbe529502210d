#pragma once
// The windows built on first use: the quick preview of one item and the
// stash search. Each is brought forward when it exists already. Main thread.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dispatch/row.h"
#include "framework/window_definition.h"

namespace framework {
class App;
}

namespace commands {

// 1 to 64 bytes of ASCII letters, digits, "-" and "_".
bool valid_item_id(std::string_view id);

// The two windows as built.
framework::WindowDefinition quick_preview_definition(const std::string& item_id);
framework::WindowDefinition stash_search_definition();

// "invalid item id"; an existing window gets "quick-preview-show" with the
// id and is unminimised, shown and focused (failures ignored); else the
// window is built ("quick-preview window build: {}" when that fails).
common::Status<std::string> open_quick_preview(framework::App& app, const std::string& item_id);

// Shows and focuses "stash-search", building it when it does not exist;
// the first failure's text.
common::Status<std::string> open_stash_search(framework::App& app);

// open_quick_preview, open_stash_search.
std::vector<dispatch::Row> windows_rows();

}  // namespace commands
