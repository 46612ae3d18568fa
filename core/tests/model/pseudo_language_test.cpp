#include "model/pseudo_language.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillex::model::pseudo_language {
namespace {

// The tail of `units` middle dots, a blank before every sixth.
std::string tail(std::size_t units) {
  std::string out;
  for (std::size_t i = 0; i < units; ++i) out += i % 6 == 0 ? " \u00B7" : "\u00B7";
  return out;
}

std::string bracketed(const std::string& inner, std::size_t units) {
  return "\u27E6" + inner + tail(units) + "\u27E7";
}

}  // namespace

TEST(PseudoLanguage, AccentsLettersAndAddsATail) {
  EXPECT_EQ(stretched("Save"), "\u27E6\u0160\u00E0v\u00E9 \u00B7\u00B7\u00B7\u00B7\u27E7");
  EXPECT_EQ(stretched(""), "");
  EXPECT_EQ(
      stretched("ACEINOSUYZ acei"),
      bracketed("\u00C0\u00C7\u00C9\u00CE\u00D1\u00D4\u0160\u00DB\u0178\u017D \u00E0\u00E7\u00E9\u00EE", 12));
  EXPECT_EQ(stretched("nosuyz"), bracketed("\u00F1\u00F4\u0161\u00FB\u00FF\u017E", 6));
  EXPECT_EQ(stretched("bdfghjk"), bracketed("bdfghjk", 7)) << "7 units: a second group begins";
}

TEST(PseudoLanguage, TheTailGrowsByTheLength) {
  struct Case {
    std::size_t length;
    std::size_t units;
  };
  const Case cases[] = {{1, 1},   {10, 10}, {11, 9},  {15, 12}, {20, 16},
                        {21, 11}, {40, 20}, {41, 13}, {100, 30}};
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    EXPECT_EQ(stretched(text), bracketed(text, c.units)) << c.length;
  }
}

TEST(PseudoLanguage, KeepsFormatPlaceholders) {
  EXPECT_EQ(stretched("%@ cards"), bracketed("%@ \u00E7\u00E0rd\u0161", 8));
  EXPECT_EQ(stretched("%1$@ and %%"), bracketed("%1$@ \u00E0\u00F1d %%", 9));
  EXPECT_EQ(stretched("%12$@s"), bracketed("%12$@\u0161", 6));
  // An Arabic-Indic digit is a decimal digit too.
  EXPECT_EQ(stretched("%\u0661$@"), bracketed("%\u0661$@", 4));
  EXPECT_EQ(stretched("%d"), bracketed("%d", 2));
  EXPECT_EQ(stretched("%s"), bracketed("%\u0161", 2));
  EXPECT_EQ(stretched("%"), bracketed("%", 1));
  EXPECT_EQ(stretched("%1$s"), bracketed("%1$\u0161", 4)) << "no placeholder without the @";
  EXPECT_EQ(stretched("%$@"), bracketed("%$@", 3)) << "no placeholder without a digit";
  EXPECT_EQ(stretched("%%%"), bracketed("%%%", 3));
  EXPECT_EQ(stretched("a%@"), bracketed("\u00E0%@", 3));
}

TEST(PseudoLanguage, CharactersAreGraphemeClusters) {
  // A letter with a combining accent and an emoji each stay as they are and count once.
  EXPECT_EQ(stretched("e\u0301a"), bracketed("e\u0301\u00E0", 2));
  EXPECT_EQ(stretched("\U0001F600 \U0001F1EB\U0001F1F7"), bracketed("\U0001F600 \U0001F1EB\U0001F1F7", 3));
  // A digit followed by a combining mark is no digit of a placeholder.
  EXPECT_EQ(stretched("%1\u0301$@"), bracketed("%1\u0301$@", 4));
}

}  // namespace quillex::model::pseudo_language
