#include "store/number_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillex::store {
namespace {

std::string id_of(int i) { return "card-" + std::to_string(i); }

// Many entries, numbers both dense and far beyond: every pair reads back both ways, and the views given
// early stay valid as the map grows.
TEST(NumberMap, EveryPairReadsBackBothWaysAsTheMapGrows) {
  NumberMap numbers;
  numbers.insert("first", 1);
  const std::string_view first = *numbers.text(1);
  constexpr int count = 20'000;
  for (int i = 2; i <= count; ++i) numbers.insert(id_of(i), i);
  const std::vector<std::int64_t> far = {-5, std::int64_t{1} << 40, INT64_MAX};
  for (std::size_t k = 0; k < far.size(); ++k) numbers.insert("far-" + std::to_string(k), far[k]);
  numbers.insert("", 0);

  EXPECT_EQ(first, "first");
  EXPECT_EQ(numbers.number("first"), 1);
  for (int i = 2; i <= count; ++i) {
    ASSERT_EQ(numbers.number(id_of(i)), i);
    ASSERT_EQ(numbers.text(i), id_of(i));
  }
  for (std::size_t k = 0; k < far.size(); ++k) {
    EXPECT_EQ(numbers.number("far-" + std::to_string(k)), far[k]);
    EXPECT_EQ(numbers.text(far[k]), "far-" + std::to_string(k));
  }
  EXPECT_EQ(numbers.number(""), 0);
  EXPECT_EQ(numbers.text(0), "");
  EXPECT_FALSE(numbers.number("card-0"));
  EXPECT_FALSE(numbers.text(count + 1));
  EXPECT_FALSE(numbers.text(-1));
}

// A text entered again takes its new number, and the old number still gives it, in either range.
TEST(NumberMap, TextEnteredAgainTakesTheNewNumber) {
  NumberMap numbers;
  numbers.insert("a", 3);
  numbers.insert("a", 5);
  numbers.insert("a", std::int64_t{1} << 50);
  EXPECT_EQ(numbers.number("a"), std::int64_t{1} << 50);
  EXPECT_EQ(numbers.text(3), "a");
  EXPECT_EQ(numbers.text(5), "a");
  EXPECT_EQ(numbers.text(std::int64_t{1} << 50), "a");
  numbers.insert("b", 4);
  EXPECT_EQ(numbers.number("b"), 4);
  EXPECT_EQ(numbers.number("a"), std::int64_t{1} << 50);
}

}  // namespace
}  // namespace quillex::store
