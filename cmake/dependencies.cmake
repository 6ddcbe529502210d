# The libraries each layer links, all from Debian packages
# (scripts/debian-packages.txt). A layer names only what its own code
# calls; what the layers below it need comes with them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL 3 REQUIRED)

# common: results, files, the log, JSON reading, UTF-8, UUIDs, Base64.
set(PEBBLECOVE_COMMON_LIBS fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json OpenSSL::Crypto Threads::Threads)

# media: libvips, picture headers (zlib for PNG checksums), BMP (stb_image,
# header only), PDF through poppler and cairo, ZIP reading.
pkg_check_modules(MEDIA_DEPS REQUIRED IMPORTED_TARGET vips>=8.14 vips-cpp poppler-glib cairo libzip zlib)
set(PEBBLECOVE_MEDIA_LIBS PkgConfig::MEDIA_DEPS)

# desktop: appearance through the portal, GSettings and GTK.
pkg_check_modules(DESKTOP_DEPS REQUIRED IMPORTED_TARGET gio-2.0 gtk+-3.0)
set(PEBBLECOVE_DESKTOP_LIBS PkgConfig::DESKTOP_DEPS)

# platform: the real and fake seams of the dock, the activation engine and
# the desktop the commands hand files to; the real panel is a GTK pop-up whose
# outline without a compositor is set through the X shape extension; the
# input monitors read XInput 2 raw events, the drag sentinel watches selection
# owners through XFixes; e-mail goes through the desktop portal.
pkg_check_modules(PLATFORM_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 x11 xext xi xfixes libportal libportal-gtk3)
set(PEBBLECOVE_PLATFORM_LIBS PkgConfig::PLATFORM_DEPS)

# framework: web windows on GTK 3 + WebKitGTK 4.1; the embedded front end is
# Brotli-compressed; updates: HTTPS transport, minisign signatures (Ed25519,
# BLAKE2b), packages.
pkg_check_modules(FRAMEWORK_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1>=2.40 libbrotlidec
  libcurl libsodium libarchive)
set(PEBBLECOVE_FRAMEWORK_LIBS PkgConfig::FRAMEWORK_DEPS)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

# stash: content types (GIO), Unicode properties for the text excerpts.
pkg_check_modules(STASH_DEPS REQUIRED IMPORTED_TARGET gio-2.0 icu-uc)
set(PEBBLECOVE_STASH_LIBS PkgConfig::STASH_DEPS)

# augment: PDF objects, Markdown, ZIP reading and writing (minizip, taking
# data deflated with zlib; found without pkg-config, whose include folder
# would hide libzip's zip.h), Unicode properties.
pkg_check_modules(AUGMENT_DEPS REQUIRED IMPORTED_TARGET libqpdf libzip zlib libcmark-gfm icu-uc)
find_library(CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)
find_library(MINIZIP_LIB minizip REQUIRED)
set(PEBBLECOVE_AUGMENT_LIBS PkgConfig::AUGMENT_DEPS ${CMARK_GFM_EXTENSIONS_LIB} ${MINIZIP_LIB})

# modules (the rest): the system's thumbnailers and content types (GIO), PDF
# pages drawn with cairo, icons and the window icons (GTK, librsvg,
# gdk-pixbuf); bug reports: redaction patterns (linear-time matching) and
# the HTTPS client.
pkg_check_modules(MODULES_DEPS REQUIRED IMPORTED_TARGET gio-2.0 cairo librsvg-2.0 gdk-pixbuf-2.0 gtk+-3.0 re2 libcurl)
set(PEBBLECOVE_MODULES_LIBS PkgConfig::MODULES_DEPS)

# native dock: drawing with cairo, its text through FreeType with a face
# found by fontconfig, upper case and UTF-8 through ICU.
pkg_check_modules(NATIVE_DOCK_DEPS REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig icu-uc icu-i18n)
set(PEBBLECOVE_NATIVE_DOCK_LIBS PkgConfig::NATIVE_DOCK_DEPS)

# tray: the status-area icon.
pkg_check_modules(TRAY_DEPS REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1 gtk+-3.0)
set(PEBBLECOVE_TRAY_LIBS PkgConfig::TRAY_DEPS)

# commands: the data-parallel pool the conversion jobs share (oneTBB).
pkg_check_modules(COMMANDS_DEPS REQUIRED IMPORTED_TARGET tbb)
set(PEBBLECOVE_COMMANDS_LIBS PkgConfig::COMMANDS_DEPS)

# lib: the composition root places windows on monitors (GDK).
pkg_check_modules(LIB_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0)
set(PEBBLECOVE_LIB_LIBS PkgConfig::LIB_DEPS)
