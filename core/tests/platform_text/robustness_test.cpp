// Texts are valid UTF-8 by contract; still, no operation reads outside its text or stops on bytes that are
// not (run under the sanitizers in CI), and the operations agree with each other on random texts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/text_support.hpp"

namespace quillex::platform_text {
namespace {

using quillex::platform_text::text_testing::scalars_of;
using quillex::platform_text::text_testing::utf;

}  // namespace

TEST(Robustness, SurvivesBytesThatAreNotUtf8) {
  // A fixed seed makes a failing round repeatable. The standard fixes the output of mt19937, and
  // taking remainders avoids the distributions, whose results may differ between libraries.
  std::mt19937 random(7);
  const unsigned char interesting[] = {0x00, 0x0A, 0x0D, 0x41, 0x65, 0x7F, 0x80, 0x81,
                                       0xBF, 0xC0, 0xC2, 0xCC, 0xE0, 0xE1, 0xED, 0xEF,
                                       0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x87, 0xB8};
  KeyedMap<int> map;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 10, '\0');
    // sizeof gives the number of entries only because each is one byte wide.
    for (auto& b : text) b = static_cast<char>(interesting[random() % sizeof interesting]);
    const std::string normal = nfc(text);
    // Normalizing must be idempotent even on malformed bytes, as the comparisons below rely on a
    // stable normal form.
    EXPECT_EQ(nfc(normal), normal);
    std::size_t total = 0;
    // The characters must cover the text without loss or overlap, so their sizes add up to its
    // size.
    for (const auto c : characters(text)) total += c.size();
    EXPECT_EQ(total, text.size());
    // The calls below that are cast to void have no expected value; they only have to return
    // without a bad read.
    EXPECT_EQ(count(text), characters(text).size());
    (void)suffix(text, 2);
    (void)drop_last(text, 1);
    (void)compare(text, normal);
    EXPECT_TRUE(equal(text, normal));
    (void)has_prefix(text, normal.substr(0, 2));
    (void)has_suffix(text, "e");
    (void)lowercased(text);
    (void)capitalized_first(text);
    (void)trim_whitespace(text);
    (void)is_letter_character(text);
    (void)ns_contains(text, "e");
    (void)ns_replacing_ascii(text, "A", "b");
    (void)ns_components(text, "\r");
    (void)split(text, 'e', kNoMaximum, false);
    // The map outlives the rounds, so it also meets repeated keys: about one text in ten is empty.
    map.insert(text, round);
  }
}

TEST(Robustness, OperationsAgreeOnRandomTexts) {
  // Chosen so that neighbours interact: 0x0D 0x0A form one character, 0x65 0x301 normalizes to
  // 0xE9, 0x1F1E6 0x1F1E7 pair into a flag, and 0xAC00 0x11A8 compose into one syllable.
  const std::vector<char32_t> pool = {0x61,  0x62,    0x2C,   0x20,   0x0D,    0x0A,    0x65,    0x301,
                                      0x323, 0xE9,    0x200D, 0xFE0F, 0x1F1E6, 0x1F1E7, 0x1F468, 0x1F3FD,
                                      0x903, 0xE0067, 0x3000, 0x200B, 0x4E00,  0xAC00,  0x11A8,  0x212A};
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    std::vector<char32_t> a(random() % 8), b(random() % 8);
    for (auto& c : a) c = pool[random() % pool.size()];
    for (auto& c : b) c = pool[random() % pool.size()];
    const std::string x = utf(a), y = utf(b);
    const auto chars = characters(x);
    const std::size_t n = chars.size();
    ASSERT_EQ(count(x), n);
    // Runs to n + 1 to cover asking for more characters than there are: the prefix is then the
    // whole text and the rest is empty.
    for (std::size_t k = 0; k <= n + 1; ++k) {
      // Both halves must cut at the same byte, or the joined text would lose or repeat some.
      ASSERT_EQ(std::string(prefix(x, k)) + std::string(drop_first(x, k)), x);
      ASSERT_EQ(std::string(drop_last(x, k)) + std::string(suffix(x, k)), x);
      ASSERT_EQ(count(prefix(x, k)), std::min(k, n)) << scalars_of(x);
      ASSERT_TRUE(has_prefix(x, prefix(x, k))) << scalars_of(x) << " / " << k;
      ASSERT_TRUE(has_suffix(x, suffix(x, k))) << scalars_of(x) << " / " << k;
    }
    ASSERT_EQ(compare(x, y) == 0, equal(x, y)) << scalars_of(x) << " / " << scalars_of(y);
    // std::string compares bytes as unsigned values, which for UTF-8 is the order of the scalars.
    ASSERT_EQ(compare(x, y), nfc(x) <=> nfc(y)) << scalars_of(x) << " / " << scalars_of(y);
    ASSERT_EQ(less(x, y), nfc(x) < nfc(y));
    ASSERT_EQ(compare(x, y), compare(nfc(x), nfc(y)));
    // A combining mark at the start of y can attach only to the comma, so y must not change the
    // answer about x.
    ASSERT_EQ(has_prefix(x + "," + y, x), has_prefix(x + ",", x)) << scalars_of(x) << " / " << scalars_of(y);
    const auto parts = ns_components(x, ",");
    // Empty parts are kept: "a,,b" has two matches and three parts, and a text without a comma is
    // one part.
    ASSERT_EQ(parts.size(), match_offsets(x, ",").size() + 1);
    ASSERT_EQ(ns_replacing(x, ",", "+"), ns_replacing_ascii(x, ",", "+"));
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + std::string(parts[i]);
    ASSERT_EQ(joined, x);
  }
}

namespace {

// The character-by-character prefix and suffix tests alone, without the ASCII shortcut.
bool reference_has_prefix(std::string_view text, std::string_view prefix) {
  const auto t = characters(text), p = characters(prefix);
  // Must come before the loop, which indexes t up to the size of p.
  if (p.size() > t.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!equal(p[i], t[i])) return false;
  }
  return true;
}

bool reference_has_suffix(std::string_view text, std::string_view suffix) {
  const auto t = characters(text), s = characters(suffix);
  if (s.size() > t.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both indexes count back from the end. They cannot wrap below zero, because i is less than
    // s.size(), which is at most t.size().
    if (!equal(s[s.size() - 1 - i], t[t.size() - 1 - i])) return false;
  }
  return true;
}

// Mostly ASCII, sometimes one other scalar: which pool to draw from first, then the scalar.
char32_t drawn_scalar(std::mt19937& random, const std::vector<char32_t>& pool) {
  // The first four entries of the pool must be the ASCII ones. One draw in eight uses the whole
  // pool of seven, three of them not ASCII, so about one scalar in nineteen is not ASCII and many
  // texts stay purely ASCII.
  const std::size_t from = random() % 8 == 0 ? pool.size() : 4;
  return pool[random() % from];
}

}  // namespace

TEST(Robustness, AsciiShortcutsAgreeWithCharacterSteps) {
  const std::vector<char32_t> pool = {'a', 'b', '\r', '\n', 0x301, 0xE9, 0x1F1E6};
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    // Short texts from few scalars, with y often the shorter, make true matches common enough to
    // test both answers.
    std::vector<char32_t> a(random() % 7), b(random() % 5);
    for (auto& c : a) c = drawn_scalar(random, pool);
    for (auto& c : b) c = drawn_scalar(random, pool);
    const std::string x = utf(a), y = utf(b);
    ASSERT_EQ(has_prefix(x, y), reference_has_prefix(x, y)) << scalars_of(x) << " / " << scalars_of(y);
    ASSERT_EQ(has_suffix(x, y), reference_has_suffix(x, y)) << scalars_of(x) << " / " << scalars_of(y);
  }
}

// Every length up to past two words, one high byte at each place or none, read from every offset: the words
// that end a text overlap those read before it, and must still find the first high byte at or after the
// offset.
TEST(Robustness, SkipAsciiFindsTheFirstHighByteAtOrAfterItsOffset) {
  for (std::size_t size = 0; size <= 20; ++size) {
    // high == size is the round with no high byte at all.
    for (std::size_t high = 0; high <= size; ++high) {
      std::string text(size, 'a');
      if (high < size) text[high] = '\xC3';
      for (std::size_t from = 0; from <= size; ++from) {
        // With size 10 and high 3, starting from 2 finds 3, while starting from 4 has passed it
        // and gives 10.
        const std::size_t expected = high >= from && high < size ? high : size;
        ASSERT_EQ(utf8::skip_ascii(text, from), expected) << size << " " << high << " " << from;
      }
    }
  }
}

}  // namespace quillex::platform_text
