/*
 * Answers whether the desktop is dark by asking the portal, GSettings and GTK and reducing what
 * they say to one bool. A lookup goes to a process-wide cache first; on a miss every source is
 * read, even when the first already settles the matter, and the readings are then weighed in a
 * fixed order. A source that fails leaves an empty optional instead of an error, so the next one
 * gets its say. A miss can block the calling thread on the session bus.
 */
#include "desktop/system_dark.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/paths.h"

namespace desktop {

namespace {

constexpr int kPortalTimeoutMs = 1000;
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

// Unwraps nested variants down to a uint32.
std::optional<uint32_t> as_uint32(GVariant* v) {
  // Takes over the caller's reference to v. g_variant_get_variant returns a new reference, so the
  // outer layer can be dropped before the next one is examined. Null, or a value of another type,
  // gives an empty result.
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<uint32_t> out;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
  if (v) g_variant_unref(v);
  return out;
}

std::optional<uint32_t> portal_color_scheme() {
  if (!common::session_bus_present()) return std::nullopt;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<uint32_t> out;
  // ReadOne answers the value; the older Read wraps it once more.
  for (const char* method : {"ReadOne", "Read"}) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, &error);
    if (reply) {
      GVariant* v = nullptr;
      g_variant_get(reply, "(v)", &v);
      g_variant_unref(reply);
      out = as_uint32(v);
      break;
    }
    // Only an unknown method is worth a second try with Read. A timeout or an absent portal would
    // fail the same way again and could cost another full timeout. The error must be cleared
    // before the next call reuses the variable.
    bool no_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    if (!no_method) break;
  }
  g_object_unref(bus);
  return out;
}

// A string key of org.gnome.desktop.interface, only when the schema and key
// are installed (GSettings aborts on unknown schemas).
std::optional<std::string> interface_setting(const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
  if (!schema) return std::nullopt;
  std::optional<std::string> out;
  // g_settings_get_string also aborts on a key its schema lacks, so the key is checked as well as
  // the schema.
  if (g_settings_schema_has_key(schema, key)) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, key);
    if (value) out = value;
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return out;
}

std::string lowered(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of UTF-8 names can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<GtkThemeName> gtk_theme() {
  if (const char* env = std::getenv("GTK_THEME"); env && *env) return parse_gtk_theme(env);
  // GTK's own setting (it follows XSETTINGS) is safe to read only on the
  // thread that runs GTK.
  if (gdk_display_get_default() && g_main_context_is_owner(g_main_context_default())) {
    if (GtkSettings* s = gtk_settings_get_default()) {
      gchar* name = nullptr;
      g_object_get(s, "gtk-theme-name", &name, nullptr);
      std::optional<GtkThemeName> out;
      if (name) out = GtkThemeName{name, std::nullopt};
      g_free(name);
      if (out) return out;
    }
  }
  if (auto name = interface_setting("gtk-theme")) return GtkThemeName{*name, std::nullopt};
  return std::nullopt;
}

}  // namespace

GtkThemeName parse_gtk_theme(const std::string& value) {
  // Splits at the first colon: "Adwaita:dark" has it at 7, giving "Adwaita" and "dark". "Adwaita:"
  // has size 8, so 7 + 1 < 8 fails and the variant stays absent rather than empty.
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return {value, std::nullopt};
  std::optional<std::string> variant;
  if (colon + 1 < value.size()) variant = value.substr(colon + 1);
  return {value.substr(0, colon), variant};
}

bool decide_is_dark(const AppearanceReadings& r) {
  // An empty optional equals no value, so absent readings fall through these tests, as do 0 and
  // "default".
  if (r.portal_color_scheme == 1u) return true;
  if (r.portal_color_scheme == 2u) return false;
  if (r.gsettings_color_scheme == "prefer-dark") return true;
  if (r.gsettings_color_scheme == "prefer-light") return false;
  if (r.gtk_theme_variant && lowered(*r.gtk_theme_variant) == "dark") return true;
  if (r.gtk_theme_name) return lowered(*r.gtk_theme_name).find("dark") != std::string::npos;
  return false;
}

AppearanceReadings read_appearance() {
  AppearanceReadings r;
  r.portal_color_scheme = portal_color_scheme();
  r.gsettings_color_scheme = interface_setting("color-scheme");
  if (auto theme = gtk_theme()) {
    r.gtk_theme_name = std::move(theme->name);
    r.gtk_theme_variant = std::move(theme->variant);
  }
  return r;
}

std::optional<bool> DarkCache::lookup(Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (slot_ && now - slot_->first < std::chrono::seconds(5)) return slot_->second;
  return std::nullopt;
}

void DarkCache::store(Clock::time_point at, bool dark) {
  std::lock_guard lock(mu_);
  slot_ = std::make_pair(at, dark);
}

bool detect_system_is_dark() {
  static DarkCache cache;
  // The time is taken before the readings, so a slow portal call counts towards the answer's age.
  // The cache locks only inside lookup and store; threads that miss together each take their own
  // readings.
  auto now = DarkCache::Clock::now();
  if (auto hit = cache.lookup(now)) return *hit;
  bool dark = decide_is_dark(read_appearance());
  cache.store(now, dark);
  return dark;
}

}  // namespace desktop
