# Libraries of the core, all from Debian packages (scripts/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# Previews of added items: image thumbnails, office packages, PDF text, Unicode.
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips>=8.14)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)

set(PEBBLECOVE_CORE_LIBS
  fmt::fmt
  spdlog::spdlog
  nlohmann_json::nlohmann_json
  OpenSSL::Crypto
  Threads::Threads
  PkgConfig::VIPS
  PkgConfig::LIBZIP
  PkgConfig::POPPLER_GLIB
  PkgConfig::ICU_UC
)

# Web windows: GTK 3 + WebKitGTK 4.1; the embedded front end is Brotli-compressed.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
list(APPEND PEBBLECOVE_CORE_LIBS PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::BROTLIDEC)

# File augmentation: image codecs and resizing, Markdown, PDF text, objects and
# page rendering, ZIP, Unicode properties, the data-parallel pool, icons.
pkg_check_modules(PC_AUGMENT REQUIRED IMPORTED_TARGET
  vips vips-cpp poppler-glib libqpdf libzip libcmark-gfm icu-uc icu-i18n tbb cairo librsvg-2.0 gio-2.0 zlib)
find_library(CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)
list(APPEND PEBBLECOVE_CORE_LIBS PkgConfig::PC_AUGMENT ${CMARK_GFM_EXTENSIONS_LIB})

# Application shell: GTK and GIO (dark mode, windows), the tray icon, icons.
pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET
  gio-2.0 ayatana-appindicator3-0.1 librsvg-2.0 cairo gdk-pixbuf-2.0)
list(APPEND PEBBLECOVE_CORE_LIBS PkgConfig::SHELL_DEPS)

# The native dock: its text through FreeType with a face found by fontconfig.
# Its panel's outline without a compositor: the X shape extension.
pkg_check_modules(DOCK_TEXT REQUIRED IMPORTED_TARGET freetype2 fontconfig x11 xext)
list(APPEND PEBBLECOVE_CORE_LIBS PkgConfig::DOCK_TEXT)
