/*
 * Covers the path from raw desktop settings to a dark or light answer: collecting the readings,
 * splitting the `GTK_THEME` variable, deciding by precedence and caching the result for a short
 * time. The decision and the cache are tested with plain values and made-up times. Reading is
 * tested against an environment without a portal, and then against a small portal served from
 * another thread on a private bus.
 */
#include "desktop/system_dark.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/scoped_env.h"

namespace th = desktop;
using namespace std::chrono_literals;

namespace {

TEST(SystemDark, FirstReadingWithAPreferenceDecides) {
  using R = th::AppearanceReadings;
  // The readings are ranked. A portal value of 1 means dark and 2 means light, whatever follows.
  // With 0 or no portal value, `prefer-dark` or `prefer-light` decides; after `default` or
  // nothing, the GTK theme does, through a `dark` variant or a name ending in `-dark`, in either
  // letter case. So {0, "default", "Adwaita", "dark"} falls through two levels and is dark, while
  // an `hc` variant does not cancel `Adwaita-dark`.
  struct Case {
    R readings;
    bool dark;
  } cases[] = {
      {R{1u, "prefer-light", "Adwaita", std::nullopt}, true},
      {R{2u, "prefer-dark", "Adwaita-dark", std::nullopt}, false},
      {R{0u, "prefer-dark", "Adwaita", std::nullopt}, true},
      {R{std::nullopt, "prefer-light", "Adwaita-dark", std::nullopt}, false},
      {R{0u, "default", "Adwaita-dark", std::nullopt}, true},
      {R{std::nullopt, std::nullopt, "Yaru-DARK", std::nullopt}, true},
      {R{std::nullopt, "default", "Adwaita", std::nullopt}, false},
      {R{7u, std::nullopt, std::nullopt, std::nullopt}, false},
      {R{std::nullopt, std::nullopt, "Adwaita", "dark"}, true},
      {R{std::nullopt, std::nullopt, "Adwaita", "DARK"}, true},
      {R{0u, "default", "Adwaita", "dark"}, true},
      {R{2u, std::nullopt, "Adwaita", "dark"}, false},
      {R{std::nullopt, std::nullopt, "Adwaita", "hc"}, false},
      {R{std::nullopt, std::nullopt, "Adwaita-dark", "hc"}, true},
      {R{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(th::decide_is_dark(c.readings), c.dark)
        << c.readings.portal_color_scheme.value_or(99) << " "
        << c.readings.gsettings_color_scheme.value_or("-") << " " << c.readings.gtk_theme_name.value_or("-");
  }
}

TEST(SystemDark, GtkThemeVariableKeepsItsVariant) {
  struct Case {
    const char* value;
    const char* name;
    std::optional<std::string> variant;
  } cases[] = {
      {"Adwaita:dark", "Adwaita", "dark"},
      {"Adwaita", "Adwaita", std::nullopt},
      {"Adwaita-dark", "Adwaita-dark", std::nullopt},
      {"Adwaita:", "Adwaita", std::nullopt},
      {":dark", "", "dark"},
      {"Pebble:dark:extra", "Pebble", "dark:extra"},
  };
  for (const auto& c : cases) {
    auto got = th::parse_gtk_theme(c.value);
    EXPECT_EQ(got.name, c.name) << c.value;
    EXPECT_EQ(got.variant, c.variant) << c.value;
  }
}

TEST(SystemDark, CacheKeepsAnAnswerForUnderFiveSeconds) {
  th::DarkCache cache;
  // Times are passed in, so expiry is tested without waiting.
  auto t0 = th::DarkCache::Clock::time_point{} + 100s;
  EXPECT_FALSE(cache.lookup(t0));
  cache.store(t0, true);
  EXPECT_EQ(cache.lookup(t0 + 3s), true);
  EXPECT_EQ(cache.lookup(t0 + 4999ms), true);
  EXPECT_FALSE(cache.lookup(t0 + 5s));
  cache.store(t0 + 5s, false);
  // A cached `false` differs from a miss: an empty optional would not compare equal to `false`
  // here.
  EXPECT_EQ(cache.lookup(t0 + 6s), false);
}

TEST(SystemDark, ReadsWithoutBusOrSchemaAndHonoursGtkThemeVariable) {
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "");
  // The runtime, schema and data folders all point at the temporary one, which keeps the user's
  // own session out of the readings. The memory backend does the same for stored settings.
  env.set("XDG_RUNTIME_DIR", dir.path().string());
  env.set("GSETTINGS_SCHEMA_DIR", dir.path().string());
  env.set("XDG_DATA_DIRS", dir.path().string());
  env.set("GSETTINGS_BACKEND", "memory");
  env.set("GTK_THEME", "Adwaita:dark");
  auto r = th::read_appearance();
  EXPECT_FALSE(r.portal_color_scheme);
  EXPECT_EQ(r.gtk_theme_name, "Adwaita");
  EXPECT_EQ(r.gtk_theme_variant, "dark");
  EXPECT_TRUE(th::decide_is_dark(r));
  env.set("GTK_THEME", "Pebble-Dark");
  EXPECT_EQ(th::read_appearance().gtk_theme_name, "Pebble-Dark");
  // The same environment without a dark theme gives light, so the variable alone produced the dark
  // answers above, and it is read again on each call.
  env.set("GTK_THEME", "Adwaita");
  EXPECT_FALSE(th::decide_is_dark(th::read_appearance()));
  // Works from any thread and never fails.
  (void)th::detect_system_is_dark();
}

}  // namespace

namespace {

// A stand-in desktop portal on a private session bus.
class FakePortal {
 public:
  // `modern`: answers ReadOne; otherwise only the older, doubly wrapped Read.
  FakePortal(uint32_t scheme, bool modern) : scheme_(scheme), modern_(modern) {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Bringing the bus up also sets `DBUS_SESSION_BUS_ADDRESS` for the process, which is how the
    // code under test finds this portal.
    g_test_dbus_up(bus_);
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    // Started in the body, not in the initializer list, because the thread uses `mu_`, `cv_` and
    // `ready_`, which are declared after `thread_`.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~FakePortal() {
    // The quit is queued on the loop's own context. `serve()` has owned that context since before
    // `ready_` was set, so the request is kept even if the loop has not begun to run yet; a direct
    // quit at that moment would be lost. The thread must be joined before the loop, the context
    // and the bus are released.
    g_main_context_invoke(ctx_, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant*, GDBusMethodInvocation* inv, gpointer self_ptr) {
    auto* self = static_cast<FakePortal*>(self_ptr);
    GVariant* value = g_variant_new_uint32(self->scheme_);
    if (g_str_equal(method, "ReadOne") && self->modern_) {
      // `value` starts as a floating reference, which the enclosing variant takes over, so the two
      // replying branches release nothing.
      g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", value));
    } else if (g_str_equal(method, "Read")) {
      // The older reply has one more layer: for scheme 2, the outer variant holds a variant that
      // holds the number.
      g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", g_variant_new_variant(value)));
    } else {
      // Nothing took the floating reference in this branch, so it is claimed and dropped here.
      g_variant_unref(g_variant_ref_sink(value));
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", "no");
    }
  }
  void serve() {
    // GDBus delivers method calls to the context that is the thread default at registration, so
    // the push has to come before the object is registered.
    g_main_context_push_thread_default(ctx_);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method></interface></node>",
        nullptr);
    GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    // The object is in place before the name is requested, so a client that can find the name also
    // finds the object.
    g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) g_variant_unref(r);
    {
      // The flag is set under the lock that the constructor waits with, so the wake-up is not
      // missed if this thread gets here first.
      std::lock_guard lock(mu_);
      ready_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    g_main_context_pop_thread_default(ctx_);
  }

  uint32_t scheme_;
  bool modern_;
  GTestDBus* bus_;
  GMainContext* ctx_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
};

TEST(SystemDark, ReadsPortalColorSchemeOverSessionBus) {
  test_support::ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "");  // restored after the fake bus sets it
  {
    FakePortal portal(1, true);
    EXPECT_EQ(th::read_appearance().portal_color_scheme, 1u);
  }
}

TEST(SystemDark, ReadsOlderPortalsDoublyWrappedAnswer) {
  test_support::ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "");
  {
    // This portal rejects `ReadOne`, so the reader has to fall back to `Read` and unwrap both
    // layers to arrive at 2.
    FakePortal portal(2, false);
    EXPECT_EQ(th::read_appearance().portal_color_scheme, 2u);
  }
}

}  // namespace
