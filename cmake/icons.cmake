# The icons compiled into the executable (icons/), as byte arrays in the
# modules layer; declared in src/modules/theme_icon/assets.h.
set(PEBBLECOVE_ICON_FILES
  TRAY_TEMPLATE_PNG=${CMAKE_SOURCE_DIR}/icons/themed/tray-template.png
  TRAY_TEMPLATE_SVG=${CMAKE_SOURCE_DIR}/icons/themed/tray-template.svg
  APP_ICON_SVG=${CMAKE_SOURCE_DIR}/icons/app-icon.svg)
set(PEBBLECOVE_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/icons_data.cpp)
set(icon_deps)
foreach(pair ${PEBBLECOVE_ICON_FILES})
  string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
  list(APPEND icon_deps ${path})
endforeach()
string(REPLACE ";" "|" icon_list "${PEBBLECOVE_ICON_FILES}")
add_custom_command(
  OUTPUT ${PEBBLECOVE_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${PEBBLECOVE_ICON_SOURCE} -DNAMESPACE=theme_icon
          "-DFILES=${icon_list}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${icon_deps} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding icons"
  VERBATIM)
target_sources(pebblecove_modules PRIVATE ${PEBBLECOVE_ICON_SOURCE})

# The application icon as PNG files at the icon theme's sizes.
set(PEBBLECOVE_ICON_PNG_DIR ${CMAKE_BINARY_DIR}/generated/hicolor)
add_executable(pebblecove_icon_pngs ${CMAKE_SOURCE_DIR}/tools/icon_pngs.cpp)
target_compile_options(pebblecove_icon_pngs PRIVATE ${PEBBLECOVE_WARNINGS})
target_include_directories(pebblecove_icon_pngs PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pebblecove_icon_pngs PRIVATE pebblecove_modules)
add_custom_command(
  OUTPUT ${PEBBLECOVE_ICON_PNG_DIR}/256x256/apps/com.pebblecove.desktop.png
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:pebblecove_icon_pngs> ${PEBBLECOVE_ICON_PNG_DIR}
  DEPENDS pebblecove_icon_pngs ${CMAKE_SOURCE_DIR}/icons/app-icon.svg
  COMMENT "Drawing the application icon's PNG files"
  VERBATIM)
add_custom_target(pebblecove_icon_theme ALL DEPENDS ${PEBBLECOVE_ICON_PNG_DIR}/256x256/apps/com.pebblecove.desktop.png)

# What a package installs beside the program: its menu entry (whose
# StartupWMClass is the windows' WM_CLASS), its icons in the hicolor theme
# (the menu-bar glyph as a symbolic icon the status area recolours) and its
# AppStream metadata.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.pebblecove.desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.pebblecove.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PEBBLECOVE_ICON_PNG_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/icons/app-icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME com.pebblecove.desktop.svg)
install(FILES ${CMAKE_SOURCE_DIR}/icons/themed/tray-template.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME com.pebblecove.desktop-tray-symbolic.svg)

# The default window icon, decoded from its PNG into the config layer.
set(PEBBLECOVE_WINDOW_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
add_executable(pebblecove_window_icon ${CMAKE_SOURCE_DIR}/tools/window_icon.cpp)
target_compile_options(pebblecove_window_icon PRIVATE ${PEBBLECOVE_WARNINGS})
add_custom_command(
  OUTPUT ${PEBBLECOVE_WINDOW_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:pebblecove_window_icon> ${CMAKE_SOURCE_DIR}/icons/32x32.png ${PEBBLECOVE_WINDOW_ICON_SOURCE}
  DEPENDS ${CMAKE_SOURCE_DIR}/icons/32x32.png pebblecove_window_icon
  COMMENT "Decoding the default window icon"
  VERBATIM)
target_sources(pebblecove_config PRIVATE ${PEBBLECOVE_WINDOW_ICON_SOURCE})
