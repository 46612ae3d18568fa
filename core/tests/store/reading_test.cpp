#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using testing::js;
using testing::StoreTest;
using testing::text;

constexpr std::string_view mark = R"("updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"mac-1")";

std::string with_mark(std::string_view members) {
  return "{" + std::string(members) + "," + std::string(mark) + "}";
}

using Reading = StoreTest;

std::vector<std::pair<std::string, std::int64_t>> entries(const NumbersByText& counts) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (auto [table, n] : counts) out.emplace_back(table, n);
  return out;
}

TEST_F(Reading, LineCountsAddBothPlaces) {
  auto empty = store().line_counts();
  ASSERT_TRUE(empty);
  using Entries = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(entries(*empty), (Entries{{"cards", 0}, {"values", 0}, {"items", 0}, {"listMembers", 0}}));

  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("values", "c.g", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"fam")")));
  auto counts = store().line_counts();
  ASSERT_TRUE(counts);
  EXPECT_EQ(entries(*counts),
            (Entries{{"families", 1}, {"values", 2}, {"cards", 1}, {"items", 0}, {"listMembers", 0}}));
}

TEST_F(Reading, LineReadsOnlyWhatItsKeyNames) {
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  // Three pieces name no row of `val`.
  EXPECT_EQ(line("values", "c.f.x"), std::nullopt);
  EXPECT_EQ(line("cards", "c"), std::nullopt);
  EXPECT_EQ(line("cards", "never numbered"), std::nullopt);
  EXPECT_EQ(line("families", "c.f"), std::nullopt);
  // A body that is not an object is invisible, and the columns are read instead.
  ASSERT_TRUE(
      store().db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('values', 'c.f', '[1]', 'a', 'b'), "
                       "('families', 'x', 'nonsense', 'a', 'b'), ('families', 'y', '{}', x'01', 'b')"));
  EXPECT_EQ(text(line("values", "c.f")), text(js(with_mark(R"("cardId":"c","fieldId":"f","value":1)"))));
  EXPECT_EQ(line("families", "x"), std::nullopt);
  EXPECT_EQ(line("families", "y"), std::nullopt);
}

}  // namespace
}  // namespace quillex::store
