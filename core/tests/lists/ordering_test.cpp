/*
 * Pins how texts are put in order and searched. The sort key folds case and accents and pads digit
 * runs, so that a plain text comparison puts 9 before 10; the sorting and comparing tests then
 * check orders that follow from such keys. The search text folds what it holds, and the number
 * conversion clamps a double to 32 bits.
 */
#include "model/ordering.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/folding.hpp"
#include "model/numbers.hpp"

namespace quillex::model {
namespace {

// The projection takes its text by reference and returns a view into it; by value, the view would
// outlive the text.
std::vector<std::string> sorted_texts(std::vector<std::string> texts, bool ascending = true) {
  return ordering::sorted(std::move(texts), ascending,
                          [](const std::string& t) -> std::string_view { return t; });
}

TEST(SortKey, PadsDigitRunsAndRewritesNegativeDates) {
  // A run shorter than 20 digits is filled with zeros on the left, so 7 and 07 give one key.
  EXPECT_EQ(ordering::key("Abc 7"), "abc 00000000000000000007");
  EXPECT_EQ(ordering::key("abc 07"), ordering::key("Abc 7"));
  EXPECT_EQ(ordering::key("T\u00f4me 3.25"), "tome 00000000000000000003.00000000000000000025");
  EXPECT_EQ(ordering::key("1234567890123456789012345"), "1234567890123456789012345");
  EXPECT_EQ(ordering::key("12345678901234567890"), "12345678901234567890");
  // The year becomes 9999 - 44 = 9955, so that an earlier year has the smaller key. A two-digit
  // year or a trailing space breaks the date form, and 44 is then padded as it stands.
  EXPECT_EQ(ordering::key("-0044-03-15"), "-00000000000000009955-00000000000000000003-00000000000000000015");
  EXPECT_EQ(ordering::key("-44-03-15"), "-00000000000000000044-00000000000000000003-00000000000000000015");
  EXPECT_EQ(ordering::key("-0044-03-15 "),
            "-00000000000000000044-00000000000000000003-00000000000000000015 ");
  EXPECT_EQ(ordering::key(""), "");
  // Fullwidth digits are no ASCII digits.
  EXPECT_EQ(ordering::key("\uff17"), "\uff17");
}

// A text folded already gives the key its folding would: digit runs, negative dates (whose key is not made of
// the fold), accents and case alike, appended after what the key text holds.
TEST(SortKey, TheKeyOfAFoldedTextIsTheKeyOfTheText) {
  // The last text has the length and hyphens of a negative date but letters for its year.
  for (const std::string text : {"Abc 7", "T\u00f4me 3.25", "-0044-03-15", "-0044-03-15 ", "\u00c9T\u00c9 12",
                                 "\u0152uvre 0000000000000000000001", "", "\uff17", "-ABCD-03-15"}) {
    std::string out = "kept ";
    ordering::key_of_folded_into(text, folding::fold(text), out);
    EXPECT_EQ(out, "kept " + ordering::key(text)) << text;
  }
}

TEST(SortKey, SortsByValueAndKeepsTiesInIncomingOrder) {
  EXPECT_EQ(sorted_texts({"Tome 12", "Item 10", "Tome 7", "Item 9"}),
            (std::vector<std::string>{"Item 9", "Item 10", "Tome 7", "Tome 12"}));
  // A hyphen is no minus sign and a dot ends a run: 5 stands before 10, and 3.5 before 3.25 as 5
  // is below 25.
  EXPECT_EQ(sorted_texts({"3.25", "3.5", "-10", "-5"}),
            (std::vector<std::string>{"-5", "-10", "3.5", "3.25"}));
  EXPECT_EQ(sorted_texts({"0001-01-01", "-0043-01-01", "-0044-03-15"}),
            (std::vector<std::string>{"-0044-03-15", "-0043-01-01", "0001-01-01"}));
  // A run of 25 digits sorts by its first digits against a padded run.
  EXPECT_EQ(sorted_texts({"9", "1000000000000000000000000"}),
            (std::vector<std::string>{"9", "1000000000000000000000000"}));
  // Equal keys keep their incoming order both ways.
  EXPECT_EQ(sorted_texts({"b", "\u00c9t\u00e9", "a", "ete", "ETE"}),
            (std::vector<std::string>{"a", "b", "\u00c9t\u00e9", "ete", "ETE"}));
  // Reversing the ascending result would put ETE first; only the keys change direction, not the
  // ties.
  EXPECT_EQ(sorted_texts({"b", "\u00c9t\u00e9", "a", "ete", "ETE"}, false),
            (std::vector<std::string>{"\u00c9t\u00e9", "ete", "ETE", "b", "a"}));
  EXPECT_TRUE(sorted_texts({}).empty());
}

TEST(SortKey, CompareBreaksTiesByBytes) {
  EXPECT_EQ(ordering::compare("a", "A"), std::strong_ordering::greater);
  EXPECT_EQ(ordering::compare("A", "a"), std::strong_ordering::less);
  EXPECT_EQ(ordering::compare("Tome 7", "tome 12"), std::strong_ordering::less);
  // The composed letter starts with byte C3, the decomposed one with 65, so bytes must compare as
  // unsigned.
  EXPECT_EQ(ordering::compare("\u00e9", "e\u0301"), std::strong_ordering::greater);
  EXPECT_EQ(ordering::compare("x", "x"), std::strong_ordering::equal);
}

TEST(SearchText, HoldsFoldedWords) {
  const ordering::SearchText search("Un \u00c9T\u00c9 chaud");
  EXPECT_EQ(search.text(), "un ete chaud");
  EXPECT_TRUE(search.contains("ete ch"));
  // The words sought are not folded here: the caller has to fold them first.
  EXPECT_FALSE(search.contains("\u00e9t\u00e9"));
  EXPECT_TRUE(search.contains(""));
  EXPECT_TRUE(ordering::SearchText("").contains(""));
  EXPECT_FALSE(ordering::SearchText("").contains("a"));
}

TEST(Numbers, TruncatedClampsAndDropsFractions) {
  EXPECT_EQ(numbers::truncated(std::nan("")), 0);
  EXPECT_EQ(numbers::truncated(1e12), 2147483647);
  EXPECT_EQ(numbers::truncated(-1e12), -2147483648);
  EXPECT_EQ(numbers::truncated(std::numeric_limits<double>::infinity()), 2147483647);
  EXPECT_EQ(numbers::truncated(-3.7), -3);
  EXPECT_EQ(numbers::truncated(2.999), 2);
  EXPECT_EQ(numbers::truncated(-0.5), 0);
}

}  // namespace
}  // namespace quillex::model
