/*
 * Fixes the outward form of a stash item: the kind and MIME type derived from its path, the JSON
 * it is written as, and what the reader accepts or refuses. The event text has a writer of its
 * own, which must give the same bytes as dumping the serialized item, so a change to one needs the
 * same change in the other. Error messages are compared in full, which makes their wording part of
 * the contract.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "modules/stash/types.h"

using nlohmann::json;
using stash::StashItem;
using stash::StashItemKind;

namespace {

TEST(StashTypes, KindAndMimeByExtension) {
  struct Case {
    const char* path;
    bool dir;
    StashItemKind kind;
    std::optional<std::string> mime;
  };
  // Kind and MIME type are separate lookups: .htm and .jpe have a type but stay plain files, and a
  // folder named Shots.png is a Folder that still gets image/png. Letter case is ignored, a bare
  // "json" counts as its own extension, and a dot in a parent folder, as in old.backup/README,
  // does not count.
  const Case cases[] = {
      {"/Users/me/IMG_0001.JPG", false, StashItemKind::Image, "image/jpeg"},
      {"/x/archive.tar.gz", false, StashItemKind::File, "application/x-compressed-tar"},
      {"/x/report.", false, StashItemKind::File, std::nullopt},
      {"/x/.md", false, StashItemKind::Text, "text/markdown"},
      {"json", false, StashItemKind::Text, "application/json"},
      {"/x/noext", false, StashItemKind::File, std::nullopt},
      {"/Users/me/old.backup/README", false, StashItemKind::File, std::nullopt},
      {"/x/Shots.png", true, StashItemKind::Folder, "image/png"},
      {"/x/a.ico", false, StashItemKind::Image, "image/vnd.microsoft.icon"},
      {"/x/a.svg", false, StashItemKind::Image, "image/svg+xml"},
      {"/x/a.htm", false, StashItemKind::File, "text/html"},
      {"/x/a.jpe", false, StashItemKind::File, "image/jpeg"},
      {"/x/a.pdf", false, StashItemKind::File, "application/pdf"},
      {"/x/a.docx", false, StashItemKind::File,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"/x/main.RS", false, StashItemKind::Text, "text/rust"},
      {"/x/notes.zzqx", false, StashItemKind::File, std::nullopt},
      {"/x/.hidden.d/Makefile", false, StashItemKind::File, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stash::types::infer_item_kind_with_dir(c.path, c.dir), c.kind) << c.path;
    EXPECT_EQ(stash::types::infer_mime_type(c.path), c.mime) << c.path;
  }
}

TEST(StashTypes, WritesAllKeysInOrderAndReadsBack) {
  StashItem item;
  item.id = "0f6b2c4a-1d2e-4f00-8a9b-112233445566";
  item.kind = StashItemKind::Image;
  item.name = "a.png";
  // The largest 64-bit value, 2^64 - 1. It must be written and read as an integer, since a double
  // would round it.
  item.size_bytes = 18446744073709551615ull;
  item.staged_path = "/root/x/a.png";
  item.staged_at = 1700000000;
  auto j = item.serialize();
  // Unset fields are written as null, not left out, and the order of keys is fixed.
  EXPECT_EQ(j.dump(),
            R"({"id":"0f6b2c4a-1d2e-4f00-8a9b-112233445566","kind":"image","name":"a.png",)"
            R"("sizeBytes":18446744073709551615,"path":null,"stagedPath":"/root/x/a.png","preview":null,)"
            R"("mimeType":null,"selected":false,"stagedAt":1700000000,"missing":false})");
  // Goes through text instead of handing over the JSON object, so number parsing is covered too.
  auto back = StashItem::deserialize(json::parse(j.dump()));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, item);
}

TEST(StashTypes, EventTextIsTheTextOfTheSerializedItem) {
  StashItem plain;
  plain.id = "0f6b2c4a-1d2e-4f00-8a9b-112233445566";
  plain.name = "a.txt";
  StashItem full = plain;
  full.kind = StashItemKind::Folder;
  // Mixes characters of two, three and four UTF-8 bytes with a quote, a backslash, control
  // characters and DEL, each of which the two writers must treat alike.
  full.name = "caf\u00e9 \u2603 \U0001F600 \"q\" \\ \x01\t\n\x7f";
  full.size_bytes = 18446744073709551615ull;
  full.path = "/home/u/caf\u00e9";
  full.staged_path = "";
  full.preview = "data:image/png;base64,iVBORw0KGgo=";
  full.mime_type = "text/plain";
  full.selected = true;
  full.staged_at = 1700000000123;
  full.missing = true;
  StashItem invalid = plain;
  // FF can never occur in UTF-8, and the closing C3 lacks its second byte. The explicit length
  // must match the bytes written.
  invalid.name = std::string("a\xff b\xc3", 5);
  // A surrogate (ED A0 80), a value above U+10FFFF (F4 90 80 80) and a sequence cut short (E0 80):
  // 3 + 1 + 4 + 1 + 2 = 11 bytes.
  invalid.preview = std::string("\xed\xa0\x80 \xf4\x90\x80\x80 \xe0\x80", 11);
  for (const StashItem& item : {plain, full, invalid}) {
    std::string text;
    item.append_event_text(text);
    EXPECT_EQ(text, common::json_text(item.serialize(), -1, true, nlohmann::ordered_json::error_handler_t::replace));
  }
}

TEST(StashTypes, ReaderDefaultsAndRefusals) {
  // The unknown key "extra" is ignored, and the absent optional fields take their defaults.
  auto minimal = StashItem::deserialize(
      json::parse(R"({"id":"x","kind":"text","name":"n","sizeBytes":3,"selected":true,"extra":[1]})"));
  ASSERT_TRUE(minimal.ok());
  EXPECT_FALSE(minimal->path || minimal->staged_path || minimal->preview || minimal->mime_type);
  EXPECT_EQ(minimal->staged_at, 0u);
  EXPECT_FALSE(minimal->missing);

  const char* base = R"({"id":"x","kind":"file","name":"n","sizeBytes":1,"selected":false)";
  auto with = [&](const char* tail) { return StashItem::deserialize(json::parse(std::string(base) + tail + "}")); };
  EXPECT_TRUE(with(R"(,"path":null)").ok());
  // stagedAt and missing may be left out, but null is refused; path, by contrast, accepts null as
  // "none".
  EXPECT_FALSE(with(R"(,"stagedAt":null)").ok());
  EXPECT_FALSE(with(R"(,"missing":null)").ok());
  // 1.0 and 1e3 are whole numbers in value, but JSON parsing makes them floating point, and the
  // reader does not convert.
  EXPECT_FALSE(with(R"(,"stagedAt":1.0)").ok());
  EXPECT_FALSE(with(R"(,"stagedAt":1e3)").ok());
  EXPECT_FALSE(with(R"(,"path":5)").ok());

  struct Bad {
    const char* text;
    const char* error;
  };
  // Kind names are case-sensitive. A negative size is an invalid value while a fractional one is
  // an invalid type, so the two messages differ.
  const Bad bad[] = {
      {R"({"kind":"file","name":"n","sizeBytes":1,"selected":false})", "missing field `id`"},
      {R"({"id":"x","kind":"Image","name":"n","sizeBytes":1,"selected":false})",
       "unknown variant `Image`, expected one of `file`, `image`, `text`, `folder`"},
      {R"({"id":"x","kind":"file","name":"n","sizeBytes":-1,"selected":false})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"x","kind":"file","name":"n","sizeBytes":1.5,"selected":false})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"x","kind":"file","name":"n","sizeBytes":1})", "missing field `selected`"},
      {R"({"id":"x","kind":"file","name":"n","sizeBytes":1,"selected":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& b : bad) {
    auto r = StashItem::deserialize(json::parse(b.text));
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error(), b.error);
  }
}

}  // namespace
