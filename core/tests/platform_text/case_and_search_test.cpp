// Case, classes, trimming, searching, replacing and splitting.

#include "platform_text/case_and_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_text/text_support.hpp"

namespace quillex::platform_text {
namespace {

using quillex::platform_text::text_testing::e_acute;
using quillex::platform_text::text_testing::e_decomposed;
using quillex::platform_text::text_testing::scalars_of;
using quillex::platform_text::text_testing::to_strings;
using quillex::platform_text::text_testing::utf;

using Parts = std::vector<std::string>;

}  // namespace

TEST(CaseMapping, UsesTheFullMappingsWithoutContext) {
  struct Case {
    std::string text, lower, upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Hello, World 42!", "hello, world 42!", "HELLO, WORLD 42!"},
      {utf({0x3A3, 0x391, 0x3A3}), utf({0x3C3, 0x3B1, 0x3C3}), utf({0x3A3, 0x391, 0x3A3})},  // no final sigma
      {utf({0xDF}), utf({0xDF}), "SS"},
      {utf({0x130}), utf({0x69, 0x307}), utf({0x130})},
      {utf({0xFB03}), utf({0xFB03}), "FFI"},
      {utf({0x149}), utf({0x149}), utf({0x2BC, 0x4E})},
      {utf({0x1F80}), utf({0x1F80}), utf({0x1F08, 0x399})},
      {"L'" + utf({0xC9}) + "t" + utf({0xE9}), "l'" + e_acute + "t" + e_acute,
       "L'" + utf({0xC9}) + "T" + utf({0xC9})},
      {e_decomposed, e_decomposed, utf({0x45, 0x301})},
      {utf({0x4E00, 0x41}), utf({0x4E00, 0x61}), utf({0x4E00, 0x41})},
      {utf({0x1C89, 0x1C8A}), utf({0x1C8A, 0x1C8A}), utf({0x1C89, 0x1C89})},  // Cyrillic TJE, 16.0
      {utf({0x1E9E}), utf({0xDF}), utf({0x1E9E})},
      {utf({0x212A}), "k", utf({0x212A})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scalars_of(lowercased(c.text)), scalars_of(c.lower)) << scalars_of(c.text);
    EXPECT_EQ(scalars_of(uppercased(c.text)), scalars_of(c.upper)) << scalars_of(c.text);
  }
  // Long ASCII runs between other scalars.
  const std::string long_text = std::string(100, 'A') + utf({0xC0}) + std::string(70, 'b') + "Z";
  EXPECT_EQ(lowercased(long_text), std::string(100, 'a') + utf({0xE0}) + std::string(70, 'b') + "z");
  EXPECT_EQ(uppercased(long_text), std::string(100, 'A') + utf({0xC0}) + std::string(70, 'B') + "Z");
}

TEST(CapitalizedFirst, UppercasesTheFirstPartOnly) {
  EXPECT_EQ(capitalized_first(""), "");
  EXPECT_EQ(capitalized_first(utf({0x65, 0x301}) + "x"), utf({0x45, 0x301}) + "x");
  EXPECT_EQ(capitalized_first("hello world"), "Hello world");
  EXPECT_EQ(capitalized_first(utf({0xDF}) + "a"), "SSa");
  EXPECT_EQ(capitalized_first("\r\nx"), "\r\nx");
  // A mark with class 240 that has an upper-case mapping is taken with the first scalar.
  EXPECT_EQ(capitalized_first(utf({0x3B1, 0x345, 0x3B2})), utf({0x391, 0x399, 0x3B2}));
  EXPECT_EQ(capitalized_first("\n" + utf({0x345})), "\n" + utf({0x399}));
  // Class 0 marks (U+0903, Mc) are not taken.
  EXPECT_EQ(capitalized_first(utf({0x61, 0x903, 0x62})), utf({0x41, 0x903, 0x62}));
  EXPECT_EQ(capitalized_first(utf({0x1F44D, 0x1F3FD}) + "a"), utf({0x1F44D, 0x1F3FD}) + "a");
}

TEST(CharacterClasses, LookAtTheFirstScalar) {
  EXPECT_TRUE(is_letter_character("a"));
  EXPECT_TRUE(is_letter_character("Z"));
  EXPECT_FALSE(is_letter_character("7"));
  EXPECT_FALSE(is_letter_character(""));
  EXPECT_FALSE(is_letter_character("_"));
  EXPECT_FALSE(is_letter_character(utf({0xA9})));
  EXPECT_TRUE(is_letter_character(utf({0xAA})));
  EXPECT_TRUE(is_letter_character(e_decomposed));
  EXPECT_TRUE(is_letter_character(utf({0x4E00})));
  EXPECT_TRUE(is_letter_character(utf({0x10D50})));  // Garay, 16.0
  EXPECT_FALSE(is_letter_character(utf({0x301})));

  EXPECT_TRUE(is_whitespace_character(" "));
  EXPECT_TRUE(is_whitespace_character("\n"));
  EXPECT_TRUE(is_whitespace_character(utf({0x3000})));
  EXPECT_TRUE(is_whitespace_character(utf({0x85})));
  EXPECT_FALSE(is_whitespace_character(utf({0x200B})));
  EXPECT_FALSE(is_whitespace_character(""));
  EXPECT_FALSE(is_whitespace_character("x "));

  EXPECT_TRUE(is_decimal_digit('0'));
  EXPECT_TRUE(is_decimal_digit(0x660));
  EXPECT_TRUE(is_decimal_digit(0x1D7CE));
  EXPECT_TRUE(is_decimal_digit(0x1E5F1));  // Ol Onal, 16.0
  EXPECT_FALSE(is_decimal_digit('a'));
  EXPECT_FALSE(is_decimal_digit(0xB2));
}

TEST(TrimWhitespace, DropsTheTrimmingSetAtBothEnds) {
  EXPECT_EQ(trim_whitespace("  a b \t\n"), "a b");
  EXPECT_EQ(trim_whitespace(utf({0x200B}) + "x" + utf({0x200B})), "x");
  EXPECT_EQ(trim_whitespace(utf({0x3000, 0xA0, 0x20, 0x2029})), "");
  EXPECT_EQ(trim_whitespace(""), "");
  EXPECT_EQ(trim_whitespace("x"), "x");
  // Scalar by scalar: a mark after a removed space stays.
  EXPECT_EQ(trim_whitespace(" " + utf({0x301}) + "a "), utf({0x301}) + "a");
  EXPECT_EQ(trim_whitespace("a" + utf({0x1680})), "a");
  const std::string text = " view ";
  EXPECT_EQ(trim_whitespace(text).data(), text.data() + 1);
}

TEST(MatchOffsets, FindsAlignedMatchesOnly) {
  EXPECT_EQ(match_offsets("abcabc", "bc"), (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(match_offsets("aaaa", "aa"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(match_offsets("abc", ""), (std::vector<std::size_t>{}));
  EXPECT_EQ(match_offsets(e_decomposed, "e"), (std::vector<std::size_t>{}));
  EXPECT_EQ(match_offsets(e_decomposed + "e", "e"), (std::vector<std::size_t>{3}));
  // A match may not start on an attaching scalar either.
  EXPECT_EQ(match_offsets("a" + utf({0x301, 0x301}), utf({0x301})), (std::vector<std::size_t>{}));
  // CR LF and regional indicators are not considered.
  EXPECT_EQ(match_offsets("a\r\nb", "\r"), (std::vector<std::size_t>{1}));
}

TEST(NsContains, SearchesNormalisedWholeCharacters) {
  EXPECT_FALSE(ns_contains("anything", ""));
  EXPECT_FALSE(ns_contains("", ""));
  EXPECT_TRUE(ns_contains(e_decomposed, e_acute));
  EXPECT_TRUE(ns_contains("caf" + e_acute, "f" + e_decomposed));
  EXPECT_FALSE(ns_contains("a\r\nb", "\r"));
  EXPECT_TRUE(ns_contains("a\r\nb", "\r\n"));
  EXPECT_TRUE(ns_contains("hello world", "o w"));
  EXPECT_FALSE(ns_contains("hello", "world"));
  EXPECT_FALSE(ns_contains(e_acute, "e"));
  // A later occurrence counts when the first does not.
  EXPECT_TRUE(ns_contains(utf({0x78, 0x301}) + " x", "x"));
  EXPECT_FALSE(ns_contains(utf({0x78, 0x301}) + " x" + utf({0x323}), "x"));
  // Flags are one character: a single indicator inside a pair is not found.
  const std::string flags = utf({0x1F1EB, 0x1F1F7});
  EXPECT_FALSE(ns_contains(flags, utf({0x1F1F7})));
  EXPECT_TRUE(ns_contains("x" + flags, flags));
}

TEST(NsReplacing, ReplacesAlignedMatches) {
  EXPECT_EQ(ns_replacing(e_decomposed, "e", "x"), e_decomposed);
  EXPECT_EQ(ns_replacing(e_decomposed, e_acute, "x"), e_decomposed);
  EXPECT_EQ(ns_replacing("a-b-c", "-", "+"), "a+b+c");
  EXPECT_EQ(ns_replacing("a-b-c", "", "+"), "a-b-c");
  EXPECT_EQ(ns_replacing("aaa", "a", ""), "");
  EXPECT_EQ(ns_replacing("abc", "x", "y"), "abc");
  EXPECT_EQ(ns_replacing("e" + e_decomposed + "e", "e", "E"), "E" + e_decomposed + "E");
}

TEST(NsReplacingAscii, MatchesTheSingletonEquivalents) {
  EXPECT_EQ(ns_replacing_ascii(utf({0x212A}), "K", "x"), "x");
  EXPECT_EQ(ns_replacing_ascii("a" + utf({0x37E}) + "b;c", ";", ","), "a,b,c");
  EXPECT_EQ(ns_replacing_ascii(utf({0x1FEF}) + "`", "`", "'"), "''");
  EXPECT_EQ(ns_replacing_ascii("OK", utf({0x212A}), "k"), "Ok");
  EXPECT_EQ(ns_replacing_ascii("abc", "", "x"), "abc");
  EXPECT_EQ(ns_replacing_ascii(e_decomposed, "e", "x"), e_decomposed);  // not aligned
  EXPECT_EQ(ns_replacing_ascii("aXbXc", "X", "--"), "a--b--c");
  EXPECT_EQ(ns_replacing_ascii("ab", "abc", "x"), "ab");
  EXPECT_EQ(ns_replacing_ascii("K" + utf({0x212A}) + "K", "KK", "x"), "xK");
}

TEST(NsComponents, CutsAtAlignedSeparators) {
  EXPECT_EQ(to_strings(ns_components("a,,b", ",")), (Parts{"a", "", "b"}));
  EXPECT_EQ(to_strings(ns_components("", ",")), (Parts{""}));
  EXPECT_EQ(to_strings(ns_components("abc", "")), (Parts{"abc"}));
  EXPECT_EQ(to_strings(ns_components(",", ",")), (Parts{"", ""}));
  EXPECT_EQ(to_strings(ns_components("a, b, c", ", ")), (Parts{"a", "b", "c"}));
  EXPECT_EQ(to_strings(ns_components(e_decomposed + "|e", "e")), (Parts{e_decomposed + "|", ""}));
  EXPECT_EQ(to_strings(ns_components("abc", "x")), (Parts{"abc"}));
}

TEST(Split, CutsAtSeparatorCharacters) {
  EXPECT_EQ(to_strings(split("a,,b", ',', kNoMaximum, true)), (Parts{"a", "b"}));
  EXPECT_EQ(to_strings(split("a,,b", ',', kNoMaximum, false)), (Parts{"a", "", "b"}));
  EXPECT_EQ(to_strings(split("a,,b", ',', 1, true)), (Parts{"a", ",b"}));
  EXPECT_EQ(to_strings(split("a,,b", ',', 1, false)), (Parts{"a", ",b"}));
  EXPECT_EQ(to_strings(split("a,,b", ',', 2, false)), (Parts{"a", "", "b"}));
  EXPECT_EQ(to_strings(split(",a,b", ',', 1, true)), (Parts{"a", "b"}));
  EXPECT_EQ(to_strings(split(e_decomposed, 0xE9, kNoMaximum, false)), (Parts{"", ""}));
  EXPECT_EQ(to_strings(split(e_decomposed, 0xE9, kNoMaximum, true)), (Parts{}));
  EXPECT_EQ(to_strings(split("", ',', kNoMaximum, false)), (Parts{""}));
  EXPECT_EQ(to_strings(split("", ',', kNoMaximum, true)), (Parts{}));
  EXPECT_EQ(to_strings(split("a,b", ',', 0, true)), (Parts{"a,b"}));
  EXPECT_EQ(to_strings(split("a,", ',', 1, true)), (Parts{"a"}));
  EXPECT_EQ(to_strings(split("a,", ',', 1, false)), (Parts{"a", ""}));
  // A separator never matches part of a character.
  EXPECT_EQ(to_strings(split("a," + utf({0x301}) + "b", ',', kNoMaximum, false)),
            (Parts{"a," + utf({0x301}) + "b"}));
  EXPECT_EQ(to_strings(split("a\r\nb", '\n', kNoMaximum, false)), (Parts{"a\r\nb"}));
  EXPECT_EQ(to_strings(split("a\r\nb\nc", '\n', kNoMaximum, false)), (Parts{"a\r\nb", "c"}));
  // Separators whose NFC differs from themselves.
  EXPECT_EQ(to_strings(split("aKb", 0x212A, kNoMaximum, false)), (Parts{"a", "b"}));
  EXPECT_EQ(to_strings(split("x" + e_acute + "y" + e_decomposed + "z", 0xE9, kNoMaximum, false)),
            (Parts{"x", "y", "z"}));
  EXPECT_EQ(to_strings(split_omitting(" a  b ", ' ')), (Parts{"a", "b"}));
}

}  // namespace quillex::platform_text
