/*
 * Checks how a collection's lines become the parts of an archive and are read back: sorting,
 * cutting into parts by weight, counting, citing images and writing the JSON text. Lines of an
 * exact weight, made by weighing and card, let the cutting tests say where each part must end. The
 * text tests compare a part with the batch text of the same lines, then damage a batch to see how
 * reading refuses it.
 */
#include "archive/lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "support/collection.hpp"

namespace quillex::archive::lines {
namespace {

using quillex::archive::ArchiveCounts;
using quillex::archive::ArchivePartKind;
using quillex::json::Value;
using quillex::model::lines::LineState;

// Makes a line whose size is exactly the bytes asked for, counting its table, id and JSON text.
// For values, c5.v and 20, the padding is 20 - 6 - 4 - 8 = 2. The subtraction is unsigned, so
// bytes must be at least the two name lengths plus 8.
Line weighing(std::string table, std::string id, std::size_t bytes) {
  // The text {"t":"…"} weighs 8 bytes more than its content.
  const std::size_t padding = bytes - table.size() - id.size() - 8;
  auto line = std::make_shared<const Value>(quillex::json::object({{"t", std::string(padding, 'x')}}));
  Line made = Line::make(std::move(table), std::move(id), std::move(line));
  EXPECT_EQ(made.size, bytes);
  return made;
}

// The second half is taken by subtraction so that an odd weight still adds up to bytes.
std::vector<Line> card(const std::string& id, std::size_t bytes) {
  return {weighing("cards", id, bytes / 2), weighing("values", id + ".v", bytes - bytes / 2)};
}

// Families come before cards although their name sorts later; a, b and notes follow in name order,
// and ids decide within a table.
TEST(ArchiveLines, OrderTablesByRankThenNameThenId) {
  std::vector<Line> lines = {weighing("notes", "a", 40),    weighing("cards", "b", 40),
                             weighing("b", "a", 40),        weighing("a", "z", 40),
                             weighing("families", "x", 40), weighing("cards", "a", 40)};
  std::stable_sort(lines.begin(), lines.end(), in_order);
  std::vector<std::string> keys;
  for (const Line& line : lines) keys.push_back(line.table + "/" + line.id);
  EXPECT_EQ(keys, (std::vector<std::string>{"families/x", "cards/a", "cards/b", "a/z", "b/a", "notes/a"}));
}

// A card call returns the part that the new card closed, not the part holding that card, so each
// result below describes earlier cards. The last part comes out only through finish.
TEST(ArchiveLines, CutsTheStructureFirstAndNeverSplitsACard) {
  Cutter empty(1000);
  // Even an empty structure gives one part, and nothing is left for finish to return.
  auto parts = empty.structure({});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(
      part_json(parts[0], "d", "t"),
      R"({"deviceId":"d","format":"quillex5.collection","state":{"tombstones":{}},"version":1,"writtenAt":"t"})");
  EXPECT_FALSE(empty.finish());

  Cutter cutter(1000);
  // Sorted, the lines weigh 300, 600 and 200. The first two make 900, and the third would reach
  // 1100, over the limit of 1000, so it opens a second part.
  parts = cutter.structure(
      {weighing("fields", "a", 600), weighing("families", "f", 300), weighing("fields", "b", 200)});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].line_count, 2u);  // the family then the first field
  EXPECT_EQ(parts[1].kind, ArchivePartKind::Structure);

  EXPECT_FALSE(cutter.card(card("c1", 400)));
  EXPECT_FALSE(cutter.card(card("c2", 400)));  // two of 400 share a part
  auto full = cutter.card(card("c3", 600));    // a third does not fit beside them
  ASSERT_TRUE(full);
  EXPECT_EQ(full->card_count, 2u);
  EXPECT_EQ(full->kind, ArchivePartKind::Cards);
  // A card heavier than a part stands alone: the one before it and the one after it are elsewhere.
  auto before = cutter.card(card("c4", 5000));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->card_count, 1u);
  auto heavy = cutter.card({weighing("values", "c5.v", 20)});
  ASSERT_TRUE(heavy);
  EXPECT_EQ(heavy->line_count, 2u);
  EXPECT_EQ(heavy->card_count, 1u);
  // A card without a "cards" line is written and not counted.
  auto last = cutter.finish();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->card_count, 0u);
  EXPECT_EQ(last->line_count, 1u);
}

// With a limit of zero each structure line gets its own part, but the two lines of a card still
// stay together. The second card call returns c1, and finish returns c2.
TEST(ArchiveLines, PartBytesZeroGivesALineOrACardAPart) {
  Cutter cutter(0);
  EXPECT_EQ(cutter.structure({weighing("fields", "a", 20), weighing("fields", "b", 20)}).size(), 2u);
  EXPECT_FALSE(cutter.card(card("c1", 40)));
  EXPECT_TRUE(cutter.card(card("c2", 40)));
  EXPECT_TRUE(cutter.finish());
}

TEST(ArchiveLines, CountsAndCitedImages) {
  const std::string a(64, 'a'), b(64, 'b'), upper(64, 'C');
  quillex::testing::Collection c;
  c.family("fa", "Films")
      .field("photo", "fa", "Photo", "image")
      .field("more", "fa", "More", "gallery")
      .field("title", "fa", "Title", "text")
      .card("c1", "fa")
      .card("c2", "fa")
      .value("c1", "photo", b)
      .value("c2", "photo", b)
      .value("c2", "title", a)
      .value("c1", "missing", a)
      .item("c1", "more", a, 1)
      .item("c2", "more", upper, 2);
  // Dereferencing copies the object, so the edit reaches the collection only when the changed copy
  // is put back.
  auto trashed = *c.lines.get("cards", "c1")->as_object();
  trashed["trashedAt"] = "2026-01-01T00:00:00.000Z";
  c.lines.put("cards", "c1", Value(trashed));
  auto kept = *c.lines.get("cards", "c2")->as_object();
  // A null trashedAt on c2 stands beside the dated one on c1, so both forms pass through the
  // counting.
  kept["trashedAt"] = nullptr;
  c.lines.put("cards", "c2", Value(kept));

  ArchiveCounts counts;
  add_counts(c.lines, counts);
  // The 4 covers every value line, including the one under the undeclared field missing and those
  // of the trashed card.
  EXPECT_EQ(counts, (ArchiveCounts{2, 1, 4, 2, 0, 0}));

  CitedNames names;
  cite(c.lines, field_types(c.lines), names);
  // Two cards cite b, yet it is listed once, and the uppercase name is left out. Here b stays
  // ahead of a, while sorted puts a first.
  EXPECT_EQ(names.in_order(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(sorted(names), (std::vector<std::string>{a, b}));
}

TEST(ArchiveLines, APartsTextIsTheBatchTextOfItsLines) {
  // Ids whose canonical order is not their byte order (a character beyond U+FFFF sorts before U+FFFD),
  // tables of every rank, a line that is not there, and texts that need escaping.
  LineState state;
  state.put("notes", "\xEF\xBF\xBD", quillex::json::object({{"t", "\u00e9\"\n"}}));
  // This id is U+1F600, whose first UTF-16 unit D83D is below FFFD, while its first UTF-8 byte F0
  // is above EF.
  state.put("notes", "\xF0\x9F\x98\x80", quillex::json::object({{"t", 1.5}, {"a", nullptr}}));
  state.put("cards", "c1", quillex::json::object({{"familyId", "fa"}}));
  state.put("values", "c1.f", quillex::json::object({{"cardId", "c1"}, {"value", "x"}}));
  state.put("Zebra", "a", quillex::json::object({}));
  state.put_line("families", "fa", nullptr);
  std::vector<Line> lines = drained(state);
  std::stable_sort(lines.begin(), lines.end(), in_order);
  Part part;
  part.lines = std::move(lines);
  // The part's lines come in in_order's sequence, families before cards, and the text must still
  // equal batch_json character for character. The state is read again here, after drained.
  EXPECT_EQ(part_json(part, "D\xC3\xA9v", "2026-01-01T00:00:00.000Z"),
            batch_json(state, "D\xC3\xA9v", "2026-01-01T00:00:00.000Z"));
}

TEST(ArchiveLines, ReadsOnlyBatchesOfItsFormatAndVersion) {
  quillex::testing::Collection c;
  c.family("fa", "Films");
  const std::string text = batch_json(c.lines, "device", "2026-01-01T00:00:00.000Z");
  auto read = read_batch(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->canonical(), c.lines.canonical());

  // Only a whole version above the known one counts as Newer. A foreign format, a NUL byte inside
  // the JSON and a version of 1.5 are all Damaged.
  std::string newer = text;
  newer.replace(newer.find("\"version\":1"), 11, "\"version\":2");
  EXPECT_EQ(read_batch(newer).error(), BatchRefusal::Newer);
  std::string other = text;
  other.replace(other.find("quillex5.collection"), 19, "quillex5.meta.other");
  EXPECT_EQ(read_batch(other).error(), BatchRefusal::Damaged);
  EXPECT_EQ(read_batch(std::string("{\0}", 3)).error(), BatchRefusal::Damaged);
  EXPECT_EQ(read_batch("{\"format\":\"quillex5.collection\",\"version\":1.5,\"state\":{}}").error(),
            BatchRefusal::Damaged);
}

}  // namespace
}  // namespace quillex::archive::lines
