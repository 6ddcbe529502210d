/*
 * Works through where the dock's panel goes on a screen, for placement at an edge or at the
 * cursor. The main table uses frames whose y grows upwards from the bottom, and the last test
 * checks the conversion to screens whose y grows downwards. Expected positions are whole numbers
 * and are compared exactly.
 */
#include "modules/native_dock/panel/placement.h"

#include <gtest/gtest.h>

namespace {

namespace p = native_dock::panel;
using activation::EdgeAlignment;
using platform::ScreenPoint;
using preferences::DropZonePosition;

// Centred, 300 wide on 1440 gives (1440 - 300) / 2 = 570; the end alignment gives 1440 - 300 - 24
// = 1116. A distance of 2000 is held to 900 - 136 = 764. The anchor counts from the top: y 300
// becomes 600 from the bottom, less 8 is 592, and x 100 - 150 is held to 0.
TEST(Placement, WorkedFrames) {
  struct Case {
    const char* what;
    DropZonePosition mode;
    EdgeAlignment align;
    double distance;
    std::optional<ScreenPoint> anchor;
    bool peeked;
    // Size goes in and must come out unchanged, even when it is wider than the visible frame.
    double w, h;
    p::BottomUpFrame visible;
    // Rounding goes down and not towards zero: -12.5 + 12 = -0.5 becomes -1, and -11.1 + 24 = 12.9
    // becomes 12.
    double x, y;
  } cases[] = {
      {"edge centre", DropZonePosition::Edge, EdgeAlignment::Center, 12, {}, false, 300, 136, {0, 0, 1440, 900}, 570, 12},
      {"edge start", DropZonePosition::Edge, EdgeAlignment::Start, 12, {}, false, 300, 136, {0, 0, 1440, 900}, 24, 12},
      {"edge end", DropZonePosition::Edge, EdgeAlignment::End, 12, {}, false, 300, 136, {0, 0, 1440, 900}, 1116, 12},
      {"edge oversized", DropZonePosition::Edge, EdgeAlignment::End, 12, {}, false, 1500, 136, {0, 0, 1440, 900}, 24, 12},
      {"edge negative distance", DropZonePosition::Edge, EdgeAlignment::Center, -5, {}, false, 300, 136,
       {0, 0, 1440, 900}, 570, 0},
      {"edge far distance", DropZonePosition::Edge, EdgeAlignment::Center, 2000, {}, false, 300, 136,
       {0, 0, 1440, 900}, 570, 764},
      {"edge peeked sits where the dock does", DropZonePosition::Edge, EdgeAlignment::Center, 12, {}, true, 152, 58,
       {0, 0, 1440, 900}, 644, 12},
      {"cursor, no anchor", DropZonePosition::Cursor, EdgeAlignment::Center, 12, {}, false, 300, 136,
       {0, 0, 1440, 900}, 570, 442},
      {"cursor, anchor", DropZonePosition::Cursor, EdgeAlignment::Center, 12, ScreenPoint{100, 300}, false, 300, 136,
       {0, 0, 1440, 900}, 0, 592},
      {"cursor, anchor, peeked", DropZonePosition::Cursor, EdgeAlignment::Center, 12, ScreenPoint{1400, 880}, true,
       152, 58, {0, 0, 1440, 900}, 1288, 28},
      {"cursor, Show Dock's (-1, -1): top-left corner", DropZonePosition::Cursor, EdgeAlignment::Center, 12,
       ScreenPoint{-1, -1}, false, 300, 136, {0, 0, 1440, 900}, 0, 764},
      {"cursor, wider than the frame: its left edge", DropZonePosition::Cursor, EdgeAlignment::Center, 12,
       ScreenPoint{700, 400}, false, 1600, 136, {100, 0, 1440, 900}, 100, 492},
      {"floored", DropZonePosition::Edge, EdgeAlignment::Start, 12, {}, false, 300, 136, {-11.1, -12.5, 1440, 900},
       12, -1},
  };
  for (const auto& c : cases) {
    preferences::DropZoneSettings zone;
    zone.position_mode = c.mode;
    zone.edge_alignment = c.align;
    zone.edge_distance_px = c.distance;
    auto f = p::compute_panel_frame_bottom_up(zone, c.anchor, c.peeked, c.w, c.h, c.visible);
    EXPECT_EQ(f, (p::BottomUpFrame{c.x, c.y, c.w, c.h})) << c.what << ": " << f.x << ", " << f.y;
  }
}

TEST(Placement, TopDownScreensConvertAtTheEdge) {
  // The 1280 x 800 test display: five tiles settle at (430, 610).
  preferences::DropZoneSettings zone;
  // From the top, y is 800 - 12 - 178 = 610. The anchor has no effect here, as the default
  // settings place the dock at the edge.
  platform::MainScreen screen{{0, 0, 1280, 800}, 800};
  EXPECT_EQ(p::compute_panel_frame(zone, ScreenPoint{-1, -1}, false, 420, 178, screen),
            (platform::ScreenRect{430, 610, 420, 178}));
  // A work area with a 30-pixel panel at the bottom of the second monitor.
  platform::MainScreen second{{1280, 0, 1920, 1050}, 1080};
  // x is 1280 + (1920 - 300) / 2 = 2090. y counts from the work area's lower edge and not the
  // screen's: 1050 - 12 - 136 = 902.
  EXPECT_EQ(p::compute_panel_frame(zone, std::nullopt, false, 300, 136, second),
            (platform::ScreenRect{2090, 902, 300, 136}));
}

}  // namespace
