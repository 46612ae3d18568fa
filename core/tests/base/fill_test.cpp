// A new base filled part by part for an import: its commits are not flushed one by one, its indexes of the
// reads by field are made once it is full, and `finish` flushes it whole. What it holds must be what the
// general road leaves, row for row and index for index; a filler killed between parts leaves a sound base of
// whole parts; a base holding lines is never filled.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/base_fixture.hpp"
#include "store/sqlite.hpp"
#include "support/file_rows.hpp"
#include "support/killed_child.hpp"
#include "support/temp_dir.hpp"

namespace quillex::base::testing {
namespace {

using store::sqlite::Database;

std::string fill_line(std::string_view members) {
  return "{" + std::string(members) + R"(,"updatedAt":")" + std::string(fixture_at) + R"(","updatedBy":")" +
         std::string(fixture_by) + R"("})";
}

// A part of `count` cards from `first` on, each with a value, two tags and a place in the list, the
// structure in the first part.
std::string fill_part(int first, int count) {
  std::string cards, values, items, members;
  for (int n = first; n < first + count; ++n) {
    const std::string c = "card-" + std::to_string(n * 7919 % 100'003);
    const auto comma = [&](std::string& text) { text += text.empty() ? "" : ","; };
    comma(cards);
    cards += '"' + c + "\":" + fill_line(R"("familyId":"F")");
    comma(values);
    values += '"' + c + ".T\":" +
              fill_line(R"("cardId":")" + c + R"(","fieldId":"T","value":"Title )" + std::to_string(n) + '"');
    for (const char* tag : {"a", "b"}) {
      comma(items);
      items +=
          '"' + c + ".G." + tag + std::to_string(n % 3) + "\":" +
          fill_line(R"("cardId":")" + c + R"(","fieldId":"G","text":")" + tag + std::to_string(n % 3) + '"');
    }
    comma(members);
    members += "\"L." + c + "\":" + fill_line(R"("listId":"L","cardId":")" + c + '"');
  }
  std::string structure;
  if (first == 0)
    structure = R"("families":{"F":)" + fill_line(R"("name":"Book")") + R"(},"fields":{"T":)" +
                fill_line(R"("familyId":"F","label":"Title")") + R"(,"G":)" +
                fill_line(R"("familyId":"F","label":"Tags")") + R"(},"lists":{"L":)" +
                fill_line(R"("name":"All")") + "},";
  return "{" + structure + R"("cards":{)" + cards + R"(},"values":{)" + values + R"(},"items":{)" + items +
         R"(},"listMembers":{)" + members + R"(},"tombstones":{}})";
}

using quillex::testing::file_rows;

// The base's indexes by name with their definitions, after SQLite's own check of their entries.
std::vector<std::string> checked_indexes(const std::string& path) {
  auto db = Database::open_read_only(path);
  EXPECT_TRUE(db);
  if (!db) return {};
  auto check = db->first("PRAGMA integrity_check");
  EXPECT_TRUE(check && *check && (**check)[0] == store::sqlite::Value(std::string("ok")));
  std::vector<std::string> indexes;
  EXPECT_TRUE(db->each_row(
      "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
      "ORDER BY name",
      {}, [&](store::sqlite::Row& row) {
        indexes.push_back(*store::sqlite::as_text(row[0]) + ": " + *store::sqlite::as_text(row[1]));
        return store::sqlite::Result<void>();
      }));
  return indexes;
}

TEST(BaseFilling, PartsLeaveTheRowsOfTheGeneralRoadAndFinishLeavesThemInTheFileAlone) {
  quillex::testing::TempDir dir;
  const std::string filled = (dir / "filled.quillex").string();
  const std::string general = (dir / "general.quillex").string();
  auto filling = CollectionBase::open_to_fill(filled);
  ASSERT_TRUE(filling) << filling.error().display();
  auto plain = CollectionBase::open(general, true);
  ASSERT_TRUE(plain);
  // Parts of many pages, the WAL holding several unflushed commits; the last one puts lines again.
  std::vector<std::string> parts;
  for (int first = 0; first < 6000; first += 1500) parts.push_back(fill_part(first, 1500));
  parts.push_back(fill_part(700, 10));
  for (const std::string& lines : parts) {
    ok((*filling)->put_lines(lines));
    ok((*plain)->put_lines(lines));
  }
  EXPECT_EQ(ok((*filling)->card_count()), 6000);
  EXPECT_EQ(ok((*filling)->all_lines()), ok((*plain)->all_lines()));
  ok((*filling)->finish());
  ok((*plain)->finish());
  EXPECT_FALSE(std::filesystem::exists(filled + "-wal") && std::filesystem::file_size(filled + "-wal") > 0);
  // The file alone, moved away from anything beside it.
  const std::string alone = (dir / "alone.quillex").string();
  std::filesystem::copy_file(filled, alone);
  EXPECT_EQ(file_rows(alone), file_rows(general));
  EXPECT_EQ(checked_indexes(alone), checked_indexes(general));
  auto moved = CollectionBase::open_existing(alone, false);
  ASSERT_TRUE(moved);
  EXPECT_EQ(ok((*moved)->line_counts())["listMembers"], 6000);
}

// What one part learnt of the lines kept whole and of the tombstones serves the parts after it: a line kept
// whole, then deleted, then put again, in three parts, leaves each time only its last form, as the general
// road does.
TEST(BaseFilling, APartFindsTheWholeLinesAndTombstonesOfThePartsBefore) {
  quillex::testing::TempDir dir;
  auto filling = CollectionBase::open_to_fill((dir / "filled.quillex").string());
  ASSERT_TRUE(filling) << filling.error().display();
  auto plain = CollectionBase::open((dir / "general.quillex").string(), true);
  ASSERT_TRUE(plain);
  const std::string lines = R"({"families":{"F":)" + fill_line(R"("name":"Book")") + R"(},"fields":{"T":)" +
                            fill_line(R"("familyId":"F","label":"Title")") + R"(},"cards":{"c":)" +
                            fill_line(R"("familyId":"F")") + "}}";
  const std::string mark =
      R"("deletedAt":")" + std::string(fixture_at) + R"(","deletedBy":")" + std::string(fixture_by) + R"(")";
  const std::string deletions = R"({"tombstones":{"fields/T":{)" + mark + R"(},"cards/c":{)" + mark + "}}}";
  for (const std::string* part : {&lines, &deletions, &lines, &deletions}) {
    ok((*filling)->put_lines(*part));
    ok((*plain)->put_lines(*part));
    EXPECT_EQ(ok((*filling)->all_lines()), ok((*plain)->all_lines()));
  }
  ok((*filling)->put_lines(lines));
  ok((*plain)->put_lines(lines));
  EXPECT_EQ(ok((*filling)->line_counts())["fields"], 1);
  ok((*filling)->finish());
  ok((*plain)->finish());
  EXPECT_EQ(file_rows((dir / "filled.quillex").string()), file_rows((dir / "general.quillex").string()));
}

// Only a base that holds nothing is filled: the flushes it gives up would otherwise put lines that a user
// kept at risk.
TEST(BaseFilling, RefusesABaseThatHoldsALineAndLeavesItAsItWas) {
  quillex::testing::TempDir dir;
  const std::string path = (dir / "kept.quillex").string();
  {
    auto kept = CollectionBase::open(path, false);
    ASSERT_TRUE(kept);
    ok((*kept)->put_lines(R"({"families":{"F":)" + fill_line(R"("name":"Book")") + R"(},"tombstones":{}})"));
  }
  auto refused = CollectionBase::open_to_fill(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), BaseProblem::refused("only a base that holds no line can be filled"));
  auto again = CollectionBase::open(path, false);
  ASSERT_TRUE(again);
  EXPECT_TRUE(ok((*again)->line("families", "F")));
}

// A filler killed between its parts, as a process that dies in the middle of an import: the base opens
// sound and holds whole parts, never a part cut.
TEST(BaseFilling, AFillerKilledBetweenPartsLeavesASoundBaseOfWholeParts) {
  quillex::testing::TempDir dir;
  const std::string path = (dir / "killed.quillex").string();
  constexpr int per_part = 400;
  constexpr int parts_before_signal = 6;
  ASSERT_NO_FATAL_FAILURE(quillex::testing::kill_when_ready(
      [&](const std::function<void()>& ready) {
        auto base = CollectionBase::open_to_fill(path);
        if (!base) _exit(2);
        for (int n = 0;; ++n) {
          if (!(*base)->put_lines(fill_part(n * per_part, per_part))) _exit(3);
          if (n + 1 == parts_before_signal) ready();
        }
      },
      "the filler ended before its parts"));

  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    auto check = db->first("PRAGMA integrity_check");
    ASSERT_TRUE(check && *check);
    EXPECT_EQ((**check)[0], store::sqlite::Value(std::string("ok")));
  }
  auto base = CollectionBase::open_existing(path, false);
  ASSERT_TRUE(base);
  // Opened again, the base gets back the indexes its fill went without.
  const std::string general = (dir / "general.quillex").string();
  ASSERT_TRUE(CollectionBase::open(general, false));
  EXPECT_EQ(checked_indexes(path), checked_indexes(general));
  const auto counts = ok((*base)->line_counts());
  EXPECT_GE(counts.at("cards"), parts_before_signal * per_part);
  EXPECT_EQ(counts.at("cards") % per_part, 0);
  EXPECT_EQ(counts.at("values"), counts.at("cards"));
  EXPECT_EQ(counts.at("items"), 2 * counts.at("cards"));
  EXPECT_EQ(counts.at("listMembers"), counts.at("cards"));
}

}  // namespace
}  // namespace quillex::base::testing
