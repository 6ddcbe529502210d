/*
 * Checks how read_request turns the JSON arguments of a drag into file URIs and a GDK action, or
 * into an error text. Real files are made in a temporary folder first, because paths that do not
 * exist are refused. No drag is started; just the reading of the request is tested.
 */
#include <gtest/gtest.h>

#include "framework/plugins/drag.h"
#include "support/temp_tree.h"

using nlohmann::json;

namespace {

class DragRequestTest : public test_support::TempTree {};

TEST_F(DragRequestTest, ReadsPathsAsUrisAndTheMode) {
  write_file(dir() / "a b.txt", "x");
  std::filesystem::create_directories(dir() / "folder");
  auto r = framework::drag::read_request(
      json{{"item", {(dir() / "a b.txt").string(), (dir() / "folder").string()}}, {"image", ""}, {"options", json::object()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->uris, (std::vector<std::string>{"file://" + dir().string() + "/a%20b.txt",
                                               "file://" + dir().string() + "/folder"}));
  // With no mode in options, the action falls back to copy.
  EXPECT_EQ(r->action, GDK_ACTION_COPY);
  auto move = framework::drag::read_request(json{{"item", {(dir() / "folder").string()}}, {"options", {{"mode", "move"}}}});
  ASSERT_TRUE(move.ok());
  EXPECT_EQ(move->action, GDK_ACTION_MOVE);
}

TEST_F(DragRequestTest, RefusesWhatCannotBeDragged) {
  write_file(dir() / "f", "x");
  const std::string f = (dir() / "f").string();
  const std::string gone = (dir() / "gone").string();
  // A bare string is not taken as a list of one, and a number gets the same error as a relative
  // path. The link case names a file that exists, so the mode alone can be at fault.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "start_drag: `item` must be a non-empty list of file paths"},
      {json{{"item", json::array()}}, "start_drag: `item` must be a non-empty list of file paths"},
      {json{{"item", "/etc/hostname"}}, "start_drag: `item` must be a non-empty list of file paths"},
      {json{{"item", {"relative/path"}}}, "start_drag: `item` must hold absolute file paths"},
      {json{{"item", {5}}}, "start_drag: `item` must hold absolute file paths"},
      {json{{"item", {gone}}}, "start_drag: " + gone + ": No such file or directory (os error 2)"},
      {json{{"item", {f}}, {"options", {{"mode", "link"}}}},
       "start_drag: unknown mode \"link\", expected \"copy\" or \"move\""},
  };
  for (const auto& [args, error] : cases) {
    auto r = framework::drag::read_request(args);
    ASSERT_FALSE(r.ok()) << args.dump();
    EXPECT_EQ(r.error(), error);
  }
}

}  // namespace
