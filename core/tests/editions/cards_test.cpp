/*
 * Checks how cards are read from an older SQLite base, first cell by cell and then as whole
 * tables. A JSON project names the masks, each matching a table, and the columns to take from it;
 * census counts the cards and lines turns the same rows into cards, values and items. The fixture
 * writes the base from SQL text, and its file appears once a test calls base().
 */
#include "editions/cards.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "import/library3_support.hpp"
#include "json/reader.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::quillex4 {
namespace {

using quillex::testing::parsed;
using sqlite::SqlValue;

TEST(OlderCells, ReadAsTextNumberDayAndFlag) {
  const struct {
    SqlValue cell;
    std::optional<std::string> text;
    // A single comma is read as the decimal mark, so "1,5" is 1.5, but a comma together with a
    // point is no number. Infinity keeps its text and has no number.
    std::optional<double> number;
    // Whole numbers are taken as Julian days: 2440588 is 1970-01-01, and 7 falls in the year
    // -4713. Zero, fractions and values too large for a date give no day.
    std::optional<std::string> day;
    // The flag is stricter than the number: the text "1,5" reads as 1.5 and is still not true.
    bool flag;
  } cases[] = {
      {std::monostate{}, std::nullopt, std::nullopt, std::nullopt, false},
      {std::int64_t{2440588}, "2440588", 2440588, "1970-01-01", true},
      {std::int64_t{2440589}, "2440589", 2440589, "1970-01-02", true},
      {std::int64_t{0}, "0", 0, std::nullopt, false},
      {-1.5, "-1.5", -1.5, std::nullopt, true},
      {std::numeric_limits<double>::infinity(), "inf", std::nullopt, std::nullopt, false},
      {std::string("1,5"), "1,5", 1.5, std::nullopt, false},
      {std::string("1,234.5"), "1,234.5", std::nullopt, std::nullopt, false},
      {std::string("12 €"), "12 €", std::nullopt, std::nullopt, false},
      {std::string("7"), "7", 7, "-4713-12-01", true},
      {std::string(" null "), std::nullopt, std::nullopt, std::nullopt, false},
      {std::string("yes"), "yes", std::nullopt, std::nullopt, false},
      {std::string(""), "", std::nullopt, std::nullopt, false},
      {std::int64_t{INT64_MAX}, std::to_string(INT64_MAX), 9.2233720368547758e18, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.value_or("(none)");
    EXPECT_EQ(cards::text_of(c.cell), c.text) << shown;
    EXPECT_EQ(cards::number_of(c.cell), c.number) << shown;
    EXPECT_EQ(cards::day_of(c.cell), c.day) << shown;
    EXPECT_EQ(cards::is_true(c.cell), c.flag) << shown;
  }
}

class OlderCards : public ::testing::Test {
 protected:
  void base(const std::string& sql) { testing::library3_sql(path(), sql); }
  std::filesystem::path path() const { return dir_ / "db.sqlite3"; }

  testing::TempDir dir_;
};

TEST_F(OlderCards, OnlyWholeIdsCountAndBecomeCards) {
  // The ids 7.5 and '7' are no whole integers, so those rows are skipped, trashed or not. Of the
  // three left, rows 1 and 3 are trashed, since 'yes' is no true value. The table's name holds a
  // quote, so it works only if it is escaped in each query.
  base(R"(CREATE TABLE "we""ird" (id, reserved_trash_tag, stars, yes, tags);
          INSERT INTO "we""ird" VALUES (7.5, 0, 50, 'TRUE', 'x'), ('7', 1, 50, 'TRUE', 'x'),
            (1, '1', 50, 'TRUE', 'a; b;;a&#59b; null ;a'), (2, 'yes', -10, ' TRUE', NULL),
            (3, 1, 0, 'false', '');
          CREATE TABLE noid (x); INSERT INTO noid VALUES (1);)");
  // A table without an id column, a missing table and a mask named twice must neither fail nor add
  // cards. The project says Stars where the table says stars: the column is found, and the field
  // keeps the project's spelling.
  const json::Value project = parsed(R"({"mask_data_set":{"masks":[
    {"name":"we\"ird","items":[{"reserved_class":"MaskItem_Star_Data","db_name":"Stars"},
                               {"reserved_class":"MaskItem_CheckBox_Data","db_name":"yes"},
                               {"reserved_class":"MaskItem_String_Data","type_string_field":"1","db_name":"tags"}]},
    {"name":"noid"}, {"name":"absent"}, {"name":"we\"ird"}]}})");
  const auto census = cards::census(project, path());
  ASSERT_TRUE(census) << census.error().text();
  EXPECT_EQ(census->cards(), 3u);
  EXPECT_EQ(census->trashed, 2u);
  EXPECT_TRUE(census->holds("we\"ird", 2));
  EXPECT_FALSE(census->holds("we\"ird", 7));
  EXPECT_FALSE(census->holds("noid", 1));

  const auto lines =
      cards::lines(project, path(), {}, "AT", "BY", [](auto, auto, auto) { return std::nullopt; });
  ASSERT_TRUE(lines) << lines.error().text();
  EXPECT_EQ(lines->table("cards")->size(), 3u);
  EXPECT_EQ(json::text_at(*lines->get("cards", "sample-we\"ird-1"), "trashedAt"), "AT");
  // No line gives an empty optional, while a stored false would give a full one. The checks below
  // that expect nothing therefore prove that no value was written.
  const auto value = [&](std::string_view card, std::string_view field) -> std::optional<json::Value> {
    const json::Value* line =
        lines->get("values", "sample-we\"ird-" + std::string(card) + "|we\"ird." + std::string(field));
    return line ? std::optional<json::Value>(*json::field(*line, "value")) : std::nullopt;
  };
  // The base holds 50 for 2.5 stars, 20 to a star. Zero and negative ratings leave no value.
  EXPECT_EQ(value("1", "Stars"), json::Value(2.5));
  EXPECT_EQ(value("1", "yes"), json::Value(true));
  EXPECT_FALSE(value("2", "Stars"));
  EXPECT_FALSE(value("2", "yes"));
  EXPECT_FALSE(value("3", "Stars"));
  EXPECT_FALSE(value("3", "yes"));
  ASSERT_EQ(lines->table("items")->size(), 3u);
  std::vector<std::string> tags;
  for (const auto& [id, line] : *lines->table("items")) tags.push_back(*json::text_at(*line, "text"));
  // Empty parts, the word null and the second a are dropped. The text is split before &#59 becomes
  // a semicolon, so "a;b" stays one tag. Rows 2 and 3 add none.
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "a;b"}));
}

TEST_F(OlderCards, AProjectWithoutMasksNeverOpensTheBase) {
  const json::Value project = parsed(R"({"mask_data_set":[]})");
  EXPECT_EQ(cards::census(project, path())->cards(), 0u);
  EXPECT_TRUE(cards::lines(project, path(), {}, "", "", {})->tables.empty());
  EXPECT_FALSE(std::filesystem::exists(path()));
  base("CREATE TABLE book (id INTEGER);");
  // This leaves just the 100 bytes of SQLite's file header. The damage has to come back as an
  // error, not as a count of zero.
  std::filesystem::resize_file(path(), 100);
  const auto damaged = cards::census(parsed(R"({"mask_data_set":{"masks":[{"name":"book"}]}})"), path());
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().text().starts_with("SQLite: ")) << damaged.error().text();
}

}  // namespace
}  // namespace quillex::import::quillex4
