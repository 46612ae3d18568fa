#include "store/column_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using column_tables::Table;
using testing::StoreTest;

// Each description against the base the schema makes: the descriptions are the store's only account of the
// column tables' layout, so a step of the schema that changes a column table must change them too.
class ColumnTables : public StoreTest {
 protected:
  // The columns of a table of the base in their order, and those of its primary key in the key's order.
  std::pair<std::vector<std::string>, std::vector<std::string>> layout(std::string_view table) {
    std::vector<std::string> columns;
    std::vector<std::pair<std::int64_t, std::string>> key;
    auto read = store().db().each_row("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid",
                                      {std::string(table)}, [&](sqlite::Row& row) -> sqlite::Result<void> {
                                        columns.push_back(*sqlite::as_text(row[0]));
                                        if (auto pk = sqlite::as_integer(row[1]); pk && *pk > 0)
                                          key.emplace_back(*pk, columns.back());
                                        return {};
                                      });
    EXPECT_TRUE(read) << read.error().message;
    std::sort(key.begin(), key.end());
    std::vector<std::string> key_columns;
    for (auto& [place, name] : key) key_columns.push_back(std::move(name));
    return {columns, key_columns};
  }
};

TEST_F(ColumnTables, EachDescribesItsTableOfTheBase) {
  for (const Table* table : column_tables::all) {
    SCOPED_TRACE(std::string(table->name));
    std::vector<std::string> columns, key;
    for (std::size_t c = 0; c < table->column_count; ++c) {
      columns.emplace_back(table->column_name(c));
      if (c < table->key_count) key.emplace_back(table->column_name(c));
    }
    EXPECT_EQ(layout(table->name), std::make_pair(columns, key));
  }
}

// The readers append a line's members in the order of the description, and the text walks write them so:
// the order must be the one canonical JSON gives them.
TEST(ColumnTablesDescribed, MembersComeInCanonicalOrder) {
  for (const Table* table : column_tables::all) {
    const auto members = table->member_list();
    for (std::size_t m = 1; m < members.size(); ++m) {
      EXPECT_TRUE(json::canonical_order(members[m - 1].name, members[m].name) < 0)
          << table->name << ": " << members[m - 1].name << ", " << members[m].name;
    }
    for (std::size_t m = 0; m < members.size(); ++m) {
      std::string head;
      json::write_canonical_text(members[m].name, head);
      head += ':';
      EXPECT_EQ(table->head(m), head) << table->name;
    }
  }
}

TEST(ColumnTablesDescribed, EachTableOfLinesFindsItsOwn) {
  for (const Table* table : column_tables::all) EXPECT_EQ(column_tables::of(table->lines), table);
  for (std::string_view lines : {"lists", "fields", "tombstones", ""}) {
    EXPECT_EQ(column_tables::of(lines), nullptr) << lines;
  }
}

// The statements are made of the description, as the readers and the writer have always run them.
TEST(ColumnTablesDescribed, StatementsOfTheValues) {
  const Table& values = column_tables::values;
  EXPECT_EQ(values.select.text(), "SELECT card, field, v, j, extra, at, by FROM val");
  EXPECT_EQ(values.by_key.text(), "SELECT v, j, extra, at, by FROM val WHERE card = ? AND field = ?");
  EXPECT_EQ(values.insert.text(),
            "INSERT INTO val (card, field, v, j, extra, at, by) VALUES (?, ?, ?, ?, ?, ?, ?)");
  EXPECT_EQ(values.remove.text(), "DELETE FROM val WHERE card = ? AND field = ?");
  EXPECT_EQ(values.keys.text(), "card, field");
  EXPECT_EQ(values.cards.text(), "SELECT DISTINCT card FROM val");
  EXPECT_EQ(column_tables::cards.cards.text(), "SELECT n FROM card");
  EXPECT_EQ(column_tables::items.by_key.text(),
            "SELECT text, rank, extra, at, by FROM item WHERE card = ? AND field = ? AND fp = ?");
}

}  // namespace
}  // namespace quillex::store
