/*
 * Checks how a field's content is turned into another field type, along with the helpers that read
 * a number, a day or a list of texts out of a content. Tests build contents with v or items, pass
 * them with a field type to one function and compare the result, where an empty optional means
 * that nothing could be read or converted. The type matters as much as the content, since the same
 * string can give a day for one type and nothing for another. Longer tests run a table of cases in
 * a loop and print the failing input. The tests share no state, so their order is free.
 */
#include "model/conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace quillex::model::conversion {
namespace {

using quillex::json::Value;

using Items = FieldContent::Items;
using T = FieldType;

// A content has two shapes: one JSON value, built here, or a list of texts, built by items. Both
// helpers take their argument by value and move it on, so table rows can pass temporaries.
FieldContent v(Value value) { return FieldContent::value(std::move(value)); }
FieldContent items(Items texts) { return FieldContent::items(std::move(texts)); }

// Used for failure messages. as_value gives a null pointer for a list, which is why as_items can
// be dereferenced after that check. The texts "a" and "b" come out as items[a|b|], while a text
// value is printed as quoted JSON and so differs from the bare word for an absent content.
std::string described(const std::optional<FieldContent>& content) {
  if (!content) return "none";
  if (const Value* value = content->as_value()) return quillex::json::canonical(*value);
  std::string out = "items[";
  for (const std::string& text : *content->as_items()) out += text + "|";
  return out + "]";
}

// The return date is fixed because the tests that turn a loan into text or a number expect only
// the borrower to show.
Value loan(const char* borrower) {
  return quillex::json::object({{"borrower", borrower}, {"returnDate", "2024-06-01"}});
}

}  // namespace

// A comma or a point may mark the decimals, but not both in one text, so "1,234.56" is refused
// rather than guessed. No-break spaces between digits and a currency sign on either side are
// dropped: "1 234,50 €" becomes 1234.5. The Unicode minus sign and Arabic digits are refused, and
// 1e400, too large for a double, gives nothing instead of infinity.
TEST(Conversion, NumberOfTextReadsWhatPeopleType) {
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {"1\u00a0234,50 \u20ac", 1234.5},
      {"1\u202f234", 1234},
      {"$12", 12},
      {"12$", 12},
      {"-3,5", -3.5},
      {"+3", 3},
      {"3e2", 300},
      {".5", 0.5},
      {"5.", 5},
      {" \t12 ", 12},
      {"1,234.56", std::nullopt},
      {"\u22123", std::nullopt},
      {"\u0663", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {"\u20ac", std::nullopt},
      {"abc", std::nullopt},
      {"12 kg", std::nullopt},
  };
  for (const auto& c : cases) {
    // Exact equality works here because each expected number, such as 1234.5 or 0.5, has an exact
    // double form.
    EXPECT_EQ(number_of_text(c.text), c.number) << c.text;
  }
}

// The type is consulted before the content: a string in an image field has no text, although the
// same string in a text field would. Blank text, null and an unticked checkbox give no text at
// all, not an empty string.
TEST(Conversion, TextOfAContent) {
  EXPECT_EQ(text(items({"a", "b"}), T::Tags), "a, b");
  EXPECT_EQ(text(v(12.0), T::Number), "12");
  EXPECT_EQ(text(v(0.1), T::Price), "0.1");
  EXPECT_EQ(text(v(true), T::Checkbox), "Oui");
  EXPECT_EQ(text(v(false), T::Checkbox), std::nullopt);
  EXPECT_EQ(text(v(nullptr), T::Text), std::nullopt);
  EXPECT_EQ(text(v("  "), T::Text), std::nullopt);
  // Trimming covers the no-break space and the line break, not just plain spaces.
  EXPECT_EQ(text(v(" \u00a0Ann\n"), T::Text), "Ann");
  EXPECT_EQ(text(v(loan(" Ann ")), T::Loan), "Ann");
  // With no borrower to show, the loan falls back to the canonical JSON of the whole object.
  EXPECT_EQ(text(v(quillex::json::object({{"k", 1}})), T::Loan), "{\"k\":1}");
  EXPECT_EQ(text(v("a.jpg"), T::Image), std::nullopt);
  EXPECT_EQ(text(items({"a.jpg"}), T::Gallery), std::nullopt);
  EXPECT_EQ(text(items({}), T::Tags), std::nullopt);
}

TEST(Conversion, NumberOfAContent) {
  EXPECT_EQ(number(v(12), T::Number), 12);
  // 2^60 is a power of two, so its double is exact and the comparison is not blurred by rounding.
  EXPECT_EQ(number(v(std::uint64_t{1} << 60), T::Number), 1152921504606846976.0);
  // A ticked box is not the number 1. Its text would be "Oui", which holds no number either.
  EXPECT_EQ(number(v(true), T::Checkbox), std::nullopt);
  EXPECT_EQ(number(v("4,5 \u20ac"), T::Text), 4.5);
  EXPECT_EQ(number(items({"12"}), T::Tags), 12);
  EXPECT_EQ(number(v("12"), T::Image), std::nullopt);
}

// The check is strict on form and on the calendar: February 29 passes in 2024 but not in 2023.
// Spaces are refused, so a caller with typed text has to trim first. A negative year needs four
// digits after its sign, and a plus sign is refused.
TEST(Conversion, IsDate) {
  EXPECT_TRUE(is_date("2024-03-05"));
  EXPECT_TRUE(is_date("2024-02-29"));
  EXPECT_TRUE(is_date("0000-01-01"));
  EXPECT_TRUE(is_date("-0044-03-15"));
  EXPECT_FALSE(is_date("2023-02-29"));
  EXPECT_FALSE(is_date("2024-13-01"));
  EXPECT_FALSE(is_date("2024-00-10"));
  EXPECT_FALSE(is_date("2024-3-5"));
  EXPECT_FALSE(is_date(" 2024-03-05"));
  EXPECT_FALSE(is_date("2024-03-05 "));
  EXPECT_FALSE(is_date("+2024-03-05"));
  EXPECT_FALSE(is_date("-044-03-15"));
  EXPECT_FALSE(is_date("2024-03-05T00:00:00.000Z"));
  EXPECT_FALSE(is_date(""));
}

// Formatting pads but does not validate, so month -1 is written as it stands. The sign counts
// towards the year's width of four: -44 becomes "-044", a form that is_date refuses.
TEST(Conversion, FormattedDay) {
  EXPECT_EQ(formatted_day(2024, 3, 5), "2024-03-05");
  EXPECT_EQ(formatted_day(12345, 10, 31), "12345-10-31");
  EXPECT_EQ(formatted_day(-44, 3, 15), "-044-03-15");
  EXPECT_EQ(formatted_day(7, -1, 2), "0007--1-02");
  // The smallest 64-bit integer has no positive counterpart, so code that negated the year to
  // print its digits would overflow here.
  EXPECT_EQ(formatted_day(INT64_MIN, 1, 1), "-9223372036854775808-01-01");
}

// Typed days are read day first, with a slash, point or dash between the parts, so 5.3.2024 is
// March 5. A trailing separator is tolerated, but a two-digit year, a missing month, a day absent
// from the calendar and a number too large for an integer give nothing. A date-time yields the day
// written before its T, with no shift to a local time zone; the same string in a text field yields
// nothing.
TEST(Conversion, DateOfAContent) {
  const struct {
    Value value;
    FieldType type;
    std::optional<std::string> day;
  } cases[] = {
      {"05/03/2024", T::Text, "2024-03-05"},
      {"5.3.2024", T::Text, "2024-03-05"},
      {"5-3-2024", T::Text, "2024-03-05"},
      {" 2024-03-05 ", T::Text, "2024-03-05"},
      {"5/3/2024/", T::Text, "2024-03-05"},
      {"5/3/24", T::Text, std::nullopt},
      {"12//2024", T::Text, std::nullopt},
      {"31/02/2024", T::Text, std::nullopt},
      {"2024/03/05", T::Text, std::nullopt},
      {"a/3/2024", T::Text, std::nullopt},
      {"99999999999999999999/3/2024", T::Text, std::nullopt},
      {"2024-03-05T22:10:00.000Z", T::DateTime, "2024-03-05"},
      {"-0044-03-15T12:00:00.000Z", T::DateTime, "-0044-03-15"},
      {"2024-03-05T22:10:00.000Z", T::Text, std::nullopt},
      {"2024-03", T::DateTime, std::nullopt},
      {20240305, T::Number, std::nullopt},
      {nullptr, T::Date, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date(v(c.value), c.type), c.day) << quillex::json::canonical(c.value);
  }
  // A list gives no day even when its single text is one, unlike number, which does read a single
  // tag.
  EXPECT_EQ(date(items({"2024-03-05"}), T::Tags), std::nullopt);
}

// A date field's text is taken by shape alone once trimmed, so "2024-13-99" is kept, whereas a
// text field goes through the calendar and drops it. Negative years are left out for both date
// types, although date accepts them.
TEST(Conversion, DayOfForTheStatistics) {
  EXPECT_EQ(day_of(v("2024-13-99"), T::Date), "2024-13-99");
  EXPECT_EQ(day_of(v("-0044-03-15"), T::Date), std::nullopt);
  EXPECT_EQ(day_of(v(" 2024-03-05"), T::Date), "2024-03-05");
  EXPECT_EQ(day_of(v("2024-13-99"), T::Text), std::nullopt);
  EXPECT_EQ(day_of(v("05/03/2024"), T::Text), "2024-03-05");
  EXPECT_EQ(day_of(v("2024-03-05T23:59:59.999Z"), T::DateTime), "2024-03-05");
  EXPECT_EQ(day_of(v("-0044-03-15T00:00:00.000Z"), T::DateTime), std::nullopt);
}

// The second argument is a set of separators, each splitting by itself. Empty pieces are dropped
// but the others keep their spaces, so callers that want clean texts must trim.
TEST(Conversion, SplitOn) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(split_on("a;b,,c;", U";,"), (Texts{"a", "b", "c"}));
  EXPECT_EQ(split_on(";;", U";"), Texts{});
  EXPECT_EQ(split_on("", U";"), Texts{});
  EXPECT_EQ(split_on("\u00e9t\u00e9", U";"), Texts{"\u00e9t\u00e9"});
  EXPECT_EQ(split_on(" a / b ", U"/"), (Texts{" a ", " b "}));
}

// Every pair of types the conversion defines, one row per behaviour.
TEST(Conversion, ConvertsBetweenTheFourteenTypes) {
  const Value kLoan = loan("Ann");
  // Some rows need working out. "rock; pop, rock ,;jazz" splits at both separators, is trimmed and
  // loses its repeated "rock"; repeats are found across composed and decomposed accents, but case
  // still counts. Stars are checked against 0 to 5 before rounding: 2.5 becomes 3, while 5.4 and
  // -0.2 are refused although they would round into range.
  const struct {
    FieldContent content;
    FieldType from;
    FieldType to;
    // An empty optional means the conversion gives nothing. That differs from v(nullptr), a
    // successful conversion to an unticked checkbox, as for "Non" or 0.
    std::optional<FieldContent> expected;
  } cases[] = {
      // Into text, long text and choice.
      {v("abc"), T::Text, T::LongText, v("abc")},
      {v(" abc "), T::Choice, T::Text, v("abc")},
      {v(12.5), T::Number, T::Text, v("12.5")},
      {v(3), T::Stars, T::Choice, v("3")},
      {items({"a", "b"}), T::Tags, T::Text, v("a, b")},
      {v(true), T::Checkbox, T::Text, v("Oui")},
      {v(false), T::Checkbox, T::Text, std::nullopt},
      {v(nullptr), T::Checkbox, T::LongText, std::nullopt},
      {v("2024-03-05"), T::Date, T::Text, v("2024-03-05")},
      {v("https://example.com"), T::Url, T::Text, v("https://example.com")},
      {v(kLoan), T::Loan, T::Text, v("Ann")},
      {v("a.jpg"), T::Image, T::Text, std::nullopt},
      {items({"a.jpg"}), T::Gallery, T::Choice, std::nullopt},
      // Into tags.
      {v("rock; pop, rock ,;jazz"), T::Text, T::Tags, items({"rock", "pop", "jazz"})},
      {v("\u00e9t\u00e9; e\u0301te\u0301, Et\u00e9"), T::LongText, T::Tags,
       items({"\u00e9t\u00e9", "Et\u00e9"})},
      {v(" ;, ; "), T::Text, T::Tags, std::nullopt},
      {v(7), T::Number, T::Tags, items({"7"})},
      {v("x"), T::Choice, T::Tags, items({"x"})},
      {items({"a.jpg"}), T::Gallery, T::Tags, std::nullopt},
      // Into number and price.
      {v("1\u00a0234,50 \u20ac"), T::Text, T::Price, v(1234.5)},
      {v(4), T::Stars, T::Number, v(4)},
      {v(9.99), T::Price, T::Number, v(9.99)},
      {items({"12"}), T::Tags, T::Number, v(12)},
      {v(true), T::Checkbox, T::Number, std::nullopt},
      {v("abc"), T::Text, T::Number, std::nullopt},
      {v("2024-03-05"), T::Date, T::Number, std::nullopt},
      {v(loan("12")), T::Loan, T::Number, v(12)},
      // Into date.
      {v("05/03/2024"), T::Text, T::Date, v("2024-03-05")},
      {v("2024-03-05T22:10:00.000Z"), T::DateTime, T::Date, v("2024-03-05")},
      {v("31/02/2024"), T::Text, T::Date, std::nullopt},
      {v(20240305), T::Number, T::Date, std::nullopt},
      {items({"2024-03-05"}), T::Tags, T::Date, std::nullopt},
      // Into date and time.
      {v("2024-03-05"), T::Date, T::DateTime, v("2024-03-05T00:00:00.000Z")},
      {v(" 2024-03-05 "), T::Text, T::DateTime, v("2024-03-05T00:00:00.000Z")},
      {v("2024-03-05T22:10:00.000Z"), T::Text, T::DateTime, v("2024-03-05T22:10:00.000Z")},
      {v("2024-03-05T22:10:00.000Z"), T::Date, T::DateTime, std::nullopt},
      {v("5/3/2024"), T::Text, T::DateTime, std::nullopt},
      {v(1709676600000), T::Number, T::DateTime, std::nullopt},
      // Into checkbox.
      {v("OUI"), T::Text, T::Checkbox, v(true)},
      {v("Yes"), T::Text, T::Checkbox, v(true)},
      {v("Vrai"), T::Choice, T::Checkbox, v(true)},
      {v("TRUE"), T::Text, T::Checkbox, v(true)},
      {v("x"), T::Text, T::Checkbox, v(true)},
      {v("\u2713"), T::Text, T::Checkbox, v(true)},
      {v("1"), T::Text, T::Checkbox, v(true)},
      {v("Non"), T::Text, T::Checkbox, v(nullptr)},
      {v("no"), T::Text, T::Checkbox, v(nullptr)},
      {v("FAUX"), T::Text, T::Checkbox, v(nullptr)},
      {v("false"), T::Text, T::Checkbox, v(nullptr)},
      {v("0"), T::Text, T::Checkbox, v(nullptr)},
      {v("maybe"), T::Text, T::Checkbox, std::nullopt},
      {v(""), T::Text, T::Checkbox, std::nullopt},
      {v(0), T::Number, T::Checkbox, v(nullptr)},
      {v(0.5), T::Price, T::Checkbox, v(true)},
      {v(3), T::Stars, T::Checkbox, v(true)},
      {items({"yes"}), T::Tags, T::Checkbox, v(true)},
      {v("a.jpg"), T::Image, T::Checkbox, std::nullopt},
      // Into stars.
      {v("4,6"), T::Text, T::Stars, v(5)},
      {v("2.5"), T::Text, T::Stars, v(3)},
      {v(0.4), T::Number, T::Stars, v(0)},
      {v("0"), T::Text, T::Stars, v(0)},
      {v(5), T::Price, T::Stars, v(5)},
      {v("5.4"), T::Text, T::Stars, std::nullopt},
      {v("-1"), T::Text, T::Stars, std::nullopt},
      {v(-0.2), T::Number, T::Stars, std::nullopt},
      {v(true), T::Checkbox, T::Stars, std::nullopt},
      // Into image and gallery: only from each other.
      {items({"a.jpg", "b.jpg"}), T::Gallery, T::Image, v("a.jpg")},
      {items({}), T::Gallery, T::Image, std::nullopt},
      {items({"a.jpg"}), T::Tags, T::Image, std::nullopt},
      {v("a.jpg"), T::Text, T::Image, std::nullopt},
      {v("a.jpg"), T::Image, T::Gallery, items({"a.jpg"})},
      {v(""), T::Image, T::Gallery, std::nullopt},
      {items({"a.jpg"}), T::Tags, T::Gallery, std::nullopt},
      {v("a.jpg"), T::Text, T::Gallery, std::nullopt},
      // Into loan: nothing.
      {v("Ann"), T::Text, T::Loan, std::nullopt},
      {items({"Ann"}), T::Tags, T::Loan, std::nullopt},
      // Into url.
      {v(" example.com "), T::Text, T::Url, v("https://example.com")},
      {v("caf\u00e9.fr/menu"), T::Choice, T::Url, v("https://caf\u00e9.fr/menu")},
      {v("HTTP://Example.com"), T::Text, T::Url, v("HTTP://Example.com")},
      {v("hello"), T::Text, T::Url, std::nullopt},
      {v("ftp://example.com"), T::Text, T::Url, std::nullopt},
      {v("https://example.com/\u202e"), T::Text, T::Url, std::nullopt},
      {v(12), T::Number, T::Url, std::nullopt},
      // The same type: the content unchanged.
      {v(kLoan), T::Loan, T::Loan, v(kLoan)},
      {items({"b", "a"}), T::Tags, T::Tags, items({"b", "a"})},
      {v("not a day"), T::Date, T::Date, v("not a day")},
      {v("hello"), T::Url, T::Url, v("hello")},
  };
  for (const auto& c : cases) {
    const std::optional<FieldContent> got = convert(c.content, c.from, c.to);
    // Presence is compared first, and the failure is not fatal, so the remaining rows still run.
    // The contents are compared only when both exist, since dereferencing an empty optional is
    // undefined.
    EXPECT_EQ(got.has_value(), c.expected.has_value())
        << described(c.content) << " " << c.from.name() << "→" << c.to.name() << ": " << described(got);
    if (got && c.expected) {
      EXPECT_TRUE(*got == *c.expected) << described(c.content) << " " << c.from.name() << "→" << c.to.name()
                                       << ": " << described(got) << " instead of " << described(c.expected);
    }
  }
}

// Content equality treats 1 and 1.0 as the same, so the table above cannot show how a converted
// number is stored or written. This looks at the written form and at the sign.
TEST(Conversion, ConvertedNumbersAreWrittenAsWholeWhenWhole) {
  const auto stars = convert(v("2.5"), T::Text, T::Stars);
  ASSERT_TRUE(stars);
  EXPECT_EQ(quillex::json::canonical(*stars->as_value()), "3");
  const auto zero = convert(v(-0.0), T::Number, T::Stars);
  ASSERT_TRUE(zero);
  // -0.0 equals 0.0 in any comparison, so only the sign bit shows that the rounded zero lost its
  // minus.
  EXPECT_FALSE(std::signbit(*zero->as_value()->as_double()));
}

// Text and long text are split like tags, while a choice stays whole even with a semicolon in it.
// A gallery gives its entries in order here, although text gives nothing for it; an image gives
// none.
TEST(Conversion, ContentTexts) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(content_texts(items({"b", "a"}), T::Gallery), (Texts{"b", "a"}));
  EXPECT_EQ(content_texts(v("rock; pop"), T::Text), (Texts{"rock", "pop"}));
  EXPECT_EQ(content_texts(v("rock; pop"), T::Choice), Texts{"rock; pop"});
  // No tag: the one text instead.
  EXPECT_EQ(content_texts(v(" ; "), T::LongText), Texts{";"});
  EXPECT_EQ(content_texts(v("  "), T::Text), Texts{});
  EXPECT_EQ(content_texts(v(3), T::Stars), Texts{"3"});
  EXPECT_EQ(content_texts(v(loan("Ann")), T::Loan), Texts{"Ann"});
  EXPECT_EQ(content_texts(v(nullptr), T::Checkbox), Texts{});
  EXPECT_EQ(content_texts(v("a.jpg"), T::Image), Texts{});
}

// Lists are equal only with the same texts in the same order and number. Composed and decomposed
// accents count as equal, inside nested objects too. A value and a one-text list differ whichever
// side they stand on.
TEST(Conversion, FieldContentEquality) {
  EXPECT_FALSE(items({"a", "b"}) == items({"b", "a"}));
  EXPECT_FALSE(items({"a"}) == items({"a", "a"}));
  EXPECT_TRUE(items({"\u00e9"}) == items({"e\u0301"}));
  EXPECT_TRUE(v("\u00e9") == v("e\u0301"));
  EXPECT_TRUE(v(1) == v(1.0));
  EXPECT_FALSE(v("a") == items({"a"}));
  EXPECT_FALSE(items({"a"}) == v("a"));
  EXPECT_FALSE(v(nullptr) == v(false));
  EXPECT_TRUE(v(quillex::json::object({{"borrower", "e\u0301"}})) ==
              v(quillex::json::object({{"borrower", "\u00e9"}})));
}

}  // namespace quillex::model::conversion
