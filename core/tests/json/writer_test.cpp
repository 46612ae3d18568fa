#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::json {
namespace {

const std::string refusal = "not a JSON these rules read (docs/sync.md §3)";

// UTF-8 of one scalar, so tests can name characters by code point.
std::string u8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

TEST(CanonicalJson, RemovesWhiteSpaceAndSortsKeys) {
  EXPECT_EQ(canonical_json(" { \"b\" : 1 ,\n \"a\" : [ true ,\r\n null ,\t \"x\" ] } "),
            R"({"a":[true,null,"x"],"b":1})");
  EXPECT_EQ(canonical_json(R"({"z":{"y":[],"x":{}},"":"e"})"), R"({"":"e","z":{"x":{},"y":[]}})");
}

TEST(CanonicalJson, RefusesWhatTheReaderRefusesWithOneText) {
  for (const char* text : {"[1, 2", "", "{\"a\":1}x", "1e400", "\"\\ud800\"", "\xFF"}) {
    const auto result = canonical_json(text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().kind, quillex::import::ImportProblem::Kind::Io);
    EXPECT_EQ(result.error().text(), refusal);
  }
}

TEST(CanonicalJson, ReadsEveryNumberAsADouble) {
  const std::pair<const char*, const char*> cases[] = {
      {"9007199254740993", "9007199254740992"},
      {"-0", "0"},
      {"1e-400", "0"},
      {"1E2", "100"},
      {"0.1e1", "1"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(canonical_json(text), expected) << text;
}

TEST(EcmascriptNumber, WritesNumbersAsEcmascriptDoes) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {-1.5, "-1.5"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1.23e5, "123000"},
      {123.456, "123.456"},
      {57.67, "57.67"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.000123, "-0.000123"},
      {4503599627370495.5, "4503599627370495.5"},
      {0.0000012345, "0.0000012345"},
      {0.00000099, "9.9e-7"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.1, "0.1"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {-123456.789e-20, "-1.23456789e-15"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(ecmascript_number(x), expected) << expected;
}

// Numbers with a fraction, of every size from far below a millionth to 2^52: each is written with its
// shortest digits, reads back as itself, and takes an exponent only below a millionth.
TEST(EcmascriptNumber, WritesFractionsWithTheirShortestDigits) {
  std::mt19937_64 random(20261229);
  std::uniform_real_distribution<double> exponent(-30, 52);
  for (int i = 0; i < 20000; ++i) {
    const double x = (i % 2 == 0 ? 1 : -1) * std::exp2(exponent(random));
    if (x == std::trunc(x)) continue;
    const std::string written = ecmascript_number(x);
    SCOPED_TRACE(written);
    EXPECT_EQ(std::strtod(written.c_str(), nullptr), x);
    const std::size_t e = written.find('e');
    EXPECT_EQ(e == std::string::npos, std::fabs(x) >= 1e-6);
    std::string digits;
    for (const char c : written.substr(0, e)) {
      if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits.push_back(c);
    }
    EXPECT_EQ(digits, platform_text::shortest_digits(x).digits);
  }
}

// Numbers of a few decimals, as prices are, around a billion too, and the doubles just beside them: each is
// written as the shortest digits in fixed form that std::to_chars gives.
TEST(EcmascriptNumber, WritesNumbersOfFewDecimalsAsTheShortestFixedDigits) {
  std::mt19937_64 random(20261230);
  const double scales[] = {10, 100, 1000, 10000};
  for (int i = 0; i < 40000; ++i) {
    const auto y = static_cast<double>(random() % (i % 2 ? 2000 : 2000000000000));
    const double decimal = (i % 3 == 0 ? -1 : 1) * y / scales[i % 4];
    for (const double x : {decimal, std::nextafter(decimal, 1e300), std::nextafter(decimal, -1e300)}) {
      if (x == std::trunc(x) || std::fabs(x) < 1e-6) continue;
      std::array<char, 64> buffer;
      const auto end =
          std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
      ASSERT_EQ(ecmascript_number(x), std::string(buffer.data(), end.ptr));
    }
  }
}

TEST(Write, TurnsWholeNumbersIntoTheNearestDouble) {
  EXPECT_EQ(canonical(std::uint64_t{9007199254740993}), "9007199254740992");
  EXPECT_EQ(canonical(std::numeric_limits<std::uint64_t>::max()), "18446744073709552000");
  EXPECT_EQ(canonical(std::numeric_limits<std::int64_t>::min()), "-9223372036854776000");
  EXPECT_EQ(canonical(-42), "-42");
}

TEST(Write, EscapesOnlyTheFixedSet) {
  const std::pair<std::string, std::string> cases[] = {
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x0B", R"("\u000b")"},
      {"\x1F", R"("\u001f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\"\\", R"("\"\\")"},
      {"a/b", R"("a/b")"},
      {"\x7F", "\"\x7F\""},
      {u8(0x2028) + u8(0x2029), "\"" + u8(0x2028) + u8(0x2029) + "\""},
      {"caf" + u8(0xE9) + u8(0x1F600), "\"caf" + u8(0xE9) + u8(0x1F600) + "\""},
      {"", R"("")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(canonical(text), expected);
    std::string out = "[";
    write_canonical_text(text, out);
    EXPECT_EQ(out, "[" + expected);
  }
}

// Long texts are scanned several bytes at a time: each byte, at each place of such a text, is written as it
// is written alone.
TEST(Write, EscapesAnyByteWhereverItStandsInALongText) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string alone;
    write_canonical_text(std::string(1, static_cast<char>(byte)), alone);
    const std::string written = alone.substr(1, alone.size() - 2);
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(byte);
      std::string out;
      write_canonical_text(text, out);
      EXPECT_EQ(out, "\"" + std::string(at, 'a') + written + std::string(18 - at, 'a') + "\"")
          << "byte " << byte << " at " << at;
    }
  }
}

// The scan jumps from one escaped byte to the next: two bytes side by side, or apart, each escaped or a
// neighbour an escaped one could be mistaken for, are written as each is written alone, wherever they stand.
TEST(Write, EscapesNeighbouringBytesAsEachAlone) {
  const unsigned char bytes[] = {0x00, 0x01, 0x1F, 0x20, 0x21, '"', '#', '\\', ']', 'a', 0x7F, 0x80, 0xFF};
  const auto alone = [](unsigned char byte) {
    std::string out;
    write_canonical_text(std::string(1, static_cast<char>(byte)), out);
    return out.substr(1, out.size() - 2);
  };
  for (const unsigned char first : bytes) {
    for (const unsigned char second : bytes) {
      for (const std::size_t gap : {1, 2, 9}) {
        for (std::size_t at = 0; at + gap < 24; ++at) {
          std::string text(24, 'z');
          text[at] = static_cast<char>(first);
          text[at + gap] = static_cast<char>(second);
          std::string expected = "\"";
          for (const char c : text) expected += alone(static_cast<unsigned char>(c));
          expected += '"';
          std::string out;
          write_canonical_text(text, out);
          ASSERT_EQ(out, expected) << "bytes " << int(first) << " and " << int(second) << " at " << at
                                   << " and " << at + gap;
        }
      }
    }
  }
}

TEST(Write, AppendsToWhatTheBufferHolds) {
  std::string out = "prefix:";
  write(object({{"k", array({1, 2.5, "v"})}}), out);
  write_canonical(Value(false), out);
  EXPECT_EQ(out, R"(prefix:{"k":[1,2.5,"v"]}false)");
}

TEST(Write, OrdersKeysByUtf16CodeUnits) {
  const Value v = object({{u8(0xE000), 1},
                          {u8(0x10000), 2},
                          {u8(0xFFFF), 3},
                          {u8(0x1F600), 4},
                          {u8(0xE9), 5},
                          {"z", 6},
                          {"ab", 7},
                          {"a", 8}});
  EXPECT_EQ(canonical(v), "{\"a\":8,\"ab\":7,\"z\":6,\"" + u8(0xE9) + "\":5,\"" + u8(0x10000) + "\":2,\"" +
                              u8(0x1F600) + "\":4,\"" + u8(0xE000) + "\":1,\"" + u8(0xFFFF) + "\":3}");
}

// Leaving members out writes what the object would be without them, in byte order or reordered, and a
// key that is not there changes nothing.
TEST(Write, LeavesOutTheMembersOfTheKeysNamed) {
  const Value plain = object({{"a", 1}, {"b", object({{"b", 2}})}, {"c", 3}});
  const Value reordered = object({{u8(0xE000), 1}, {u8(0x10000), 2}, {"a", 3}});
  EXPECT_EQ(canonical_without(*plain.as_object(), {"b", "x"}), "{\"a\":1,\"c\":3}");
  EXPECT_EQ(canonical_without(*plain.as_object(), {"a", "c"}), "{\"b\":{\"b\":2}}");
  EXPECT_EQ(canonical_without(*plain.as_object(), {}), canonical(plain));
  EXPECT_EQ(canonical_without(*reordered.as_object(), {"a"}),
            "{\"" + u8(0x10000) + "\":2,\"" + u8(0xE000) + "\":1}");
  EXPECT_EQ(canonical_without(*reordered.as_object(), {u8(0x10000), u8(0xE000), "a"}), "{}");
}

// A member given as its canonical text lands where the canonical order puts it, as if the object held it:
// before, between and after the others, among keys the UTF-16 order moves, in place of a member of the same
// key, with members left out; and in the text's own buffer when it has the room.
TEST(Write, PutsAMemberGivenAsTextInItsPlace) {
  const Value list = Array{"a \"quoted\" \\ text", "\t\n\x01", u8(0xE9) + u8(0x1F600), ""};
  // The keys left out are views: the texts they view must outlive the cases.
  const std::string private_use = u8(0xE000);
  const struct {
    Value object;
    std::string key;
    std::initializer_list<std::string_view> left_out;
  } cases[] = {
      {object({{"b", 1}, {"c", 2}}), "a", {}},
      {object({{"a", 1}, {"c", object({{"d", 2}})}}), "b", {"x"}},
      {object({{"a", 1}, {"b", 2}}), "c", {"a"}},
      {object({}), "only", {}},
      {object({{u8(0xE000), 1}, {u8(0x10000), 2}, {"a", 3}}), u8(0xF000), {}},
      {object({{u8(0xE000), 1}, {"a", 3}}), u8(0x10000), {private_use}},
      {object({{"choices", "old"}, {"z", true}}), "choices", {"z"}},
  };
  for (const auto& c : cases) {
    Object whole = *c.object.as_object();
    whole.insert_or_assign(c.key, list);
    EXPECT_EQ(canonical_around(*c.object.as_object(), c.key, canonical(list), c.left_out),
              canonical_without(whole, c.left_out))
        << c.key;
  }
  std::string text = canonical(list);
  text.reserve(text.size() + 64);
  const char* const buffer = text.data();
  EXPECT_EQ(canonical_around(*cases[0].object.as_object(), "a", std::move(text), {}).data(), buffer);
}

TEST(CanonicalOrder, ComparesUtf16CodeUnits) {
  EXPECT_EQ(canonical_order(u8(0x10000), u8(0xE000)), std::strong_ordering::less);
  EXPECT_EQ(canonical_order(u8(0xE000), u8(0x10000)), std::strong_ordering::greater);
  EXPECT_EQ(canonical_order("a", "ab"), std::strong_ordering::less);
  EXPECT_EQ(canonical_order("ab", "ab"), std::strong_ordering::equal);
  EXPECT_EQ(canonical_order("", "a"), std::strong_ordering::less);
  EXPECT_EQ(canonical_order(u8(0xD7FF), u8(0x10000)), std::strong_ordering::less);
}

TEST(CanonicalOrder, AgreesWithUtf16OnRandomTexts) {
  const char32_t alphabet[] = {0x41,   0x7F,   0xE9,   0x7FF,   0x800,   0xD7FF,
                               0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), length(0, 4);
  const auto utf16 = [](const std::u32string& s) {
    std::u16string units;
    for (char32_t c : s) {
      if (c < 0x10000) {
        units += static_cast<char16_t>(c);
      } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    return units;
  };
  // A shared prefix of 0 to 19 code points puts the first difference anywhere in or across 8-byte words.
  std::uniform_int_distribution<std::size_t> prefix(0, 19);
  for (int round = 0; round < 5000; ++round) {
    std::u32string a, b;
    for (auto n = prefix(random); n > 0; --n) a += alphabet[pick(random)];
    b = a;
    for (auto n = length(random); n > 0; --n) a += alphabet[pick(random)];
    for (auto n = length(random); n > 0; --n) b += alphabet[pick(random)];
    std::string a8, b8;
    for (char32_t c : a) a8 += u8(c);
    for (char32_t c : b) b8 += u8(c);
    ASSERT_EQ(canonical_order(a8, b8), utf16(a) <=> utf16(b)) << a8 << " / " << b8;
    // The prefix numbers, where they differ, say the same.
    if (canonical_prefix(a8) != canonical_prefix(b8)) {
      ASSERT_EQ(canonical_prefix(a8) <=> canonical_prefix(b8), utf16(a) <=> utf16(b)) << a8 << " / " << b8;
    }
  }
}

TEST(Number, BuildsFiniteNumbersOnly) {
  EXPECT_EQ(canonical(number(2.5)), "2.5");
  EXPECT_EQ(try_number(-0.25), Value(-0.25));
  EXPECT_EQ(try_number(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(try_number(-std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(NumberDeathTest, StopsOnANumberThatIsNotFinite) {
  EXPECT_DEATH(number(-std::numeric_limits<double>::infinity()),
               "quillex core stopped: -Infinity is not finite: no JSON holds it \\(docs/sync.md §3\\)");
}

}  // namespace quillex::json
