#include "commands/dock_notify.h"

#include <gtest/gtest.h>

namespace cm = commands;
using namespace std::chrono;

namespace {

TEST(DockNotify, JsonKeysInOrderWithNullMessage) {
  EXPECT_EQ(cm::to_json(cm::DockNotify::info("Released a.txt", "Put back into Desktop.")).dump(),
            R"({"kind":"info","title":"Released a.txt","message":"Put back into Desktop."})");
  EXPECT_EQ(cm::to_json(cm::DockNotify::warn("Couldn't put a back", "denied")).dump(),
            R"({"kind":"warn","title":"Couldn't put a back","message":"denied"})");
  EXPECT_EQ(cm::to_json(cm::DockNotify{cm::DockNotifyKind::Error, "x", std::nullopt}).dump(),
            R"({"kind":"error","title":"x","message":null})");
}

TEST(DockNotify, MillisecondsSinceEpochNeverNegative) {
  system_clock::time_point t(duration_cast<system_clock::duration>(seconds(1740816942) + nanoseconds(123999999)));
  EXPECT_EQ(cm::unix_millis(t), 1740816942123);
  EXPECT_EQ(cm::unix_millis(system_clock::time_point{}), 0);
  EXPECT_EQ(cm::unix_millis(system_clock::time_point(-seconds(5))), 0);
}

}  // namespace
