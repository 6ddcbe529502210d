// The framework with the application context and the dispatcher, as the
// program runs it, for WebKitWebDriver: started with "--automation".

#include <cstring>

#include "lib/build_context.h"
#include "config/embedded_assets.h"
#include "dispatch/invoke_handler.h"
#include "framework/app.h"

int main(int argc, char** argv) {
  framework::App app(pebblecove_lib::build_context(config::embedded_assets()));
  app.set_invoke_handler(dispatch::invoke_handler);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) app.allow_automation();
  }
  return app.run({});
}
