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
