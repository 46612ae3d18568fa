// The generated Unicode 16.0 tables: version markers, the rules that derive from them, and samples.

#include "platform_text/unicode.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillex::platform_text::unicode {
namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Copies the table's view into a vector so that results can be compared with a braced list and
// printed on failure.
std::vector<char32_t> scalars(Scalars s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s[i]);
  return out;
}

}  // namespace

TEST(UnicodeTables, AreOfVersion16) { EXPECT_EQ(kVersion, "16.0"); }

TEST(UnicodeTables, DecimalDigitsAreThe71RunsOfUnicode16) {
  const auto runs = decimal_digit_runs();
  ASSERT_EQ(runs.size(), 71u);
  std::size_t digits = 0;
  for (const auto& run : runs) {
    // last is inclusive, hence the + 1; without it each run would count one digit short.
    digits += run.last - run.first + 1;
    // Every run is a whole set of ten digits, but Myanmar Extended-C (16.0, twenty) and the mathematical
    // digits (fifty).
    if (run.first == 0x116D0) {
      EXPECT_EQ(run.last, 0x116E3u);
    } else if (run.first == 0x1D7CE) {
      EXPECT_EQ(run.last, 0x1D7FFu);
    } else {
      EXPECT_EQ(run.last - run.first, 9u) << std::hex << static_cast<unsigned>(run.first);
    }
  }
  // 69 runs of ten, one of twenty and one of fifty: 690 + 20 + 50 = 760.
  EXPECT_EQ(digits, 760u);
  // Against the category table, over every code point.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // ASSERT stops at the first mismatch; EXPECT could print a message for each of more than a
    // million code points.
    ASSERT_EQ(is_decimal_digit(c), general_category(c) == GeneralCategory::Nd)
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTables, KnowTheDigitsNewIn16) {
  // Garay, Sunuwar, Gurung Khema, Kirat Rai, Ol Onal, Myanmar Extended-C, outlined digits.
  for (const char32_t c : {0x10D40u, 0x10D49u, 0x11BF0u, 0x16130u, 0x16D70u, 0x1E5F1u, 0x1E5FAu, 0x116D0u,
                           0x116E3u, 0x1CCF0u, 0x1CCF9u}) {
    EXPECT_TRUE(is_decimal_digit(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Neighbours and lookalikes: 0x2F and 0x3A flank the ASCII digits, 0x10D4A follows the Garay
  // ones and 0x1E5F0 comes just before the Ol Onal ones. Superscript two (0xB2) and circled one
  // (0x2460) are numbers but not decimal digits.
  for (const char32_t c : {0x2Fu, 0x3Au, 0xB2u, 0x2460u, 0x10D4Au, 0x1E5F0u, 0x110000u}) {
    EXPECT_FALSE(is_decimal_digit(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTables, AttachingScalarsAreMarksJoinersSelectorsModifiersAndTags) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const auto g = general_category(c);
    // The category alone is not enough: the joiners and the tags are format characters, and the
    // skin tone modifiers are symbols, so they are listed by value. The table must match this rule
    // in both directions, so an extra attaching scalar fails as well.
    const bool expected = g == GeneralCategory::Mn || g == GeneralCategory::Mc || g == GeneralCategory::Me ||
                          combining_class(c) != 0 || c == 0x200C || c == 0x200D ||
                          (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
                          (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
    ASSERT_EQ(is_attaching(c), expected) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTables, WhiteSpaceIsTheListedScalars) {
  // The list is written out by hand, apart from the table, so the two can disagree. The zero width
  // space 0x200B is not in it, although its neighbours up to 0x200A are.
  const auto listed = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_white_space(c), listed(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(UnicodeTables, GiveCombiningClassesAndQuickChecks) {
  EXPECT_EQ(combining_class(0x41), 0);
  EXPECT_EQ(combining_class(0x301), 230);
  EXPECT_EQ(combining_class(0x323), 220);
  EXPECT_EQ(combining_class(0x345), 240);
  EXPECT_EQ(combining_class(0x1E4EC), 232);  // Nag Mundari, 15.0
  EXPECT_EQ(combining_class(0x10D69), 230);  // Garay, 16.0
  EXPECT_EQ(nfc_quick_check(0x41), QuickCheck::yes);
  EXPECT_EQ(nfc_quick_check(0xE9), QuickCheck::yes);
  // "maybe" means the answer depends on what stands before: 0x301 after 0x65 composes to 0xE9, but
  // after a letter with no such composite it stays as it is.
  EXPECT_EQ(nfc_quick_check(0x301), QuickCheck::maybe);
  // "no" means the scalar cannot occur in NFC text, because normalization replaces it: 0x340
  // becomes 0x300.
  EXPECT_EQ(nfc_quick_check(0x340), QuickCheck::no);
  EXPECT_EQ(nfc_quick_check(0x212B), QuickCheck::no);      // Angstrom sign, a singleton
  EXPECT_EQ(nfc_quick_check(0x1161), QuickCheck::maybe);   // Hangul V
  EXPECT_EQ(nfc_quick_check(0x113C5), QuickCheck::maybe);  // Tulu-Tigalari, 16.0: composite and second
  EXPECT_EQ(nfc_quick_check(0x110000), QuickCheck::yes);
  EXPECT_EQ(general_category(0x41), GeneralCategory::Lu);
  // The last code point is a noncharacter and counts as unassigned, while 0x10FFFD two places
  // before it is private use.
  EXPECT_EQ(general_category(0x10FFFF), GeneralCategory::Cn);
  EXPECT_EQ(general_category(0x10FFFD), GeneralCategory::Co);
  EXPECT_EQ(general_category(0xE0001), GeneralCategory::Cf);
  EXPECT_EQ(general_category(0x9FFF), GeneralCategory::Lo);
  EXPECT_TRUE(is_alphabetic(0xAA));
  EXPECT_TRUE(is_alphabetic(0x10D50));  // Garay, 16.0
  EXPECT_FALSE(is_alphabetic(0x30));
}

TEST(UnicodeTables, GiveFullCanonicalDecompositions) {
  EXPECT_EQ(scalars(canonical_decomposition(0xE9)), (std::vector<char32_t>{0x65, 0x301}));
  // Decompositions are already expanded to the end: 0x1E69 is 0x1E63 with 0x307, and 0x1E63 is
  // itself 0x73 with 0x323. A caller needs no second lookup.
  EXPECT_EQ(scalars(canonical_decomposition(0x1E69)), (std::vector<char32_t>{0x73, 0x323, 0x307}));
  EXPECT_EQ(scalars(canonical_decomposition(0x1F82)), (std::vector<char32_t>{0x3B1, 0x313, 0x300, 0x345}));
  EXPECT_EQ(scalars(canonical_decomposition(0x212B)), (std::vector<char32_t>{0x41, 0x30A}));
  EXPECT_EQ(scalars(canonical_decomposition(0x2126)), (std::vector<char32_t>{0x3A9}));
  EXPECT_EQ(scalars(canonical_decomposition(0x113C5)), (std::vector<char32_t>{0x113C2, 0x113C2}));
  EXPECT_EQ(scalars(canonical_decomposition(0x16D6A)), (std::vector<char32_t>{0x16D63, 0x16D67, 0x16D67}));
  // Empty means there is no entry in this table, not that the scalar vanishes. For Hangul
  // syllables it does not even mean that they are indivisible.
  EXPECT_TRUE(canonical_decomposition(0x41).empty());
  EXPECT_TRUE(canonical_decomposition(0xFB01).empty());  // compatibility only
  EXPECT_TRUE(canonical_decomposition(0xAC00).empty());  // Hangul: by arithmetic
  EXPECT_TRUE(canonical_decomposition(0x10FFFF).empty());
}

TEST(UnicodeTables, ComposeWithoutTheExclusions) {
  EXPECT_EQ(compose(0x65, 0x301), 0xE9u);
  EXPECT_EQ(compose(0x41, 0x30A), 0xC5u);
  EXPECT_EQ(compose(0x113C2, 0x113C2), 0x113C5u);
  // Composition is not simply the inverse of decomposition: 0x958 decomposes to this pair, yet the
  // pair must not compose back. 0 stands for "no composite".
  EXPECT_EQ(compose(0x915, 0x93C), 0u);  // U+0958 is excluded
  EXPECT_EQ(compose(0x3A9, 0x0), 0u);
  EXPECT_EQ(compose(0x65, 0x65), 0u);
}

TEST(UnicodeTables, GiveFullCaseMappings) {
  EXPECT_EQ(scalars(lowercase_mapping(0x41)), (std::vector<char32_t>{0x61}));
  // One scalar may map to several, so uppercasing can lengthen a text: 0xDF gives two scalars and
  // 0xFB03 three.
  EXPECT_EQ(scalars(uppercase_mapping(0xDF)), (std::vector<char32_t>{0x53, 0x53}));
  EXPECT_EQ(scalars(uppercase_mapping(0xFB03)), (std::vector<char32_t>{0x46, 0x46, 0x49}));
  EXPECT_EQ(scalars(uppercase_mapping(0x1F80)), (std::vector<char32_t>{0x1F08, 0x399}));
  EXPECT_EQ(scalars(uppercase_mapping(0x345)), (std::vector<char32_t>{0x399}));
  EXPECT_EQ(scalars(lowercase_mapping(0x130)), (std::vector<char32_t>{0x69, 0x307}));
  EXPECT_EQ(scalars(lowercase_mapping(0x3A3)), (std::vector<char32_t>{0x3C3}));  // never final sigma
  EXPECT_EQ(scalars(lowercase_mapping(0x1E9E)), (std::vector<char32_t>{0xDF}));
  // New in 16.0: Cyrillic TJE, Latin letters, Garay.
  EXPECT_EQ(scalars(lowercase_mapping(0x1C89)), (std::vector<char32_t>{0x1C8A}));
  EXPECT_EQ(scalars(uppercase_mapping(0x1C8A)), (std::vector<char32_t>{0x1C89}));
  EXPECT_EQ(scalars(lowercase_mapping(0xA7DC)), (std::vector<char32_t>{0x19B}));
  EXPECT_EQ(scalars(lowercase_mapping(0x10D50)), (std::vector<char32_t>{0x10D70}));
  // As with decompositions, an empty mapping means the scalar is unchanged: 0x61 is already
  // lowercase, and 0x4E00 has no case.
  EXPECT_TRUE(lowercase_mapping(0x61).empty());
  EXPECT_TRUE(uppercase_mapping(0x41).empty());
  EXPECT_TRUE(uppercase_mapping(0x4E00).empty());
  EXPECT_TRUE(lowercase_mapping(0x10FFFF + 1).empty());
}

TEST(UnicodeTables, AnswerForEveryValue) {
  // Values past the last scalar (the raw bytes of the decoder among them) have no property.
  for (const char32_t c : {0x110000u, 0x1100FFu, 0xFFFFFFu}) {
    // Such a value must get the neutral answer (class 0, false, empty) and not an index past the
    // end of a table.
    EXPECT_EQ(combining_class(c), 0);
    EXPECT_FALSE(is_attaching(c));
    EXPECT_FALSE(is_alphabetic(c));
    EXPECT_TRUE(canonical_decomposition(c).empty());
  }
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are code points but not scalars, so the limits below are not asked of them.
    if (is_surrogate(c)) continue;
    // The limits are tight for two of the three: 0x1F82 decomposes to four scalars and 0xFB03 has
    // three in uppercase. A table that went beyond them would fail here.
    ASSERT_LE(canonical_decomposition(c).size(), 4u);
    ASSERT_LE(lowercase_mapping(c).size(), 3u);
    ASSERT_LE(uppercase_mapping(c).size(), 3u);
  }
}

}  // namespace quillex::platform_text::unicode
