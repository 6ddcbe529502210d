# The front end (web/) is built with npm and its output compressed into a
# generated source of the config layer (config::embedded_assets).

set(PEBBLECOVE_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(PEBBLECOVE_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(PEBBLECOVE_WEB_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)

file(GLOB_RECURSE PEBBLECOVE_WEB_SOURCES CONFIGURE_DEPENDS
  ${PEBBLECOVE_WEB_DIR}/src/*
  ${PEBBLECOVE_WEB_DIR}/public/*)
list(APPEND PEBBLECOVE_WEB_SOURCES
  ${PEBBLECOVE_WEB_DIR}/index.html
  ${PEBBLECOVE_WEB_DIR}/package.json
  ${PEBBLECOVE_WEB_DIR}/package-lock.json
  ${PEBBLECOVE_WEB_DIR}/vite.config.ts
  ${PEBBLECOVE_WEB_DIR}/tsconfig.json)
list(FILTER PEBBLECOVE_WEB_SOURCES EXCLUDE REGEX "(\\.test\\.tsx?|/testing/.*)$")

add_executable(pebblecove_embed ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_compile_options(pebblecove_embed PRIVATE ${PEBBLECOVE_WARNINGS})
target_link_libraries(pebblecove_embed PRIVATE PkgConfig::BROTLIENC OpenSSL::Crypto)

add_custom_command(
  OUTPUT ${PEBBLECOVE_WEB_ASSETS_CPP}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-web ${PEBBLECOVE_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:pebblecove_embed> ${PEBBLECOVE_WEB_DIST} ${PEBBLECOVE_WEB_ASSETS_CPP}
  DEPENDS ${PEBBLECOVE_WEB_SOURCES} pebblecove_embed ${CMAKE_SOURCE_DIR}/scripts/build-web
  COMMENT "Building the front end and embedding it"
  VERBATIM)

target_sources(pebblecove_config PRIVATE ${PEBBLECOVE_WEB_ASSETS_CPP})
