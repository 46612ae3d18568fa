/*
 * Checks which JSON texts the reader accepts and what it makes of them. parse gives a document
 * that keeps the members in text order, decode gives a finished Value, and value_at reads one
 * value out of a longer text. The accepted cases are compared in canonical form, so a single
 * expected string covers key order, escapes and number formatting. Nesting is limited to 512
 * levels, which depth measures on the results.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace quillex::json {
namespace {

// nested_arrays(2, "1") gives "[[1]]"; the inner text adds to the depth only if it holds
// containers itself.
std::string nested_arrays(int n, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(n), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(n), ']');
}

}  // namespace

TEST(Parse, ReadsWhatTheGrammarAllows) {
  // Pairs of input and canonical text. In {"b":{...},"a":3,"b":4} the first "b" wins and "a" then
  // sorts ahead of it. 1e-400 underflows to 0 and is accepted, whereas 1e400 is refused in the
  // next test. 18446744073709551616 is 2^64, printed with the shortest digits that lead back to
  // the same double.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF{}", "{}"},
      {" \t\n\r1 \t\n\r", "1"},
      {"[ 1 , -0.5e+3 , 2E-1 , 0 , -0 ]", "[1,-500,0.2,0,0]"},
      {R"({"a":1,"a":2})", R"({"a":1})"},
      {R"({"b":{"x":1,"x":[2]},"a":3,"b":4})", R"({"a":3,"b":{"x":1}})"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u00e9\u00E9\u0000")", "\"\xC3\xA9\xC3\xA9\\u0000\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
      {"\"\xE2\x80\xA8\x7F caf\xC3\xA9\"", "\"\xE2\x80\xA8\x7F caf\xC3\xA9\""},
      {"[true,false,null,\"\",[],{}]", "[true,false,null,\"\",[],{}]"},
      {"1e-400", "0"},
      {"18446744073709551616", "18446744073709552000"},
  };
  for (const auto& [text, expected] : cases) {
    const auto value = decode(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(canonical(*value), expected) << text;
  }
}

TEST(Parse, RefusesEverythingElse) {
  // Texts with a NUL are built with an explicit length, or they would end at it and test something
  // else. "\xC2\xA0" and "1" are separate literals because the hex escape would otherwise take in
  // the digit. The UTF-8 group includes overlong forms (C0 AF), an encoded surrogate (ED A0 80)
  // and a code point above U+10FFFF (F4 90 80 80).
  const std::string cases[] = {
      "",
      " \t\r\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF\xEF\xBB\xBF{}",
      "1 2",
      "{}x",
      "\f1",
      "\v1",
      "\xC2\xA0"
      "1",
      std::string("1\0", 2),
      // strings
      R"("\ud83d")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      R"("\ud83d x")",
      R"("\ud83d\n")",
      "\"a\tb\"",
      "\"a\nb\"",
      std::string("\"a\0b\"", 5),
      R"("\x41")",
      R"("\U00e9")",
      R"("\u00g9")",
      R"("\u00e")",
      R"("abc)",
      R"("abc\)",
      "'a'",
      // UTF-8
      "\"\xC3\x28\"",
      "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF8\x88\x80\x80\x80\"",
      "\"\xE2\x82\"",
      "\"\x80\"",
      // numbers
      "01",
      "-01",
      "1.",
      ".5",
      "+1",
      "1e",
      "1e+",
      "-",
      "1.e5",
      "0x10",
      "NaN",
      "Infinity",
      "-Infinity",
      "1e400",
      "-1e400",
      // literals
      "tru",
      "nul",
      "True",
      "nulls",
      // structure
      "[",
      "[1",
      "[1,]",
      "[,1]",
      "[1 2]",
      "]",
      "{",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":})",
      R"({1:2})",
      R"({a:1})",
      R"({"a":1 "b":2})",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse(text).has_value()) << text;
}

TEST(Parse, NestsUpTo512ArraysAndObjects) {
  EXPECT_TRUE(parse(nested_arrays(512)).has_value());
  EXPECT_TRUE(parse(nested_arrays(512, "1")).has_value());
  EXPECT_FALSE(parse(nested_arrays(513)).has_value());

  std::string objects;
  // Each round opens an object and an array, so 256 rounds reach exactly 512 levels. The extra
  // brackets in the last check make it 513.
  for (int i = 0; i < 256; ++i) objects += "{\"k\":[";
  objects += "null";
  for (int i = 0; i < 256; ++i) objects += "]}";
  const auto value = decode(objects);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(depth(*value), 512u);
  EXPECT_FALSE(parse("[" + objects + "]").has_value());
}

TEST(Parse, KeepsTheFirstOfManyDuplicateKeys) {
  // Large enough to take the sorted path of the duplicate check.
  std::string text = "{";
  // Keys run from k0 to k39 and then repeat: k0 comes with 0, 40 and 80, and 0 must stay. The 101
  // members written shrink to 40 + 1 = 41, still in the order of their first appearance.
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i % 40) + "\":" + std::to_string(i) + ",";
  text += "\"last\":true}";
  const auto document = parse(text);
  ASSERT_TRUE(document.has_value());
  const auto& members = *document->as_object();
  ASSERT_EQ(members.size(), 41u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(members[static_cast<std::size_t>(i)].first, "k" + std::to_string(i));
    EXPECT_EQ(members[static_cast<std::size_t>(i)].second.as_number(), i);
  }
  EXPECT_EQ(members.back().first, "last");
}

TEST(ValueAt, ReadsOneValueAndMovesPastIt) {
  const std::string text = R"(x[1, "a"] {"b":2})";
  std::size_t position = 1;
  const auto first = value_at(text, position, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->value(), array({1, "a"}));
  // The array spans positions 1 to 8, so reading stops at 9, on the space. That space makes the
  // next call fail, and the test sets the position to 10 itself.
  EXPECT_EQ(position, 9u);
  // Leading white space belongs to the caller.
  EXPECT_FALSE(value_at(text, position, 0).has_value());
  position = 10;
  EXPECT_EQ(value_at(text, position, 0)->value(), object({{"b", 2}}));
  EXPECT_EQ(position, text.size());
  // The depth given is the container's: one more array fits under 511, none under 512.
  position = 0;
  EXPECT_TRUE(value_at("[1]", position, 511).has_value());
  position = 0;
  EXPECT_FALSE(value_at("[1]", position, 512).has_value());
  position = 0;
  // A number opens no level, so it is still allowed where an array is not.
  EXPECT_TRUE(value_at("1", position, 512).has_value());
}

TEST(Read, LooksUpAndTakesMembersByTheirBytes) {
  auto document = parse(R"({"z":1,"a":{"n":[true]},"é":"x"})");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->as_object()->front().first, "z");  // the order of the text
  EXPECT_EQ(document->get("z")->as_number(), 1.0);
  EXPECT_EQ(*document->get("\xC3\xA9")->as_string(), "x");
  // Lookup here goes by bytes: the key is stored as the single character é, and its decomposed
  // spelling is not found. field, in contrast, matches canonically equivalent keys.
  EXPECT_EQ(document->get("e\xCC\x81"), nullptr);
  EXPECT_EQ(document->get("missing"), nullptr);
  EXPECT_EQ(parse("[1]")->get("0"), nullptr);

  EXPECT_EQ(document->value(), object({{"a", object({{"n", array({true})}})}, {"z", 1}, {"\xC3\xA9", "x"}}));
  // take moves the member out of the document, so this comes after the last check on it. A missing
  // key and a value that is not an object both give an empty result.
  const auto inner = std::move(*document).take("a");
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->get("n")->value(), array({true}));
  EXPECT_FALSE(std::move(*parse("{}")).take("a").has_value());
  EXPECT_FALSE(std::move(*parse("\"a\"")).take("a").has_value());
}

TEST(Read, TurnsNumbersIntoDoubles) {
  const auto value = decode("[3, -7]");
  ASSERT_TRUE(value.has_value());
  for (const auto& item : *value->as_array()) {
    EXPECT_EQ(item.as_number()->kind(), quillex::json::Number::Kind::Double);
  }
}

TEST(Depth, CountsNestedArraysAndObjects) {
  EXPECT_EQ(depth(1), 0u);
  EXPECT_EQ(depth("text"), 0u);
  EXPECT_EQ(depth(array()), 1u);
  EXPECT_EQ(depth(object({{"a", 1}})), 1u);
  EXPECT_EQ(depth(object({{"a", array({1, 2})}})), 2u);
  // The longest path is outer array, object, the array under "x", and the empty array inside it:
  // 4.
  EXPECT_EQ(depth(array({1, array(), object({{"x", array({array()})}})})), 4u);
  // Deeper than any recursion would survive.
  quillex::json::Value deep = array();
  for (int i = 0; i < 100000; ++i) {
    quillex::json::Array wrapper;
    wrapper.push_back(std::move(deep));
    deep = std::move(wrapper);
  }
  EXPECT_EQ(depth(deep), 100001u);
  // Takes the value apart one level at a time, so that its destruction never meets the full
  // nesting. The inner value is moved out first because the assignment replaces the array that
  // held it.
  while (auto* items = deep.as_array()) {
    if (items->empty()) break;
    quillex::json::Value inner = std::move(items->front());
    deep = std::move(inner);
  }
}

}  // namespace quillex::json
