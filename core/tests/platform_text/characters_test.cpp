// Characters, canonical equality and order.

#include "platform_text/characters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform_text/text_support.hpp"

namespace quillex::platform_text {
namespace {

using quillex::platform_text::text_testing::e_acute;
using quillex::platform_text::text_testing::e_decomposed;
using quillex::platform_text::text_testing::strings;
using quillex::platform_text::text_testing::to_strings;
using quillex::platform_text::text_testing::utf;

const std::string man = utf({0x1F468}), woman = utf({0x1F469}), girl = utf({0x1F467}), zwj = utf({0x200D});

// Letters map by their offset from 'A', so flag('F', 'R') is U+1F1EB U+1F1F7. Both arguments must
// be capital ASCII letters; others leave the block of regional indicators. Each indicator takes
// four bytes in UTF-8, so a flag is eight bytes but one character.
std::string flag(char32_t a, char32_t b) { return utf({0x1F1E6 + (a - 'A'), 0x1F1E6 + (b - 'A')}); }

}  // namespace

TEST(Characters, FollowTheBoundaryRule) {
  // `characters` is the expected cut of `text`, in order; joined again, the pieces give back
  // `text` with no byte lost or repeated.
  struct Case {
    std::string text;
    std::vector<std::string> characters;
  };
  // CR binds only to an LF right after it, so "\r\r\n\n" cuts into three. A mark attaches to what
  // stands before it, except to a line break or at the start of the text, where it is a character
  // of its own.
  const Case cases[] = {
      {"", {}},
      {"abc", {"a", "b", "c"}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"\r\n" + utf({0x301}), {"\r\n", utf({0x301})}},
      {"\n" + utf({0x301}), {"\n", utf({0x301})}},
      {"\r" + utf({0x301}), {"\r", utf({0x301})}},
      {"\r\r\n\n", {"\r", "\r\n", "\n"}},
      {utf({0x301}) + "a", {utf({0x301}), "a"}},
      {e_decomposed + "x", {e_decomposed, "x"}},
      {utf({0x61, 0x301, 0x323, 0x62}), {utf({0x61, 0x301, 0x323}), "b"}},
      // Flags pair from the start of a run; an odd last one stands alone.
      {flag('F', 'R') + flag('D', 'E'), {flag('F', 'R'), flag('D', 'E')}},
      {flag('F', 'R') + utf({0x1F1E6}), {flag('F', 'R'), utf({0x1F1E6})}},
      // A joiner stays with the person before it; the next person starts a character.
      {man + zwj + woman + zwj + girl, {man + zwj, woman + zwj, girl}},
      // Hangul jamo are one character each.
      {utf({0x1100, 0x1161, 0x11A8}), {utf({0x1100}), utf({0x1161}), utf({0x11A8})}},
      // Variation selectors, skin tones and tags attach.
      {utf({0x2764, 0xFE0F, 0x1F44D, 0x1F3FD}), {utf({0x2764, 0xFE0F}), utf({0x1F44D, 0x1F3FD})}},
      {utf({0x1F3F4, 0xE0067, 0xE0062, 0xE007F}) + "a", {utf({0x1F3F4, 0xE0067, 0xE0062, 0xE007F}), "a"}},
      // Spacing marks (Mc, class 0) attach too.
      {utf({0x915, 0x93F}), {utf({0x915, 0x93F})}},
  };
  for (const auto& c : cases) {
    // A mismatch prints the scalars, since the marks and joiners in these texts would be hard to
    // tell apart when displayed.
    EXPECT_EQ(to_strings(characters(c.text)), c.characters) << text_testing::scalars_of(c.text);
    // The count has to agree with the cut for every row, so the two cannot drift apart.
    EXPECT_EQ(count(c.text), c.characters.size()) << text_testing::scalars_of(c.text);
  }
}

// Joined people count one by one, three here, because a joiner does not bind the person after it.
// Three regional indicators make two characters: one pair and one left over.
TEST(Characters, CountExtendedGraphemeClusters) {
  EXPECT_EQ(count("a\r\nb"), 3u);
  EXPECT_EQ(count(flag('F', 'R') + flag('D', 'E')), 2u);
  EXPECT_EQ(count(utf({0x1F1E6, 0x1F1E7, 0x1F1E8})), 2u);
  EXPECT_EQ(count(man + zwj + woman + zwj + girl), 3u);
  EXPECT_EQ(count(""), 0u);
  EXPECT_EQ(count("\r\n\r\n"), 2u);
}

// Offsets are in bytes: "a" fills 0 to 1, e with its combining accent 1 to 4, CR LF 4 to 6. The
// offset given must be the start of a character or the size of the text, which is answered with
// itself.
TEST(CharacterEnd, AnswersTheEndOfOneCharacter) {
  const std::string text = "a" + e_decomposed + "\r\n";
  EXPECT_EQ(character_end(text, 0), 1u);
  EXPECT_EQ(character_end(text, 1), 4u);
  EXPECT_EQ(character_end(text, 4), 6u);
  EXPECT_EQ(character_end(text, 6), 6u);
}

// The text is three bytes long: offset 1 falls inside the two bytes of é, and offset 4 lies past
// the end. Either one ends the process instead of returning a value.
TEST(CharacterEndDeathTest, StopsOnASlicingFault) {
  const std::string text = e_acute + "x";
  EXPECT_DEATH(character_end(text, 1), "slicing fault");
  EXPECT_DEATH(character_end(text, 4), "slicing fault");
}

// Lengths count characters, not bytes, and a length beyond the five present acts as five: the cuts
// then give the whole text, the drops an empty one.
TEST(Characters, CutByPrefixSuffixAndDrops) {
  const std::string text = "a" + e_decomposed + "\r\n" + flag('F', 'R') + "z";  // five characters
  EXPECT_EQ(prefix(text, 0), "");
  EXPECT_EQ(prefix(text, 2), "a" + e_decomposed);
  EXPECT_EQ(prefix(text, 5), text);
  EXPECT_EQ(prefix(text, 9), text);
  EXPECT_EQ(suffix(text, 0), "");
  EXPECT_EQ(suffix(text, 2), flag('F', 'R') + "z");
  EXPECT_EQ(suffix(text, 5), text);
  EXPECT_EQ(suffix(text, 7), text);
  EXPECT_EQ(drop_first(text, 0), text);
  EXPECT_EQ(drop_first(text, 3), flag('F', 'R') + "z");
  EXPECT_EQ(drop_first(text, 5), "");
  EXPECT_EQ(drop_first(text, 8), "");
  EXPECT_EQ(drop_last(text, 0), text);
  EXPECT_EQ(drop_last(text, 2), "a" + e_decomposed + "\r\n");
  EXPECT_EQ(drop_last(text, 5), "");
  EXPECT_EQ(drop_last("abc", 5), "");
  EXPECT_EQ(suffix("abc", 1), "c");
  // Two characters are three bytes here, as CR LF is never split.
  EXPECT_EQ(prefix("a\r\nb", 2), "a\r\n");
  // Views into the argument.
  EXPECT_EQ(prefix(text, 2).data(), text.data());
  // Equal pointers show that nothing was copied, so a result lives only as long as the text it was
  // cut from. The step is one byte because "a" is one byte.
  EXPECT_EQ(drop_first(text, 1).data(), text.data() + 1);
}

TEST(Equal, IsCanonicalEquivalence) {
  EXPECT_TRUE(equal(e_decomposed, e_acute));
  EXPECT_TRUE(equal(e_acute, e_decomposed));
  EXPECT_TRUE(equal("", ""));
  EXPECT_TRUE(equal("abc", "abc"));
  EXPECT_FALSE(equal("abc", "abd"));
  EXPECT_FALSE(equal("abc", "ABC"));
  // The Angstrom sign decomposes canonically to the same sequence as Å, so the two are equal
  // though their bytes differ.
  EXPECT_TRUE(equal(utf({0x212B}), utf({0xC5})));
  EXPECT_TRUE(equal(utf({0x212A}), "K"));  // Kelvin sign
  // Dot below has combining class 220 and dot above 230. Marks of different classes are sorted by
  // class, so both spellings reach the same form.
  EXPECT_TRUE(equal(utf({0x61, 0x323, 0x307}), utf({0x61, 0x307, 0x323})));
  EXPECT_FALSE(equal(utf({0xFB01}), "fi"));  // compatibility is not canonical
  EXPECT_FALSE(equal(e_acute, "e"));
}

// Lists match only with equal length and order. The two sides may be different containers, and may
// mix owned strings with views.
TEST(EqualTexts, ComparesListsPositionByPosition) {
  EXPECT_TRUE(equal_texts(strings({e_acute}), strings({e_decomposed})));
  EXPECT_TRUE(equal_texts(std::vector<std::string>{}, std::vector<std::string_view>{}));
  EXPECT_FALSE(equal_texts(strings({e_acute}), strings({e_acute, e_acute})));
  EXPECT_FALSE(equal_texts(strings({"a", "b"}), strings({"b", "a"})));
  const std::array<std::string_view, 2> views = {"x", e_decomposed};
  EXPECT_TRUE(equal_texts(views, strings({"x", e_acute})));
  EXPECT_TRUE(equal_texts(std::span<const std::string_view>(views), views));
}

TEST(Compare, OrdersByNfcScalars) {
  EXPECT_EQ(compare(e_decomposed, e_acute), std::strong_ordering::equal);
  // Neither spelling is less than the other, in step with `compare` answering equal; a sort by
  // `Less` needs that to treat them as one key.
  EXPECT_FALSE(less(e_decomposed, e_acute));
  EXPECT_FALSE(less(e_acute, e_decomposed));
  EXPECT_EQ(compare("Zebra", "apple"), std::strong_ordering::less);
  EXPECT_EQ(compare("apple", "Zebra"), std::strong_ordering::greater);
  EXPECT_EQ(compare("", "a"), std::strong_ordering::less);
  EXPECT_EQ(compare("", e_acute), std::strong_ordering::less);
  EXPECT_EQ(compare(e_acute, ""), std::strong_ordering::greater);
  EXPECT_EQ(compare("", ""), std::strong_ordering::equal);
  EXPECT_EQ(compare("ab", "abc"), std::strong_ordering::less);
  EXPECT_EQ(compare("z", e_acute), std::strong_ordering::less);  // small z before é
  EXPECT_EQ(compare("z", e_decomposed), std::strong_ordering::less);
  EXPECT_EQ(compare("Z", "a"), std::strong_ordering::less);
  // Scalar order, whatever the UTF-8 lengths: U+FFFD before U+10000.
  EXPECT_EQ(compare(utf({0xFFFD}), utf({0x10000})), std::strong_ordering::less);
  EXPECT_TRUE(less("Zebra", "apple"));
  // Without composing first, the second text would start with e (U+0065) and sort before è,
  // turning this answer round.
  EXPECT_TRUE(less(utf({0xE8}), utf({0x65, 0x301})));  // è (U+00E8) before é (U+00E9)

  std::vector<std::string> sorted = {"b", e_decomposed, "B", "a", utf({0x4E00}), ""};
  std::stable_sort(sorted.begin(), sorted.end(), Less{});
  // The order follows the first scalars 42, 61, 62, E9 and 4E00, after the empty text. The
  // decomposed é sorts as U+00E9 but keeps its own bytes: comparing does not rewrite the elements.
  EXPECT_EQ(sorted, (std::vector<std::string>{"", "B", "a", "b", e_decomposed, utf({0x4E00})}));
}

TEST(HasPrefix, ComparesWholeCharacters) {
  EXPECT_TRUE(has_prefix(e_acute, e_decomposed));
  EXPECT_TRUE(has_prefix(e_decomposed, e_acute));
  EXPECT_FALSE(has_prefix(e_acute, "e"));
  EXPECT_FALSE(has_prefix(e_decomposed, "e"));
  EXPECT_TRUE(has_prefix("anything", ""));
  EXPECT_TRUE(has_prefix("", ""));
  EXPECT_FALSE(has_prefix("", "a"));
  EXPECT_TRUE(has_prefix("abc", "ab"));
  EXPECT_FALSE(has_prefix("ab", "abc"));
  // The text's second character is CR LF, which a lone CR does not equal, although the bytes do
  // match.
  EXPECT_FALSE(has_prefix("a\r\nb", "a\r"));
  EXPECT_TRUE(has_prefix("a\r\nb", "a\r\n"));
  // The matching prefix is three bytes long while the part it matches is four, so byte lengths
  // cannot decide the answer.
  EXPECT_TRUE(has_prefix(e_decomposed + "t" + e_acute, e_acute + "t"));
  // ASCII at the start, something else further on.
  EXPECT_TRUE(has_prefix("abc" + e_acute, "ab"));
  EXPECT_FALSE(has_prefix("ab" + utf({0x301}), "ab"));  // the b carries the accent
}

TEST(HasSuffix, ComparesWholeCharacters) {
  EXPECT_FALSE(has_suffix("abc", "abcd"));
  EXPECT_TRUE(has_suffix("a\r\n", "\r\n"));
  EXPECT_FALSE(has_suffix("a\r\n", "\n"));
  EXPECT_TRUE(has_suffix("abc", ""));
  EXPECT_TRUE(has_suffix("abc", "bc"));
  EXPECT_TRUE(has_suffix("x" + e_decomposed, e_acute));
  EXPECT_TRUE(has_suffix("x" + e_acute, e_decomposed));
  // The accent belongs to the e before it, so the last character is the whole é and the mark alone
  // is no suffix.
  EXPECT_FALSE(has_suffix(e_decomposed, utf({0x301})));
  EXPECT_TRUE(has_suffix(e_acute + "bc", "bc"));
  // Regional indicators pair from the start: A B C is (AB)(C), so C alone is a suffix, BC is not.
  EXPECT_TRUE(has_suffix(utf({0x1F1E6, 0x1F1E7, 0x1F1E8}), utf({0x1F1E8})));
  EXPECT_FALSE(has_suffix(utf({0x1F1E6, 0x1F1E7, 0x1F1E8}), utf({0x1F1E7, 0x1F1E8})));
}

}  // namespace quillex::platform_text
