// The application's JSON values and canonical text, line states, marks and line patches.
#include "QuillexCore/values/json_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "QuillexCore/tests/json_object.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/line_state.hpp"

namespace quillex::core_services {
namespace {

// Checks the JSON values against exact expected texts, then the structures built on them.
// Canonical text is the common yardstick: values, line states and patches are turned into it and
// compared character by character, so number form, key order and escaping all show. Display text
// is tested apart because it follows other rules for numbers, lists and objects. The line state
// tests also go the other way, from text back to tables and tombstones, and the last tests cover
// which mark is newer and what a patch records between two versions of a line.
TEST(JSONValue, NumbersAreWrittenInTheirEcmaScriptForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {1.0, "1"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100.25, "100.25"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {1e16, "10000000000000000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.23e-18, "1.23e-18"},
      {5e-324, "5e-324"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  // Plain digits run up to 1e20 and down to 0.000001; 1e21 and 0.0000001 switch to an exponent.
  // Negative zero loses its sign, and NaN and the infinities become null because JSON has no
  // number for them.
  for (const auto& [number, text] : cases) EXPECT_EQ(JSONValue(number).canonical(), text) << number;
}

TEST(JSONValue, ANonFiniteNumberHasATextButNoCoreValue) {
  const JSONValue value = object({{"x", std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(value.canonical(), R"({"x":null})");
  // The text hides the infinity behind null, but the conversion refuses it instead of passing on a
  // changed value. The same object with 1.5 converts, so the number alone is the cause.
  EXPECT_FALSE(value.to_core());
  EXPECT_TRUE(object({{"x", 1.5}}).to_core());
}

TEST(JSONValue, KeysRunInUtf16OrderWhateverTheOrderOfEntry) {
  const JSONValue value =
      object({{"b", 1}, {"a", JSONValue::Array{true, nullptr}}, {"B", JSONValue::Object{}}});
  // Order goes by code unit, not by alphabet: B is 0x42, a is 0x61 and b is 0x62, so the capital
  // comes first.
  EXPECT_EQ(value.canonical(), R"({"B":{},"a":[true,null],"b":1})");
  EXPECT_EQ(object({{"\u00e9", 1}, {"z", 2}}).canonical(), "{\"z\":2,\"\u00e9\":1}");
  // A key that is the beginning of another sorts before it.
  EXPECT_EQ(object({{"ab", 1}, {"a", 2}}).canonical(), R"({"a":2,"ab":1})");
  // A character beyond the Basic Multilingual Plane is a surrogate pair and sorts before U+FF01.
  EXPECT_EQ(object({{"\uff01", 1}, {"\U0001F600", 2}}).canonical(), "{\"\U0001F600\":2,\"\uff01\":1}");
  EXPECT_EQ(object({{"a", 1}, {"b", 2}}).canonical(), object({{"b", 2}, {"a", 1}}).canonical());
  EXPECT_EQ(JSONValue(JSONValue::Array{JSONValue::Array{}, JSONValue::Object{}}).canonical(), "[[],{}]");
}

TEST(JSONValue, TextsAreEscapedOnlyWhereJsonRequires) {
  // The slash stays as it is; the quote and the tab get their short escapes.
  EXPECT_EQ(JSONValue("a/\"\t").canonical(), R"("a/\"\t")");
  // A control character without a short escape is written as four lower-case hex digits.
  EXPECT_EQ(JSONValue("\x1f").canonical(), R"("\u001f")");
  // DEL and characters beyond ASCII need no escape in JSON and go out as they are.
  EXPECT_EQ(JSONValue("\x7f\u00e9").canonical(), "\"\x7f\u00e9\"");
  // Nothing is normalised: a decomposed accent is written decomposed.
  EXPECT_EQ(JSONValue("e\u0301").canonical(), "\"e\u0301\"");
}

TEST(JSONValue, EqualityFollowsCanonicalEquivalenceAndFloatingPoint) {
  EXPECT_EQ(JSONValue("\u00e9t\u00e9"), JSONValue("e\u0301te\u0301"));
  // Equal values can therefore have different canonical texts, so comparing texts is stricter than
  // comparing values.
  EXPECT_NE(JSONValue("\u00e9").canonical(), JSONValue("e\u0301").canonical());
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  // Values that compare equal must hash alike, or a hashed container would fail to find one by the
  // other.
  EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
  EXPECT_EQ(JSONValue("\u00e9").hash(), JSONValue("e\u0301").hash());
  const JSONValue with_nan = JSONValue::Array{std::numeric_limits<double>::quiet_NaN()};
  // NaN differs from itself even inside an array, so equality must not take a shortcut when both
  // sides are the same object.
  EXPECT_FALSE(with_nan == with_nan);
  EXPECT_NE(JSONValue(1), JSONValue("1"));

  // Keys that differ only in composition are one key, kept as first stored.
  JSONValue::Object members;
  members.set("\u00e9", 1);
  members.set("e\u0301", 2);
  EXPECT_EQ(members.size(), 1u);
  // The second set replaces the value, giving 2, while the key keeps the composed spelling it was
  // first stored with.
  EXPECT_EQ(JSONValue(members).canonical(), "{\"\u00e9\":2}");
}

TEST(JSONValue, ReadsEachAlternative) {
  const auto value = JSONValue::read(R"([1, "1", true, null, {"a": 2.5}])");
  // The reference points into value, which has to outlive it.
  const auto& items = *value.as_array();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind(), JSONValue::Kind::Number);
  EXPECT_EQ(items[1].kind(), JSONValue::Kind::String);
  EXPECT_EQ(items[2].kind(), JSONValue::Kind::Bool);
  EXPECT_EQ(items[3].kind(), JSONValue::Kind::Null);
  EXPECT_EQ(*items[4].find("a")->as_number(), 2.5);
  EXPECT_THROW(JSONValue::read("{"), JSONReadError);
}

TEST(Display, NumbersBeyondWholeDigitsShowThePlatformsShortestText) {
  JSONValue loan = JSONValue::Object{};
  loan.as_object()->set("borrower", "Ana");
  // A text under borrower is what gets shown for an object. Here it is a number, so the display
  // falls back to the object's canonical text, with NaN as null.
  JSONValue odd = JSONValue::Object{};
  odd.as_object()->set("borrower", 3);
  odd.as_object()->set("x", std::nan(""));
  const struct {
    JSONValue value;
    std::string shown;
  } cases[] = {
      {42.0, "42"},
      {-0.0, "0"},
      {-7.0, "-7"},
      {2.5, "2.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1234567.25, "1234567.25"},
      {123456789012345.5, "123456789012345.5"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {-1e15, "-1e+15"},
      {1.5e300, "1.5e+300"},
      {JSONValue::Array{true, 2, "x", nullptr, 1e16}, "\u2713, 2, x, , 1e+16"},
      {loan, "Ana"},
      {odd, R"({"borrower":3,"x":null})"},
      {false, ""},
  };
  // Whole numbers show their digits up to 999999999999999; from 1e15 on an exponent appears, where
  // canonical text would still write digits. Exponents have at least two digits, as in 1e-05. List
  // items are joined with a comma and a space: true is a check mark and null is nothing, which
  // leaves the gap after x.
  for (const auto& c : cases) EXPECT_EQ(Display::text(c.value), c.shown) << c.value.canonical();
}

TEST(LineState, JsonFormCountsAndReading) {
  LineState state;
  // Indexing creates an empty table. It counts for nothing: it is left out of the JSON and the
  // state still reports itself empty.
  state.tables["cards"];
  EXPECT_EQ(state.json().canonical(), R"({"tombstones":{}})");
  EXPECT_TRUE(state.is_empty());

  state.tables["cards"]["a"] = object({{"familyId", "F"}});
  state.tables["cards"]["b"] = object({{"familyId", "F"}});
  state.tables["values"]["a.f"] = object({{"value", 1}});
  state.tombstones[LineState::key("lists", "L")] = Tombstone{"2026-01-01T00:00:00.000Z", "d", true};
  state.tombstones[LineState::key("items", "x")] = Tombstone{"2026-01-01T00:00:00.000Z", "d", false};
  // Tombstones count as lines too: two cards, one value and two tombstones make 5.
  EXPECT_EQ(state.line_count(), 5u);
  const auto text = state.json().canonical();
  EXPECT_NE(text.find(R"("lists/L":{"deletedAt":"2026-01-01T00:00:00.000Z","deletedBy":"d","final":true})"),
            std::string::npos);
  // The final member is written only when true; on reading, its absence means false, which the
  // round trip below relies on.
  EXPECT_NE(text.find(R"("items/x":{"deletedAt":"2026-01-01T00:00:00.000Z","deletedBy":"d"})"),
            std::string::npos);
  EXPECT_EQ(LineState::parse(text), state);

  const auto read = LineState::parse(
      R"({"cards":{},"tombstones":{"a/b":{"deletedAt":"t","deletedBy":"d","final":false}}})");
  // An empty table in the text is kept as an entry when read, although writing would drop it.
  EXPECT_TRUE(read.tables.at("cards").empty());
  EXPECT_FALSE(read.tombstones.at("a/b").final);
  try {
    LineState::parse(R"({"cards":3})");
    FAIL();
  } catch (const JSONReadError& error) {
    EXPECT_STREQ(error.what(), "table cards is not an object");
  }
  // A tombstone needs deletedBy as well as deletedAt; a partial one fails the whole read.
  EXPECT_THROW(LineState::parse(R"({"tombstones":{"a/b":{"deletedAt":"t"}}})"), JSONReadError);
  EXPECT_THROW(LineState::parse("[]"), JSONReadError);
}

TEST(LineState, KeysSplitAtTheirFirstSlashAfterTheTable) {
  EXPECT_EQ(LineState::key("values", "c.f"), "values/c.f");
  using Parts = std::optional<std::pair<std::string, std::string>>;
  // One leading slash is skipped, then the next slash ends the table's name; later slashes belong
  // to the rest, as in all.desktop/x. Without a slash, or with nothing after it, there is no key.
  const std::pair<const char*, Parts> cases[] = {
      {"cards/abc", std::pair{"cards", "abc"}},
      {"views/all.desktop/x", std::pair{"views", "all.desktop/x"}},
      {"/cards/abc", std::pair{"cards", "abc"}},
      {"cards/", std::nullopt},
      {"cards", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [key, parts] : cases) EXPECT_EQ(LineState::split(key), parts) << key;
}

TEST(Mark, NewerByInstantThenDevice) {
  // The later instant wins although its device sorts lower; the device decides only when the
  // instants are equal.
  EXPECT_TRUE(mark::is_newer("2026-01-02T00:00:00.000Z", "a", "2026-01-01T00:00:00.000Z", "z"));
  EXPECT_TRUE(mark::is_newer("2026-01-01T00:00:00.000Z", "b", "2026-01-01T00:00:00.000Z", "a"));
  // A mark is not newer than an identical one.
  EXPECT_FALSE(mark::is_newer("2026-01-01T00:00:00.000Z", "a", "2026-01-01T00:00:00.000Z", "a"));
  // A text that is no instant is compared as a text, not ranked below every instant.
  EXPECT_TRUE(mark::is_newer("later", "a", "2026-01-01T00:00:00.000Z", "a"));
  EXPECT_EQ(mark::of(object({{"updatedAt", "t"}, {"updatedBy", "d"}})), (mark::Mark{"t", "d"}));
  // Both members have to be texts; otherwise there is no mark at all.
  EXPECT_FALSE(mark::of(object({{"updatedAt", 3}, {"updatedBy", "d"}})));
  EXPECT_FALSE(mark::of(JSONValue("t")));
}

TEST(LinePatch, RecordsTheKeysThatDifferTheMarkAside) {
  LinePatch patch;
  EXPECT_TRUE(patch.is_empty());
  patch.set_from("cards", "c", object({{"a", 1}, {"updatedAt", "x"}}),
                 object({{"a", 1}, {"b", 2}, {"updatedAt", "y"}}));
  patch.set_from("cards", "d", object({{"a", 1}}), JSONValue::Object{});
  patch.set_from("cards", "e", object({{"a", 1}}), object({{"a", 1}}));
  // For c, the unchanged a and the differing updatedAt are left out, leaving b. For d, the key
  // that vanished is recorded as null. Line e has no difference and gets no entry, not even an
  // empty one.
  EXPECT_EQ(patch.json().canonical(), R"({"cards":{"c":{"b":2},"d":{"a":null}}})");

  LinePatch removals;
  removals.set("values", "v", "k", JSONValue());
  removals.set("values", "v", "m", std::nullopt);
  // A null value and no value are written alike, as null.
  EXPECT_EQ(removals.json().canonical(), R"({"values":{"v":{"k":null,"m":null}}})");

  LinePatch bare;
  bare.lines["cards"];
  // Unlike a line state, a patch holding just an empty table does not count as empty.
  EXPECT_FALSE(bare.is_empty());
}

}  // namespace
}  // namespace quillex::core_services
