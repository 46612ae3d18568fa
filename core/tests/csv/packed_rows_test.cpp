#include "csv/packed_rows.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quillex::csv::import {
namespace {

// A row of every kind of cell, with what varies from row to row.
Row row_of(std::size_t n) {
  json::Object date;
  date.emplace("day", json::Value(std::uint64_t{n % 28 + 1}));
  date.emplace("note", json::Value(std::string(n % 200, 'x')));
  Row row;
  if (n % 3 == 0) row.creation = "2024-01-0" + std::to_string(n % 9 + 1) + "T00:00:00.000Z";
  row.values = {
      {0, json::Value("Titre " + std::to_string(n))},
      {1, json::Value(std::uint64_t{n} << (n % 50))},
      {2, json::Value(-static_cast<std::int64_t>(n) - 1)},
      {3, json::Value(n * 0.25 - 7.5)},
      {4, json::Value(n % 2 == 0)},
      {5, json::Value(nullptr)},
      {6, json::Value(json::Array{json::Value(1.0), json::Value("é"), json::Value(std::move(date))})},
      {9, std::vector<std::string>{"", "mot", std::string(300, 'm')}},
      {200, std::vector<std::uint64_t>{n, std::numeric_limits<std::uint64_t>::max()}}};
  if (n == 5) row.values.clear();
  return row;
}

// Each value as it went in, its kind of number too; a reader started in a block's middle finds its row.
TEST(PackedRows, GiveBackEveryRowAsItWasPutFromAnyPlace) {
  PackedRows rows;
  constexpr std::size_t count = 150;
  for (std::size_t n = 0; n < count; ++n) rows.push_back(row_of(n));
  ASSERT_EQ(rows.size(), count);
  for (const std::size_t first :
       {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{130}, count}) {
    PackedRows::Reader reader(rows, first);
    for (std::size_t n = first; n < count; ++n) {
      const auto row = reader.next();
      ASSERT_TRUE(row) << n;
      ASSERT_EQ(*row, row_of(n)) << n;
      for (std::size_t cell = 1; cell <= 3 && !row->values.empty(); ++cell)
        EXPECT_EQ(std::get<json::Value>(row->values[cell].second).as_number()->kind(),
                  std::get<json::Value>(row_of(n).values[cell].second).as_number()->kind());
    }
    EXPECT_FALSE(reader.next());
  }
  EXPECT_EQ(rows.at(99), row_of(99));
  EXPECT_FALSE(PackedRows::Reader(PackedRows{}).next());
}

// Runs packed apart and appended, of sizes that end anywhere in a block, read from any place as the same
// rows put one by one.
TEST(PackedRows, AppendedRunsReadAsTheRowsPutOneByOne) {
  PackedRows rows;
  std::size_t count = 0;
  for (const std::size_t size : {0, 1, 62, 64, 3, 130, 0, 65}) {
    PackedRows::Run run;
    for (std::size_t n = count; n < count + size; ++n) run.push_back(row_of(n));
    rows.append(std::move(run));
    count += size;
  }
  ASSERT_EQ(rows.size(), count);
  for (std::size_t first = 0; first <= count; first += 7) {
    PackedRows::Reader reader(rows, first);
    for (std::size_t n = first; n < count; ++n) ASSERT_EQ(reader.next(), row_of(n)) << first << " " << n;
    EXPECT_FALSE(reader.next());
  }
  rows.push_back(row_of(count));
  EXPECT_EQ(rows.at(count), row_of(count));
}

// Rows passed over are not unpacked, yet the count of their lines (the card, one a value, one a text or
// image of a list, one for an empty list) and where the next row starts are those of the rows read.
TEST(PackedRows, PassOverRowsCountingTheLinesTheyMake) {
  PackedRows rows;
  for (std::size_t n = 0; n < 70; ++n) rows.push_back(row_of(n));
  Row empty_lists;
  empty_lists.values = {{0, std::vector<std::string>{}}, {1, std::vector<std::uint64_t>{}}};
  rows.push_back(empty_lists);
  PackedRows::Reader reader(rows);
  for (std::size_t n = 0; n < 70; n += 2) {
    const PackedRows::Reader here = reader;
    EXPECT_EQ(reader.skip(), n == 5 ? 1u : 13u) << n;
    EXPECT_EQ(reader.skip(), n + 1 == 5 ? 1u : 13u) << n;
    PackedRows::Reader two = here.ahead(2);
    EXPECT_EQ(two.next(), row_of(n));
    EXPECT_EQ(two.next(), row_of(n + 1));
    EXPECT_FALSE(two.next());
  }
  EXPECT_EQ(reader.ahead(5).next(), empty_lists);
  EXPECT_EQ(reader.skip(), 3u);
  EXPECT_FALSE(reader.skip());
  EXPECT_FALSE(reader.ahead(1).next());
}

}  // namespace
}  // namespace quillex::csv::import
