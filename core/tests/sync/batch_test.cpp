/*
 * Checks the text of a batch, its packed form and the reading of both. The written text is
 * compared with literals, with its own canonical form and with what the archive writes, so a
 * change in member order, escaping or number form fails here. `sample_state` supplies lines that
 * are awkward to write, and `outcome` turns the result of a read into a word that a table of cases
 * can name.
 */
#include "sync/batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/lines.hpp"
#include "json/json.hpp"
#include "sync/codec.hpp"

namespace quillex::sync::batch {
namespace {

using model::lines::LineState;
using model::lines::Tombstone;

// Serves both as the stamp of the sample lines and as the batch's `writtenAt`.
const char* const kAt = "2026-03-04T05:06:07.089Z";

LineState sample_state() {
  LineState state;
  state.put("cards", "c1",
            json::object({{"familyId", "f"}, {"createdAt", kAt}, {"updatedAt", kAt}, {"updatedBy", "D"}}));
  // The value mixes two-byte and four-byte UTF-8 characters with quotes and a tab, which JSON must
  // escape, and the rank is a fraction with no exact binary form.
  state.put("values", "c1.title",
            json::object({{"cardId", "c1"},
                          {"fieldId", "title"},
                          {"value", "L'\xC3\x89toile myst\xC3\xA9rieuse \"1942\"\t\xF0\x9F\x8C\x9F"},
                          {"rank", 0.1},
                          {"updatedAt", kAt},
                          {"updatedBy", "D"}}));
  // 1e21 is beyond a 64-bit integer, whose maximum is about 9.2e18, so it can only be written as a
  // floating number; the array mixes a number with null.
  state.put("families", "f",
            json::object({{"name", "BD"}, {"rank", 1e21}, {"tags", json::array({1, nullptr})}}));
  // The key is table and id joined by a slash, the same form by which lines are named in the test
  // of named keys.
  state.tombstones.insert("lists/l", Tombstone{kAt, "D", true});
  return state;
}

}  // namespace

TEST(Batch, EmptyStateGivesTheBareText) {
  // An empty state still writes its `tombstones` member, and the members of the batch stand in
  // alphabetical order.
  EXPECT_EQ(sync::batch::json(LineState(), sync::batch::kCollectionFormat, "DEV", kAt, 1),
            std::string(R"({"deviceId":"DEV","format":"quillex5.collection","state":{"tombstones":{}},)") +
                R"("version":1,"writtenAt":"2026-03-04T05:06:07.089Z"})");
  EXPECT_EQ(
      sync::batch::json(LineState(), sync::batch::kMetaFormat, "a\"b\x01\\", "", 12),
      R"({"deviceId":"a\"b\u0001\\","format":"quillex5.meta","state":{"tombstones":{}},"version":12,"writtenAt":""})");
}

TEST(Batch, TextIsCanonicalAndPacksToItself) {
  const LineState state = sample_state();
  const std::string text = sync::batch::json(state, sync::batch::kCollectionFormat, "D\xC3\xA9v", kAt, 1);
  EXPECT_EQ(json::canonical_json(text), text);
  EXPECT_EQ(text, R"({"deviceId":"Dév","format":"quillex5.collection","state":)" + state.canonical() +
                      R"(,"version":1,"writtenAt":"2026-03-04T05:06:07.089Z"})");
  // The archive's function is given neither format nor version, yet must come to the same bytes.
  EXPECT_EQ(archive::lines::batch_json(state, "D\xC3\xA9v", kAt), text);

  const std::string packed = sync::batch::pack(state, sync::batch::kCollectionFormat, "D\xC3\xA9v", kAt, 1);
  // Guards the next check, which would prove little if packing returned the plain text.
  EXPECT_NE(packed, text);
  EXPECT_EQ(sync::codec::inflate(packed, 1u << 20), text);
}

TEST(Batch, NamedKeysCarryOnlyTheirPart) {
  const LineState state = sample_state();
  // A tombstone, a line and a key that the state does not hold, so one call covers all three.
  const std::vector<std::string> keys = {"lists/l", "values/c1.title", "cards/none"};
  std::string part;
  state.write_canonical(keys, part);
  const std::string text = sync::batch::json_of(state, keys, sync::batch::kCollectionFormat, "D", kAt, 1);
  EXPECT_EQ(text, R"({"deviceId":"D","format":"quillex5.collection","state":)" + part +
                      R"(,"version":1,"writtenAt":"2026-03-04T05:06:07.089Z"})");
  // In the sample only the card "c1" has a `familyId`, and it is not among the keys: finding the
  // word would mean that an unnamed line slipped in.
  EXPECT_EQ(text.find("familyId"), std::string::npos);
  EXPECT_EQ(json::canonical_json(text), text);
  EXPECT_EQ(sync::codec::inflate(
                sync::batch::pack_of(state, keys, sync::batch::kCollectionFormat, "D", kAt, 1), 1u << 20),
            text);
  // No keys means an empty state, not the whole one.
  EXPECT_EQ(
      sync::batch::json_of(state, std::vector<std::string>{}, sync::batch::kCollectionFormat, "D", kAt, 1),
      sync::batch::json(LineState(), sync::batch::kCollectionFormat, "D", kAt, 1));
}

TEST(Batch, RanksTablesInSendingOrder) {
  const char* const order[] = {"collections", "families", "fields", "layouts",     "cards", "values",
                               "items",       "folders",  "lists",  "listMembers", "views"};
  // The array's order is the expectation: "collections" must rank 0 and "views" 10.
  for (int rank = 0; rank < 11; ++rank) EXPECT_EQ(sync::batch::table_rank(order[rank]), rank) << order[rank];
  for (const char* other : {"", "Cards", "tombstones", "card", "viewsx"}) {
    // Unknown names share 11, just after the last table. Names match whole and by case, so "card",
    // "viewsx" and "Cards" are unknown.
    EXPECT_EQ(sync::batch::table_rank(other), 11) << other;
  }
}

namespace {

// The fault of reading a text as a collection batch, or "read <version>".
std::string outcome(std::string_view text) {
  auto read = sync::batch::read_json(text, sync::batch::kCollectionFormat, 1);
  if (read) return "read " + std::to_string(read->version);
  if (std::holds_alternative<Undecodable>(read.error())) return "undecodable";
  if (std::holds_alternative<Unreadable>(read.error())) return "unreadable";
  // The two other faults are ruled out above; `std::get` would throw if the error held something
  // else.
  return "newer " + std::to_string(std::get<Newer>(read.error()).version);
}

TEST(Batch, ReadingBackTellsWhyABatchCannotBeRead) {
  const std::string state = R"("state":{"tombstones":{}})";
  // A byte order mark is skipped and 1.0 counts as 1. Version 2 is "newer" even without a state,
  // so the version is judged before the state is missed. An array is valid JSON but still
  // "undecodable", as is a zero byte inside a string; that case is joined from pieces because a
  // zero within one literal would end the text early.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"format":"quillex5.collection","version":1,)" + state + "}", "read 1"},
      {"\xEF\xBB\xBF"
       R"({"format":"quillex5.collection","version":1.0,)" +
           state + "}",
       "read 1"},
      {R"({"format":"quillex5.collection","version":0,)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.collection","version":-1,)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.collection","version":1.5,)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.collection","version":"1",)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.collection",)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.meta","version":1,)" + state + "}", "unreadable"},
      {R"({"format":"quillex5.collection","version":1,"state":[]})", "unreadable"},
      {R"({"format":"quillex5.collection","version":2})", "newer 2"},
      {std::string(R"({"format":"quillex5.collection","version":1,"x":"a)") + '\0' + R"(",)" + state + "}",
       "undecodable"},
      {"[1]", "undecodable"},
      {"{", "undecodable"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;

  const std::string packed = sync::batch::pack(sample_state(), sync::batch::kCollectionFormat, "D", kAt, 1);
  auto unpacked =
      sync::batch::unpack(packed, sync::batch::inflate_limit(4194304), sync::batch::kCollectionFormat, 1);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->state.canonical(), sample_state().canonical());
  // One byte after the packed data is enough to refuse the batch.
  EXPECT_FALSE(sync::batch::unpack(packed + "x", 1 << 20, sync::batch::kCollectionFormat, 1));
  // Both values fit twice the size plus 65536: 2 * 4194304 + 65536 = 8454144. A negative size
  // counts as 0, which leaves 65536.
  EXPECT_EQ(sync::batch::inflate_limit(4194304), 8454144u);
  EXPECT_EQ(sync::batch::inflate_limit(-5), 65536u);
}

}  // namespace
}  // namespace quillex::sync::batch
