# Libraries of the core, all from Debian packages (scripts/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL 3 REQUIRED)

set(PEBBLECOVE_CORE_LIBS
  fmt::fmt
  spdlog::spdlog
  nlohmann_json::nlohmann_json
  OpenSSL::Crypto
  Threads::Threads
)

# Application shell: GTK and GIO (dark mode, windows), the tray icon, icons.
pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET
  gio-2.0 gtk+-3.0 ayatana-appindicator3-0.1 librsvg-2.0 cairo gdk-pixbuf-2.0)
list(APPEND PEBBLECOVE_CORE_LIBS PkgConfig::SHELL_DEPS)
