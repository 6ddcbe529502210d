// The stash commands through the dispatcher: answers, the events in order
// (the dock's redraws recorded as "dock"), the undo slot and the log.

#include <filesystem>
#include <fstream>

#include "command_fixture.h"
#include "commands/stash.h"
#include "common/uuid.h"
#include "modules/augment/staging/staging.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Calls stash commands by name and compares the answer text, the events recorded and the stash
// left behind. The dock is attached after the base set-up, so a redraw lands as "dock" in the same
// record as "stash-changed", and their order can be checked. Events pile up until they are taken
// or cleared, so a test takes them between steps to tie them to one command. Items come from
// add_text, which goes through the command, or from push_file, which bypasses it and its path
// check. The list answer's text form is tested apart, without the fixture.
class StashCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    attach_dock();
  }

  // A text item added through the command; its id.
  std::string add_text(const std::string& content) {
    // Clears the events of the adding, so a test starts with those of its own command. A failed
    // call marks the test failed but lets it run on with an empty id.
    auto a = call("add_text_to_stash", {{"content", content}});
    EXPECT_TRUE(a.ok());
    events.clear();
    return a ? a->at("id").get<std::string>() : "";
  }

  // The folder is the parent of the staged file, and an empty path if the id is unknown or the
  // item has no staged copy. Call it while the item is still in the list: once it is removed, the
  // id no longer leads to the path.
  fs::path folder_of(const std::string& id) {
    auto item = state->stash->get_item(id);
    return item && item->staged_path ? fs::path(*item->staged_path).parent_path() : fs::path();
  }

  // An item with a staged copy and a source path, pushed straight in.
  std::string push_file(const std::string& name, const fs::path& source) {
    // The text "figures" is what a later release writes back to the source path, so the release
    // test reads it there. Pushing this way records no events, and the source file is not created.
    auto staged = augment::staging::stage_text("figures");
    EXPECT_TRUE(staged.ok());
    return push(name, source.string(), staged->string());
  }

  // Each "stash-changed" payload recorded equals the list now.
  void expect_last_list_is_current() {
    // Walks back from the newest event and compares the first "stash-changed" it meets; older
    // payloads describe older lists and are passed over. Call it before take_event_names(), which
    // empties the record it reads.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first == "stash-changed") {
        EXPECT_EQ(it->second, list());
        return;
      }
    }
    ADD_FAILURE() << "no stash-changed";
  }
};

TEST_F(StashCommands, AddTextListAndItsEvents) {
  auto added = call("add_text_to_stash", {{"content", ""}});
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->at("kind"), "text");
  EXPECT_EQ(added->at("name"), "Text snippet");
  EXPECT_EQ(added->at("sizeBytes"), 0);
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  auto items = call("get_stash_items");
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(*items, list());
  EXPECT_EQ(items->dump(), list().dump()) << "the item's keys keep their order";
  EXPECT_TRUE(take_event_names().empty()) << "reading emits nothing";
}

// The list's answer is written from the items: the page gets the bytes the
// list's tree would give, odd names included.
TEST(StashListAnswer, WrittenFromTheItemsAsTheTreeWouldBe) {
  stash::StashItem plain;
  plain.id = "a";
  plain.name = "a.txt";
  stash::StashItem odd = plain;
  odd.id = "b";
  odd.name = std::string("caf\u00e9 \U0001F600 \"q\" \x01 \xff", 16);
  odd.path = "/home/u/\u2603";
  // The largest unsigned 64-bit value: a size written through a signed integer or a double would
  // come out as different digits.
  odd.size_bytes = 18446744073709551615ull;
  // The empty list covers the bare brackets, the pair covers the separator between items.
  for (const auto& list : {std::vector<stash::StashItem>{}, std::vector<stash::StashItem>{plain, odd}}) {
    auto items = std::make_shared<const std::vector<stash::StashItem>>(list);
    // One side wraps text written straight from the items, the other lets the JSON library write
    // the tree; the whole replies must match byte for byte.
    EXPECT_EQ(framework::reply_text(framework::written_value(commands::stash_list_text(items))),
              framework::reply_text(commands::stash_list_json(items)));
  }
  // An ordinary binary value still takes the library's form, an object with the bytes 1 and 2 and
  // a null subtype, so it is not mistaken for text written beforehand.
  EXPECT_EQ(framework::reply_text(nlohmann::ordered_json::binary({1, 2})),
            R"({"ok":true,"value":{"bytes":[1,2],"subtype":null}})")
      << "only a written value goes in as it stands";
}

TEST_F(StashCommands, TwoRemovesThenUndoBringsBackTheSecondOnlyAtTheEnd) {
  const auto a = add_text("a"), b = add_text("b"), c = add_text("c");
  // Looked up now, because the removal below takes the item out of the list.
  const fs::path a_folder = folder_of(a);

  // The undo slot holds one item. Removing a fills it; removing b puts b there and deletes a's
  // staged folder. The undo then appends b to the remaining c, giving c, b.
  EXPECT_EQ(text_of("remove_stash_item", {{"id", a}}), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_EQ(text_of("remove_stash_item", {{"id", b}}), "null");
  expect_last_list_is_current();
  take_event_names();
  EXPECT_FALSE(fs::exists(a_folder)) << "b displaced a from the undo slot";

  EXPECT_EQ(text_of("can_undo"), "true");
  EXPECT_EQ(text_of("undo_remove"), "true");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  const auto now = list();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0]["id"], c);
  EXPECT_EQ(now[1]["id"], b) << "restored at the end";
  EXPECT_EQ(text_of("undo_remove"), "false");
  EXPECT_TRUE(take_event_names().empty()) << "nothing restored, nothing sent";
  EXPECT_EQ(text_of("can_undo"), "false");

  // An absent id changes nothing but still sends the list.
  (void)call("remove_stash_item", {{"id", c}});
  take_event_names();
  // The slot holds c at this point. A removal that finds no item must not replace or empty it,
  // which the undo at the end shows.
  EXPECT_EQ(text_of("remove_stash_item", {{"id", "absent"}}), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_EQ(text_of("undo_remove"), "true") << "the slot kept c";
}

TEST_F(StashCommands, ClearOfThreeKeepsTheLastForUndoAndAClearOfNothingEmptiesTheSlot) {
  add_text("one"), add_text("two");
  const auto third = add_text("three");
  const fs::path third_folder = folder_of(third);
  // A folder in the staging root that belongs to no stash item, for the sweep to find.
  fs::create_directories(augment::staging::get_staging_root() / common::uuid_v4());  // an orphan

  EXPECT_EQ(text_of("clear_stash"), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(text_of("can_undo"), "true");
  // The count is 1, not 3: the folders of "one" and "two" go with their items and are not counted
  // as orphans. The folder of "three" must survive the sweep, since the undo slot still refers to
  // it.
  EXPECT_TRUE(logged("clear_stash: swept 1 orphan directory(ies)"));
  EXPECT_EQ(entries(augment::staging::get_staging_root()), (std::vector<std::string>{third_folder.filename()}))
      << "only the undo slot's folder is left";

  // With no item to keep, this clear empties the slot, and the folder held for the undo is deleted
  // with it.
  EXPECT_EQ(text_of("clear_stash"), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_EQ(text_of("can_undo"), "false");
  EXPECT_FALSE(fs::exists(third_folder));
}

TEST_F(StashCommands, AFailedOrphanSweepIsLoggedAndTheListStillSent) {
  add_text("one");
  const fs::path root = augment::staging::get_staging_root();
  fs::remove_all(root);
  // A plain file where the staging folder should be makes listing it fail with "Not a directory".
  // The clear must still answer null and empty the list, with the failure going to the log.
  write_file(root, "not a folder");
  EXPECT_EQ(text_of("clear_stash"), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_TRUE(logged("clear_stash: orphan sweep failed: Not a directory"));
  EXPECT_TRUE(list().empty());
  fs::remove(root);
}

TEST_F(StashCommands, ReorderClampsWithoutWrapAround) {
  const auto a = add_text("a"), b = add_text("b"), c = add_text("c");
  // Reads the list anew at each call, so it shows the order after the latest command.
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& item : list()) out.push_back(item["id"]);
    return out;
  };
  // c stands at index 2, and 2 - 5 = -3 is clamped to 0, giving c, a, b.
  EXPECT_EQ(text_of("reorder_stash_item", {{"id", c}, {"delta", -5}}), "null");
  EXPECT_EQ(ids(), (std::vector<std::string>{c, a, b}));
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  // a is now at index 1. Adding 2147483647 to that in 32 bits would overflow and could send it to
  // the front; it has to stop at the last index, 2.
  EXPECT_EQ(text_of("reorder_stash_item", {{"id", a}, {"delta", 2147483647}}), "null");
  EXPECT_EQ(ids(), (std::vector<std::string>{c, b, a}));
  EXPECT_EQ(text_of("reorder_stash_item", {{"id", "absent"}, {"delta", 1}}), "null");
  // Two commands ran since the events were last taken, the move of a and the absent id, hence two
  // pairs.
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock", "stash-changed", "dock"})) << "sent also when nothing moved";
  // 3000000000 is above the i32 maximum of 2147483647, so it is refused while the arguments are
  // read, not clamped like the deltas above.
  EXPECT_EQ(text_of("reorder_stash_item", {{"id", a}, {"delta", 3000000000LL}}),
            "error: invalid args `delta` for command `reorder_stash_item`: invalid value: integer `3000000000`, "
            "expected i32");
}

TEST_F(StashCommands, SelectionSendsTheListWithoutRedrawingTheDock) {
  const auto a = add_text("a");
  EXPECT_EQ(text_of("toggle_stash_selection", {{"id", a}}), "null");
  EXPECT_EQ(list()[0]["selected"], true);
  EXPECT_EQ(text_of("toggle_stash_selection", {{"id", "absent"}}), "null");
  EXPECT_EQ(text_of("select_all_stash", {{"selected", false}}), "null");
  EXPECT_EQ(list()[0]["selected"], false);
  // Three commands gave three events, the toggle of an absent id among them, and no "dock".
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "stash-changed", "stash-changed"}));
  // The string "true" is not converted to a boolean.
  EXPECT_EQ(text_of("select_all_stash", {{"selected", "true"}}),
            "error: invalid args `selected` for command `select_all_stash`: invalid type: string \"true\", expected a "
            "boolean");
}

TEST_F(StashCommands, StatsOfAnEmptyStashCreateTheStagingRootAgain) {
  const fs::path root = augment::staging::get_staging_root();
  fs::remove_all(root);
  // The unknown argument is ignored, not refused.
  auto stats = call("get_stash_stats", {{"ignored", 1}});
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->dump(), ordered_json({{"count", 0}, {"totalBytes", 0}, {"stagingRoot", root.string()}}).dump());
  EXPECT_TRUE(fs::is_directory(root));
  add_text("12345"), add_text("abc");
  // 5 bytes of "12345" and 3 of "abc" make 8.
  EXPECT_EQ(call("get_stash_stats")->at("totalBytes"), 8);
  EXPECT_EQ(call("get_stash_stats")->at("count"), 2);
}

TEST_F(StashCommands, ReleaseOutcomesTheirNoticesAndTheUndoSlot) {
  EXPECT_EQ(text_of("release_stash_item", {{"id", "absent"}}), R"({"kind":"notFound"})");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"})) << "no notice, the list all the same";

  // The source file still exists, so the release takes the item off the list, leaves the file as
  // it is and keeps the item for undo.
  const fs::path kept = dir() / "home" / "Desktop" / "kept.txt";
  write_file(kept, "still here");
  const auto only = push_file("kept.txt", kept);
  EXPECT_EQ(text_of("release_stash_item", {{"id", only}}), R"({"kind":"removedOnly","name":"kept.txt"})");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));
  EXPECT_EQ(text_of("can_undo"), "true");
  EXPECT_EQ(read_file(kept), "still here");

  // This source is not written, so the release puts the staged copy there and answers with the
  // path. The notice events come before the list and the redraw.
  const fs::path gone = dir() / "home" / "Desktop" / "report.pdf";
  const auto back = push_file("report.pdf", gone);
  EXPECT_EQ(text_of("release_stash_item", {{"id", back}}),
            ordered_json({{"kind", "released"}, {"name", "report.pdf"}, {"path", gone.string()}}).dump());
  EXPECT_EQ(take_event_names(), (Names{"dock-notify", "notification-added", "stash-changed", "dock"}));
  EXPECT_EQ(read_file(gone), "figures");
  EXPECT_EQ(state->notification_history().at(0).title, "Released report.pdf");
  EXPECT_EQ(state->notification_history().at(0).message, "Put back into Desktop.");
}

TEST_F(StashCommands, AddStashItemChecksThePathAndLogsARefusal) {
  const fs::path file = dir() / "tmp" / "notes.md";
  write_file(file, "# notes");
  auto added = call("add_stash_item", {{"path", file.string()}});
  // A refused path also gives an ok answer, holding null, so ok() alone would not prove that an
  // item was added.
  ASSERT_TRUE(added.ok() && added->is_object()) << (added ? added->dump() : added.error());
  EXPECT_EQ(added->at("name"), "notes.md");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"}));

  // One path exists but belongs to the system, the other does not exist. Both answer null, and the
  // reason goes to the log.
  for (const std::string& refused : {std::string("/usr/bin/env"), (dir() / "missing").string()}) {
    EXPECT_EQ(text_of("add_stash_item", {{"path", refused}}), "null");
    EXPECT_TRUE(take_event_names().empty()) << "a refused path sends nothing";
  }
  // The log names the resolved path, which differs from the one given if that is a link.
  EXPECT_TRUE(logged("add_stash_item: rejected path: Rejected system path: " + fs::canonical("/usr/bin/env").string()));
  EXPECT_TRUE(logged("add_stash_item: rejected path: Path not accessible: No such file or directory (os error 2)"));

  // Checked, but its name is not UTF-8: staging the text form finds nothing.
  const fs::path odd = dir() / "tmp" / "bad\xff.txt";
  write_file(odd, "x");
  // The path passed the check, so the list is sent although no item joined it; the count stays at
  // 1, for notes.md.
  EXPECT_EQ(text_of("add_stash_item", {{"path", odd.string()}}), "null");
  EXPECT_EQ(take_event_names(), (Names{"stash-changed", "dock"})) << "a failed staging still sends the list";
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(StashCommands, MissingArgumentsAreRefusedBeforeTheCommandRuns) {
  add_text("a");
  EXPECT_EQ(text_of("remove_stash_item", json::object()),
            "error: invalid args `id` for command `remove_stash_item`: command remove_stash_item missing required key id");
  // Both arguments are missing, and the error names the first, `id`.
  EXPECT_EQ(text_of("reorder_stash_item", json::object()),
            "error: invalid args `id` for command `reorder_stash_item`: command reorder_stash_item missing required key "
            "id");
  // Command names are case-sensitive.
  EXPECT_EQ(text_of("Remove_stash_item", {{"id", "x"}}), "error: Command Remove_stash_item not found");
  EXPECT_EQ(list().size(), 1u);
  EXPECT_TRUE(take_event_names().empty());
}

}  // namespace
}  // namespace command_test
