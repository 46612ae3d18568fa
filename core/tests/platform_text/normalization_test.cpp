// NFC against NormalizationTest.txt of Unicode 16.0 (a committed subset; the whole file when the
// environment variable QUILLEX_NORMALIZATION_TEST names it), the quick check and canonical forms.

#include "platform_text/normalization.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform_text/text_support.hpp"

namespace quillex::platform_text {
namespace {

using quillex::platform_text::text_testing::scalars_of;
using quillex::platform_text::text_testing::utf;
using unicode::QuickCheck;

struct Row {
  int line;
  std::string part;
  std::string c1, c2, c3;
};

std::string text_of_column(const std::string& column) {
  std::string out;
  std::istringstream in(column);
  std::string hex;
  while (in >> hex) utf8::append_scalar(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

// Reads rows "c1;c2;c3[;c4;c5;][ # comment]" and part lines "@PartN", as NormalizationTest.txt has them.
std::vector<Row> read_rows(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Row> rows;
  std::string line;
  std::string part;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.empty()) continue;
    if (line[0] == '@') {
      part = line.substr(0, line.find_first_of(" \t"));
      continue;
    }
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ';')) columns.push_back(field);
    if (columns.size() < 3) continue;
    rows.push_back(
        {number, part, text_of_column(columns[0]), text_of_column(columns[1]), text_of_column(columns[2])});
  }
  return rows;
}

std::string rows_path() {
  if (const char* full = std::getenv("QUILLEX_NORMALIZATION_TEST")) return full;
  return std::string(QUILLEX_TEST_FIXTURES) + "/normalization_test_16.txt";
}

}  // namespace

TEST(Nfc, MatchesNormalizationTest16) {
  const auto rows = read_rows(rows_path());
  ASSERT_GE(rows.size(), 300u);
  std::set<std::string> parts;
  for (const auto& row : rows) {
    parts.insert(row.part);
    const std::string expected = row.c2;
    for (const std::string* column : {&row.c1, &row.c2, &row.c3}) {
      ASSERT_EQ(scalars_of(nfc(*column)), scalars_of(expected))
          << "line " << row.line << ", source " << scalars_of(*column);
    }
    // The quick check never says yes of a text that is not in NFC; canonical_form agrees with nfc.
    for (const std::string* column : {&row.c1, &row.c3}) {
      if (*column != expected) {
        ASSERT_NE(nfc_quick_check(*column), QuickCheck::yes) << "line " << row.line;
      }
      ASSERT_EQ(canonical_form(*column).view(), expected) << "line " << row.line;
      ASSERT_EQ(is_nfc(*column), *column == expected) << "line " << row.line;
    }
    ASSERT_NE(nfc_quick_check(expected), QuickCheck::no) << "line " << row.line;
    ASSERT_TRUE(canonical_form(expected).is_borrowed()) << "line " << row.line;
  }
  EXPECT_EQ(parts, (std::set<std::string>{"@Part0", "@Part1", "@Part2", "@Part3", "@Part4", "@Part5"}));
}

TEST(Nfc, HandlesTheSpecificCases) {
  EXPECT_EQ(nfc(""), "");
  EXPECT_EQ(nfc("plain ASCII text"), "plain ASCII text");
  EXPECT_EQ(nfc(utf({0x65, 0x301})), utf({0xE9}));
  EXPECT_EQ(nfc(utf({0xE9})), utf({0xE9}));
  EXPECT_EQ(key(utf({0x65, 0x301})), utf({0xE9}));
  // Reordering: dot below (220) before dot above (230), then composition.
  EXPECT_EQ(nfc(utf({0x73, 0x307, 0x323})), utf({0x1E69}));
  // Singletons and exclusions.
  EXPECT_EQ(nfc(utf({0x212B})), utf({0xC5}));
  EXPECT_EQ(nfc(utf({0x2126})), utf({0x3A9}));
  EXPECT_EQ(nfc(utf({0x958})), utf({0x915, 0x93C}));
  // Hangul: jamo compose to syllables, LV then T.
  EXPECT_EQ(nfc(utf({0x1100, 0x1161})), utf({0xAC00}));
  EXPECT_EQ(nfc(utf({0x1100, 0x1161, 0x11A8})), utf({0xAC01}));
  EXPECT_EQ(nfc(utf({0xAC00, 0x11A8})), utf({0xAC01}));
  EXPECT_EQ(nfc(utf({0xAC01, 0x11A8})), utf({0xAC01, 0x11A8}));
  // A non-starter first, and marks far from their base.
  EXPECT_EQ(nfc(utf({0x301, 0x65})), utf({0x301, 0x65}));
  EXPECT_EQ(nfc("abc" + utf({0x65, 0x301}) + "def" + utf({0x41, 0x30A}) + "!"),
            "abc" + utf({0xE9}) + "def" + utf({0xC5}) + "!");
  // Unicode 16.0: a composite that is also a second.
  EXPECT_EQ(nfc(utf({0x113C2, 0x113C2, 0x113C2})), utf({0x113C5, 0x113C2}));
  EXPECT_EQ(nfc(utf({0x16D63, 0x16D67, 0x16D67})), utf({0x16D6A}));
}

TEST(Nfc, KeepsBytesThatAreNotUtf8) {
  // Not a valid input, but never read past the end nor lost.
  const std::string broken = std::string("e\xCC", 2);
  EXPECT_EQ(nfc(broken), broken);
  const std::string mixed = utf({0x65, 0x301}) + std::string("\xFF\x80", 2) + utf({0x65, 0x301});
  EXPECT_EQ(nfc(mixed), utf({0xE9}) + std::string("\xFF\x80", 2) + utf({0xE9}));
}

TEST(Nfc, CutsTheTextOnlyWhereNormalisationAllows) {
  // Random texts over scalars that interact: nfc, which normalises only around failing scalars, must
  // agree with normalising the whole text at once, be idempotent and pass its own quick check.
  const std::vector<char32_t> pool = {
      0x41,    0x61,    0x65,    0x73,    0x20,    0x0D,    0x0A,   0x300,  0x301,   0x307,   0x323,
      0x345,   0x334,   0xE9,    0xC5,    0x212B,  0x1E0A,  0x1E69, 0x1F80, 0x958,   0x915,   0x93C,
      0x1100,  0x1161,  0x11A8,  0xAC00,  0xAC01,  0x3099,  0x304B, 0x304C, 0x113C2, 0x113C5, 0x113B8,
      0x16D63, 0x16D67, 0x16D68, 0x1611E, 0x16121, 0x1611F, 0x0F71, 0x0F72, 0x0F73,  0x4E00,  0x1F1E6};
  std::mt19937 random(20240916);
  for (int round = 0; round < 20000; ++round) {
    std::vector<char32_t> scalars(random() % 12);
    for (auto& c : scalars) c = pool[random() % pool.size()];
    const std::string text = utf(scalars);
    const std::string normal = nfc(text);
    ASSERT_EQ(normal, detail::nfc_whole(text)) << scalars_of(text);
    ASSERT_EQ(nfc(normal), normal) << scalars_of(text);
    ASSERT_NE(nfc_quick_check(normal), QuickCheck::no) << scalars_of(text);
    ASSERT_TRUE(is_nfc(normal)) << scalars_of(text);
    ASSERT_EQ(canonical_form(text).view(), normal) << scalars_of(text);
  }
}

TEST(QuickCheck, AnswersYesMaybeOrNoByCombiningClassOrder) {
  EXPECT_EQ(nfc_quick_check(""), QuickCheck::yes);
  EXPECT_EQ(nfc_quick_check("Zebra"), QuickCheck::yes);
  EXPECT_EQ(nfc_quick_check(utf({0xE9, 0x4E00, 0xAC00})), QuickCheck::yes);
  EXPECT_EQ(nfc_quick_check(utf({0x65, 0x301})), QuickCheck::maybe);
  EXPECT_EQ(nfc_quick_check(utf({0x212B})), QuickCheck::no);
  // Classes out of order: 230 then 220.
  EXPECT_EQ(nfc_quick_check(utf({0x61, 0x307, 0x323})), QuickCheck::no);
  // In order: 220 then 230 (each Maybe).
  EXPECT_EQ(nfc_quick_check(utf({0x61, 0x323, 0x307})), QuickCheck::maybe);
  // An ASCII scalar sets the last class back to 0.
  EXPECT_EQ(nfc_quick_check(utf({0x1E0C, 0x307, 0x61, 0x323})), QuickCheck::maybe);
}

TEST(CanonicalForm, BorrowsTextsInNfc) {
  const std::string ascii = "already";
  auto form = canonical_form(ascii);
  EXPECT_TRUE(form.is_borrowed());
  EXPECT_EQ(form.view().data(), ascii.data());

  const std::string composed = utf({0xE9});
  EXPECT_TRUE(canonical_form(composed).is_borrowed());
  // Maybe, and in NFC after all (a mark that has nothing to compose with).
  const std::string maybe = utf({0x78, 0x301});
  EXPECT_EQ(nfc_quick_check(maybe), QuickCheck::maybe);
  EXPECT_TRUE(canonical_form(maybe).is_borrowed());

  const std::string decomposed = utf({0x65, 0x301});
  auto owned = canonical_form(decomposed);
  EXPECT_FALSE(owned.is_borrowed());
  EXPECT_EQ(owned.view(), composed);
  EXPECT_EQ(std::move(owned).to_string(), composed);
  EXPECT_FALSE(canonical_form(utf({0x212B})).is_borrowed());
}

}  // namespace quillex::platform_text
