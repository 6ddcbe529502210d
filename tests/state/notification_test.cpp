/*
 * Checks how notifications turn into JSON and back: the order of the keys, what the reader
 * accepts, and the exact error texts for what it refuses. Single entries are tested first, then a
 * list, where one refused entry makes the whole list fail.
 */
#include <gtest/gtest.h>

#include "state/notification.h"

namespace {

using nlohmann::json;
using state::NotificationEntry;

TEST(NotificationEntry, WritesAllKeysInOrderAndSortedWhenStored) {
  NotificationEntry e{"0f6b2c4a-1d2e-4f00-8a9b-112233445566", state::NotificationKind::Conversion, "Converted",
                      std::nullopt, 1740816942123};
  EXPECT_EQ(e.serialize().dump(),
            R"({"id":"0f6b2c4a-1d2e-4f00-8a9b-112233445566","kind":"conversion","title":"Converted",)"
            R"("message":null,"at":1740816942123})");
  EXPECT_EQ(json(e.serialize()).dump(),  // as the store keeps it
            R"({"at":1740816942123,"id":"0f6b2c4a-1d2e-4f00-8a9b-112233445566","kind":"conversion",)"
            R"("message":null,"title":"Converted"})");
}

TEST(NotificationEntry, ReaderCases) {
  struct Case {
    const char* text;
    // Null means that the text has to be accepted; otherwise it is the complete message, compared
    // word for word.
    const char* error;
  };
  // The two accepted cases show that message may be left out and that an unknown key is ignored.
  // Each refused case has a single fault: an unknown kind, a number as message, a fraction as
  // time, or no title.
  const Case cases[] = {
      {R"({"id":"a","kind":"warn","title":"t","at":5})", nullptr},
      {R"({"id":"a","kind":"info","title":"t","message":"m","at":5,"extra":[1]})", nullptr},
      {R"({"id":"a","kind":"notice","title":"t","at":5})",
       "unknown variant `notice`, expected one of `info`, `warn`, `error`, `conversion`"},
      {R"({"id":"a","kind":"info","title":"t","message":3,"at":5})", "invalid type: integer `3`, expected a string"},
      {R"({"id":"a","kind":"info","title":"t","at":5.5})", "invalid type: floating point `5.5`, expected u64"},
      {R"({"id":"a","kind":"info","at":5})", "missing field `title`"},
  };
  for (const Case& c : cases) {
    auto r = NotificationEntry::deserialize(json::parse(c.text));
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
    }
  }
  auto no_message = NotificationEntry::deserialize(json::parse(R"({"id":"a","kind":"warn","title":"t","at":5})"));
  ASSERT_TRUE(no_message.ok());
  EXPECT_FALSE(no_message->message.has_value());
  // An absent message reads as no value and is written back as null.
  EXPECT_TRUE(no_message->serialize()["message"].is_null());
}

TEST(NotificationHistory, OneBadEntryFailsTheWhole) {
  auto good = state::history_from_value(json::parse(R"([{"id":"a","kind":"warn","title":"t","at":5}])"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->size(), 1u);
  // The first entry is the valid one from above, so the failure comes from the kind "loud" in the
  // second.
  auto bad = state::history_from_value(
      json::parse(R"([{"id":"a","kind":"warn","title":"t","at":5},{"id":"b","kind":"loud","title":"t","at":6}])"));
  EXPECT_FALSE(bad.ok());
  // An object is refused even when empty; it does not pass for an empty list.
  EXPECT_FALSE(state::history_from_value(json::object()).ok());
}

}  // namespace
