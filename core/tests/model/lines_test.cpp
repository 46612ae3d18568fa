/*
 * Checks a state made of tables of lines plus tombstones: how it is read from JSON, changed,
 * copied, ordered and written back. Most tests fill a LineState through put, remove and
 * tombstones.insert, then compare its canonical text or its JSON value with a literal. The two
 * builders, StateValue and StateText, are fed the same lines as a LineState and must end with the
 * same result, so the state serves as their reference. The later tests cover what decides between
 * two versions of a line: the mark of instant and device, and the rule by which one tombstone wins
 * over another.
 */
#include "model/lines.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/lines_text.hpp"
#include "store/copy.hpp"

namespace quillex::model::lines {
namespace {

using quillex::json::object;
using quillex::json::Value;

// A text that isn't JSON and a state that is refused both give an empty optional. The added
// failure tells them apart, so a mistyped case can't pass as a refusal.
std::optional<LineState> read(std::string_view text) {
  auto value = quillex::json::decode(text);
  if (!value) ADD_FAILURE() << "not JSON: " << text;
  return value ? LineState::from_owned(std::move(*value)) : std::nullopt;
}

// write_canonical appends to its output, so the text starts empty here and what comes back is the
// written state alone.
std::string written(const LineState& state, const std::vector<std::string>& keys) {
  std::string out;
  state.write_canonical(keys, out);
  return out;
}

// Lists the lines as "table/id" in the order the state walks them, without sorting, so a test can
// see where a replaced or appended line stands.
std::vector<std::string> walk_tables(const LineState& state) {
  std::vector<std::string> walked;
  for (const auto& [name, lines] : state.tables) {
    for (const auto& [id, line] : lines) walked.push_back(std::string(name) + "/" + std::string(id));
  }
  return walked;
}

// Cards differ by family alone. The instant and device are fixed, and other tests rely on them:
// mark_of(card("f")) is expected to be kAt and "D1", so this text and kAt must stay equal.
Value card(std::string_view family) {
  return object({{"familyId", family}, {"updatedAt", "2026-01-02T03:04:05.678Z"}, {"updatedBy", "D1"}});
}

const std::string kAt = "2026-01-02T03:04:05.678Z";

}  // namespace

// Any one bad part refuses the whole state: a table that isn't an object, or a tombstone whose
// deletedBy is missing or whose final isn't a boolean. A line may be any JSON value, such as 5.
// Unknown members of a tombstone are dropped, and a final of null or false is written as no member
// at all.
TEST(LineState, ReadsTheJsonFormOrRefusesItWhole) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  };
  const Case cases[] = {
      {"[]", nullptr},
      {"\"cards\"", nullptr},
      {"{}", R"({"tombstones":{}})"},
      {R"({"cards":[]})", nullptr},
      {R"({"cards":{"a":{}},"lists":3})", nullptr},
      {R"({"cards":{}})", R"({"tombstones":{}})"},
      {R"({"cards":{"a":5}})", R"({"cards":{"a":5},"tombstones":{}})"},
      {R"({"tombstones":{"values/c.f":{"deletedAt":"t","deletedBy":"d","final":null}}})",
       R"({"tombstones":{"values/c.f":{"deletedAt":"t","deletedBy":"d"}}})"},
      {R"({"tombstones":{"cards/c":{"deletedAt":"t","deletedBy":"d","final":true,"x":1}}})",
       R"({"tombstones":{"cards/c":{"deletedAt":"t","deletedBy":"d","final":true}}})"},
      {R"({"tombstones":{"nokey":{"deletedAt":"t","deletedBy":"d","final":false}}})",
       R"({"tombstones":{"nokey":{"deletedAt":"t","deletedBy":"d"}}})"},
      {R"({"cards":{"a":1},"tombstones":{"cards/c":{"deletedAt":"t","deletedBy":"d","final":"yes"}}})",
       nullptr},
      {R"({"tombstones":{"cards/c":{"deletedAt":"t"}}})", nullptr},
      {R"({"tombstones":{"cards/c":{"deletedAt":"t","deletedBy":7}}})", nullptr},
      {R"({"tombstones":[]})", nullptr},
  };
  for (const Case& c : cases) {
    const auto state = read(c.text);
    if (!c.canonical) {
      EXPECT_FALSE(state.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(state.has_value()) << c.text;
    EXPECT_EQ(state->canonical(), c.canonical) << c.text;
    // Reads the same text again through from_value, which must agree with the from_owned used by
    // read. Dereferencing the decoded value is sound because read has already decoded this very
    // text.
    const auto copied = LineState::from_value(*quillex::json::decode(c.text));
    ASSERT_TRUE(copied.has_value()) << c.text;
    EXPECT_EQ(copied->canonical(), c.canonical) << c.text;
  }

  // A table without lines is kept in memory although the canonical text leaves it out, so finding
  // a table doesn't mean that the state holds something.
  const auto empty_table = read(R"({"cards":{}})");
  ASSERT_TRUE(empty_table.has_value());
  EXPECT_NE(empty_table->table("cards"), nullptr);
  EXPECT_EQ(empty_table->line_count(), 0u);
  EXPECT_TRUE(empty_table->is_empty());
}

TEST(LineState, ReadsTablesAndLinesInByteOrder) {
  // Tables, ids and tombstones are given in descending order here, so the ascending walk below
  // can't come from the order of the text.
  const auto state = read(R"({"values":{"y":1,"x":2},"cards":{"b":{},"a":{}},
      "tombstones":{"lists/z":{"deletedAt":"t","deletedBy":"d"},"lists/a":{"deletedAt":"t","deletedBy":"d"}}})");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(walk_tables(*state), (std::vector<std::string>{"cards/a", "cards/b", "values/x", "values/y"}));
  std::vector<std::string> dead;
  for (const auto& [key, tombstone] : state->tombstones) dead.emplace_back(key);
  EXPECT_EQ(dead, (std::vector<std::string>{"lists/a", "lists/z"}));
  // Tombstones count too: 4 lines and 2 tombstones make 6.
  EXPECT_EQ(state->line_count(), 6u);
}

TEST(LineState, PutsReplacesInPlaceAndRemovesForGood) {
  LineState state;
  state.put("cards", "b", card("f1"));
  state.put("values", "b.t", 1);
  state.put("cards", "a", card("f2"));
  state.put("cards", "b", card("f3"));  // replaced where it stands
  // Walking follows the order of the first put, for tables and ids alike: "b" stays ahead of "a"
  // after being replaced, and nothing is sorted.
  EXPECT_EQ(walk_tables(state), (std::vector<std::string>{"cards/b", "cards/a", "values/b.t"}));
  EXPECT_EQ(*state.get("cards", "b"), card("f3"));
  EXPECT_EQ(state.get("cards", "zz"), nullptr);
  EXPECT_EQ(state.get("nothing", "b"), nullptr);
  EXPECT_EQ(state.line("cards", "zz"), nullptr);

  state.tombstones.insert(LineState::key("cards", "a"), Tombstone{kAt, "D1", true});
  // Three lines and one tombstone: the second put of cards/b replaced a line and added none.
  EXPECT_EQ(state.line_count(), 4u);

  // remove hands back the line it took out, and null when there is none left, as the second call
  // shows. The tombstone of the same key stays, so the count falls from 4 to 3.
  const SharedLine taken = state.remove("cards", "a");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, card("f2"));
  EXPECT_EQ(state.remove("cards", "a"), nullptr);
  EXPECT_EQ(state.get("cards", "a"), nullptr);
  EXPECT_NE(state.tombstones.get("cards/a"), nullptr) << "remove leaves tombstones alone";
  EXPECT_EQ(state.line_count(), 3u);

  // The removed id stays indexed: putting it again changes nothing.
  state.put("cards", "a", card("f4"));
  // put_line is bound by the same rule as put: an id once removed from a table isn't brought back,
  // even with the very line that was taken out.
  state.put_line("cards", "a", taken);
  EXPECT_EQ(state.get("cards", "a"), nullptr);
  EXPECT_EQ(walk_tables(state), (std::vector<std::string>{"cards/b", "values/b.t"}));
  EXPECT_EQ(state.line_count(), 3u);

  // Emptied by removals, a table is still there but written as nothing.
  EXPECT_NE(state.remove("values", "b.t"), nullptr);
  EXPECT_NE(state.table("values"), nullptr);
  // Of the two tables just cards is written, since values has lost its only line. The tombstone of
  // cards/a is written although the line itself is gone.
  EXPECT_EQ(state.to_value(),
            quillex::json::decode(R"({"cards":{"b":)" + quillex::json::canonical(card("f3")) +
                                  R"(},"tombstones":{"cards/a":{"deletedAt":")" + kAt +
                                  R"(","deletedBy":"D1","final":true}}})"));
}

// append_line must lead to the same state as put_line once settled. Each script is played both
// ways, and the canonical text, the walking order and the count are compared, so a line in the
// wrong place shows even where the canonical text would hide it.
TEST(LineState, AppendedLinesEndAsPutOnes) {
  // (table, id, family): a repeated id, a removed one ("-" removes), a table taken out ("!" takes it).
  using Put = std::tuple<std::string, std::string, std::string>;
  // The first script repeats an id, which must keep its first place with the last value. The
  // second puts "a" again after its removal, which must leave just "b" and "c". The third takes
  // out the whole items table and then starts it afresh with "y".
  const std::vector<std::vector<Put>> scripts = {
      {{"cards", "a", "f1"}, {"values", "a.t", "f2"}, {"cards", "b", "f3"}, {"cards", "a", "f4"}},
      {{"cards", "a", "f1"},
       {"cards", "b", "f2"},
       {"cards", "a", "-"},
       {"cards", "a", "f3"},
       {"cards", "c", "f4"}},
      {{"cards", "a", "f1"},
       {"items", "x", "f2"},
       {"items", "", "!"},
       {"items", "y", "f3"},
       {"cards", "a", "f5"}},
  };
  const auto play = [](const std::vector<Put>& script, bool appends) {
    LineState state;
    for (const auto& [table, id, family] : script) {
      if (family == "-") {
        state.remove(table, id);
      } else if (family == "!") {
        // Taking the table out of the map goes around remove, so the state loses the table
        // together with its index of removed ids, unlike the "-" step, which leaves the table in
        // place.
        state.tables.take(table);
      } else if (appends) {
        state.append_line(table, id, std::make_shared<const Value>(card(family)));
      } else {
        state.put_line(table, id, std::make_shared<const Value>(card(family)));
      }
    }
    // Both ways settle before anything is read. The equality is promised for settled states, not
    // for one that still has freshly appended lines.
    state.settle();
    return std::tuple(state.canonical(), walk_tables(state), state.line_count());
  };
  for (std::size_t n = 0; n < scripts.size(); ++n) {
    EXPECT_EQ(play(scripts[n], true), play(scripts[n], false)) << "script " << n;
  }
}

// Lines are held by shared pointer, and the checks compare addresses, not contents: a line put
// into another state or carried along by a copy is the same object. Adding to or removing from the
// copy must leave the source as it was.
TEST(LineState, SharesLinesAcrossCopies) {
  LineState state;
  state.put("cards", "a", card("f"));
  const SharedLine line = state.line("cards", "a");
  LineState other;
  other.put_line("items", "a.f.x", line);
  EXPECT_EQ(other.line("items", "a.f.x").get(), line.get());

  LineState copy = state;
  EXPECT_EQ(copy.line("cards", "a").get(), line.get());
  copy.put("cards", "b", card("g"));
  copy.remove("cards", "a");
  EXPECT_EQ(state.line("cards", "a").get(), line.get());
  EXPECT_EQ(state.get("cards", "b"), nullptr);

  // A null pointer is stored as a line holding JSON null, so get returns a value to look at, not
  // the null that means the line is absent.
  other.put_line("cards", "n", nullptr);
  ASSERT_NE(other.get("cards", "n"), nullptr);
  EXPECT_TRUE(other.get("cards", "n")->is_null());
}

// An id may contain slashes but a table name may not, since the first slash ends the table:
// "cards/a/b" is table "cards" and id "a/b". Both parts must be non-empty, so "/a", "a/" and "//"
// are refused along with texts that have no slash.
TEST(LineState, KeysSplitAtTheFirstSlash) {
  EXPECT_EQ(LineState::key("cards", "a/b"), "cards/a/b");
  using Parts = LineState::KeyParts;
  EXPECT_EQ(LineState::split("a/b/c"), (Parts{"a", "b/c"}));
  EXPECT_EQ(LineState::split("a/b"), (Parts{"a", "b"}));
  for (const char* key : {"", "/", "ab", "/a", "a/", "//"}) EXPECT_FALSE(LineState::split(key)) << key;
}

TEST(LineState, ToValueAndTablesLeaveOutEmptyAndReservedTables) {
  EXPECT_EQ(LineState().to_value(), object({{"tombstones", object()}}));
  EXPECT_TRUE(LineState().into_tables().empty());

  LineState state;
  state.put("cards", "a", card("f"));
  state.put("tombstones", "x", 1);  // a table of the reserved name is never written as a table
  state.put("lists", "l", card("f"));
  state.remove("lists", "l");
  state.tombstones.insert("values/a.f", Tombstone{kAt, "D1", false});
  // Three tables went in and one comes out: "tombstones" is reserved and "lists" was emptied by
  // the removal. The tombstone isn't final, so its object has two members.
  const Value expected =
      object({{"cards", object({{"a", card("f")}})},
              {"tombstones", object({{"values/a.f", object({{"deletedAt", kAt}, {"deletedBy", "D1"}})}})}});
  EXPECT_EQ(state.to_value(), expected);
  // into_tables uses up the state it is called on, hence the copy: the original is still needed
  // below. Its result has neither the tombstones nor the tables that to_value leaves out.
  EXPECT_EQ(LineState(state).into_tables(), *object({{"cards", object({{"a", card("f")}})}}).as_object());

  // The round trip is compared through to_value, because the emptied and the reserved table are
  // not in the JSON and can't come back.
  const auto back = LineState::from_value(state.to_value());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->to_value(), expected);
}

// Built line by line, the JSON form is the state's own: the reserved table left out, a later line of a key
// in place of an earlier one, "tombstones" always there.
TEST(StateValue, BuildsTheJsonFormOfAState) {
  EXPECT_EQ(StateValue().take(), LineState().to_value());
  LineState state;
  StateValue built;
  // cards/a comes twice, with another table in between, so the builder must find the earlier line
  // again and end with family "h". The line in the reserved table must vanish from both sides.
  for (auto [table, id, family] : {std::tuple{"cards", "a", "f"},
                                   {"tombstones", "x", "f"},
                                   {"cards", "b", "g"},
                                   {"lists", "l", "f"},
                                   {"cards", "a", "h"}}) {
    state.put(table, id, card(family));
    built.put(table, id, card(family));
  }
  state.tombstones.insert("values/a.f", Tombstone{kAt, "D1", true});
  built.put_tombstone("values", "a.f", Tombstone{kAt, "D1", true});
  // take is called on an rvalue: the builder gives up what it has gathered and isn't used again.
  EXPECT_EQ(std::move(built).take(), state.to_value());
}

// Built line by line from texts, the canonical JSON is the state's own: ids in UTF-16 order, the reserved
// table left out, the last line or tombstone of a key kept, "tombstones" always there.
TEST(StateText, WritesTheCanonicalJsonOfAState) {
  EXPECT_EQ(StateText().take(), LineState().canonical());
  LineState state;
  StateText built;
  // The first id is U+FB01 and the fifth U+1F600. By bytes EF sorts before F0, but in UTF-16 the
  // emoji begins with D83D, below FB01, so it must be written first. The quote in the lists id has
  // to be escaped as well.
  for (auto [table, id, family] : {std::tuple{"cards", "\xEF\xAC\x81", "f"},
                                   {"tombstones", "x", "f"},
                                   {"cards", "b", "g"},
                                   {"lists", "l\"", "f"},
                                   {"cards", "\xF0\x9F\x98\x80", "f"},
                                   {"cards", "b", "h"},
                                   {"cards", "a", "f"}}) {
    state.put(table, id, card(family));
    built.put(table, id, card(family));
  }
  // values/a.f is given twice and must end with "D2". The line break in "D\n" must come out
  // escaped, just as it does in a line.
  for (auto [table, id, by] :
       {std::tuple{"values", "a.f", "D1"}, {"cards", "q", "D\n"}, {"values", "a.f", "D2"}}) {
    state.tombstones.insert(LineState::key(table, id), Tombstone{kAt, by, true});
    built.put_tombstone(table, id, Tombstone{kAt, by, true});
  }
  EXPECT_EQ(std::move(built).take(), state.canonical());
}

// Lines far larger than the first block of storage, and thousands of small ones after them put in reverse
// order, come out whole and in order.
TEST(StateText, KeepsLargeAndManyLinesWhole) {
  LineState state;
  StateText built;
  const std::string long_text(200'000, 'x');
  for (int n = 0; n < 3; ++n) {
    const std::string id = "big" + std::to_string(n);
    state.put("lists", id, object({{"name", long_text + std::to_string(n)}}));
    built.put("lists", id, object({{"name", long_text + std::to_string(n)}}));
  }
  // Ids sort as text, not as numbers: "card-10" comes before "card-2". Counting down from 5000
  // therefore gives an order far from the sorted one, and the lists put first must still end up
  // after the cards.
  for (int n = 5000; n > 0; --n) {
    const std::string id = "card-" + std::to_string(n);
    state.put("cards", id, card(std::to_string(n)));
    // put_text takes a line already written as canonical JSON, while put above takes a value. Both
    // feed one builder and must mix freely.
    built.put_text("cards", id, quillex::json::canonical(card(std::to_string(n))));
  }
  EXPECT_EQ(std::move(built).take(), state.canonical());
}

// The expected text is spelled out in full, since the other tests compare against canonical()
// itself. Tables and tombstones share one sorted level, so "tombstones" stands between "lists" and
// "values"; members within a line are sorted too, with cardId before value.
TEST(LineState, WritesCanonicalJson) {
  LineState state;
  state.put("values", "a.f", object({{"value", "\xC3\xA9t\xC3\xA9"}, {"cardId", "a"}}));
  state.put("lists", "l", object({{"name", "L"}, {"rank", 1.5}}));
  state.put("cards", "\xEF\xAC\x81", card("f"));      // U+FB01
  state.put("cards", "\xF0\x9F\x98\x80", card("f"));  // U+1F600: before U+FB01 in UTF-16 order
  state.put("cards", "z", card("f"));
  state.put("tombstones", "x", 1);
  state.tombstones.insert("zz/y", Tombstone{kAt, "D\n", true});
  state.tombstones.insert("cards/q", Tombstone{kAt, "D1", false});

  const std::string text = state.canonical();
  EXPECT_EQ(text, "{\"cards\":{\"z\":" + quillex::json::canonical(card("f")) +
                      ",\"\xF0\x9F\x98\x80\":" + quillex::json::canonical(card("f")) +
                      ",\"\xEF\xAC\x81\":" + quillex::json::canonical(card("f")) +
                      R"(},"lists":{"l":{"name":"L","rank":1.5}},"tombstones":{"cards/q":{"deletedAt":")" +
                      kAt + R"(","deletedBy":"D1"},"zz/y":{"deletedAt":")" + kAt +
                      R"(","deletedBy":"D\n","final":true}},"values":{"a.f":{"cardId":"a","value":"été"}}})");
  // Three paths must meet in the same bytes: writing the state directly, canonicalising that text
  // again, and writing the value from to_value.
  EXPECT_EQ(quillex::json::canonical_json(text), text);
  EXPECT_EQ(text, quillex::json::canonical(state.to_value()));

  std::string appended = "prefix";
  // No list of keys means the whole state, unlike an empty list, which names nothing. The prefix
  // must survive, as the text is appended.
  state.write_canonical(std::nullopt, appended);
  EXPECT_EQ(appended, "prefix" + text);
}

TEST(LineState, WritesOnlyTheNamedKeys) {
  LineState state;
  state.put("cards", "a", 1);
  state.put("cards", "b", 2);
  state.put("values", "a.f", 3);
  state.put("tombstones", "x", 4);
  state.tombstones.insert("cards/b", Tombstone{"t", "d", true});
  state.tombstones.insert("lists/l", Tombstone{"t", "d", false});
  state.tombstones.insert("nosplit", Tombstone{"t", "d", false});

  // A key named twice is written once, and keys that don't split into table and id name nothing.
  EXPECT_EQ(written(state, {"cards/a", "cards/a", "abc", "/cards", "cards/"}),
            R"({"cards":{"a":1},"tombstones":{}})");
  EXPECT_EQ(written(state, {"cards/b"}),
            R"({"tombstones":{"cards/b":{"deletedAt":"t","deletedBy":"d","final":true}}})")
      << "a tombstone wins over a line of the same key";
  // The order and repetition of the requested keys don't matter: the output has the canonical
  // order.
  EXPECT_EQ(
      written(state, {"values/a.f", "lists/l", "cards/a", "lists/l"}),
      R"({"cards":{"a":1},"tombstones":{"lists/l":{"deletedAt":"t","deletedBy":"d"}},"values":{"a.f":3}})");
  // Each of these keys finds nothing: an absent line, the reserved table, a key without a slash
  // and an absent table. "nosplit" does have a tombstone, yet it can't be asked for by name.
  for (const std::vector<std::string>& nothing :
       {std::vector<std::string>{}, {"cards/zz", "tombstones/x", "nosplit", "none/a"}}) {
    EXPECT_EQ(written(state, nothing), R"({"tombstones":{}})");
  }
  EXPECT_EQ(LineState().canonical(), R"({"tombstones":{}})");
}

TEST(LineState, OrdersKeysForSending) {
  LineState state;
  state.put("views", "v", 1);
  state.put("cards", "b", 1);
  state.put("cards", "a", 1);
  state.put("zeta", "z", 1);
  state.put("alpha", "z", 1);
  state.put("listMembers", "l.a", 1);
  state.tombstones.insert("families/f", Tombstone{"t", "d", false});
  state.tombstones.insert("cards/b", Tombstone{"t", "d", true});  // also a line: sent once
  state.tombstones.insert("nosplit", Tombstone{"t", "d", false});
  // The order is neither that of insertion nor alphabetical for the first four tables: families
  // lead, then cards, listMembers and views. Tables outside that sequence, alpha and zeta, follow
  // by name. Ids are sorted within a table, and the key without a slash is left out.
  EXPECT_EQ(state.ordered_keys(),
            (std::vector<std::string>{"families/f", "cards/a", "cards/b", "listMembers/l.a", "views/v",
                                      "alpha/z", "zeta/z"}));
  EXPECT_TRUE(LineState().ordered_keys().empty());
}

TEST(LineState, GathersTouchedCardsAndTombstonePairs) {
  LineState only_values;
  only_values.tombstones.insert("values/c.f", Tombstone{"t", "d", false});
  EXPECT_TRUE(only_values.touched_cards().empty());

  LineState state;
  state.tombstones.insert("listMembers/l1.c9", Tombstone{"t", "d", false});
  state.tombstones.insert("listMembers/nodot", Tombstone{"t", "d", false});
  state.tombstones.insert("cards/c0", Tombstone{"t", "d", true});
  state.tombstones.insert("nosplit", Tombstone{"t", "d", false});
  state.put("listMembers", "l1.c3", object({{"cardId", "c3"}, {"listId", "l1"}}));
  state.put("values", "c2.f", object({{"cardId", "c2"}}));
  state.put("values", "c1.f", object({{"cardId", "c1"}}));
  state.put("values", "x.f", object({{"cardId", 5}}));
  state.put("items", "c4.f.p", 7);
  state.put("cards", "c1", card("f"));
  // c9 comes from the tombstone id "l1.c9", after the dot, and c3, c2 and c1 from the cardId of
  // their lines. A tombstone of a card or a value adds none, nor does a cardId that isn't text or
  // a line that isn't an object, so c0 and c4 are absent.
  EXPECT_EQ(state.touched_cards().members(), (std::vector<std::string>{"c1", "c2", "c3", "c9"}));

  // Pairs keep the order in which the tombstones were inserted, and the key that can't be split is
  // skipped.
  EXPECT_EQ(state.tombstone_pairs(),
            (std::vector<std::pair<std::string, std::string>>{
                {"listMembers", "l1.c9"}, {"listMembers", "nodot"}, {"cards", "c0"}}));
}

// A mark needs both members as text, but their content isn't judged: an empty device or a text
// that is no instant still makes a mark. restamped sets both members, adding them where missing,
// and returns a line that isn't an object unchanged.
TEST(Marks, ReadTheMarkOfALine) {
  EXPECT_EQ(mark_of(card("f")), (Mark{kAt, "D1"}));
  EXPECT_EQ(mark_of(object({{"updatedAt", "not an instant"}, {"updatedBy", ""}})),
            (Mark{"not an instant", ""}));
  EXPECT_FALSE(mark_of(object({{"updatedAt", kAt}})));
  EXPECT_FALSE(mark_of(object({{"updatedAt", kAt}, {"updatedBy", 1}})));
  EXPECT_FALSE(mark_of("text"));
  EXPECT_EQ(mark_of_fields(*card("f").as_object()), (Mark{kAt, "D1"}));

  EXPECT_EQ(restamped(card("f"), "2027-01-01T00:00:00.000Z", "D2"),
            object({{"familyId", "f"}, {"updatedAt", "2027-01-01T00:00:00.000Z"}, {"updatedBy", "D2"}}));
  EXPECT_EQ(restamped(object(), "a", "b"), object({{"updatedAt", "a"}, {"updatedBy", "b"}}));
  // A mark of another kind is replaced, and a longer text leaves none of its bytes behind.
  EXPECT_EQ(
      restamped(object({{"updatedAt", 5}, {"updatedBy", "a device named at length, beyond a short text"}}),
                "a", "b"),
      object({{"updatedAt", "a"}, {"updatedBy", "b"}}));
  EXPECT_EQ(restamped("line", "a", "b"), Value("line"));
}

// The form is exact: milliseconds, a capital T and Z, a real calendar date and a year from 0001 to
// 2999. So 29 February passes in 2024 and fails in 2023, and hour 24 is refused.
TEST(Marks, RecogniseMarkInstants) {
  struct Case {
    const char* text;
    bool mark;
  };
  const Case cases[] = {
      {"2026-01-02T03:04:05.678Z", true},  {"0001-01-01T00:00:00.000Z", true},
      {"2999-12-31T23:59:59.999Z", true},  {"2024-02-29T00:00:00.000Z", true},
      {"0000-01-01T00:00:00.000Z", false}, {"3000-01-01T00:00:00.000Z", false},
      {"9999-12-31T23:59:59.999Z", false}, {"2023-02-29T00:00:00.000Z", false},
      {"2023-02-30T00:00:00.000Z", false}, {"2026-01-02T03:04:05Z", false},
      {"2026-01-02T03:04:05.678z", false}, {"2026-01-02T24:00:00.000Z", false},
      {"2026-01-02 03:04:05.678Z", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_mark_instant(c.text), c.mark) << c.text;
}

TEST(Marks, OrderByInstantThenDevice) {
  const std::string early = "2026-01-01T00:00:00.000Z";
  const std::string late = "2026-01-01T00:00:00.001Z";
  struct Case {
    std::string a_at, a_by, b_at, b_by;
    bool newer;
  };
  // Equal instants fall back to the device, and full equality is not newer, so neither of two
  // identical marks replaces the other. In the last case byte C3 is 195 and "z" is 122; read as
  // signed, C3 would be negative and the result would flip.
  const Case cases[] = {
      {late, "A", early, "B", true},
      {early, "B", late, "A", false},
      {early, "B", early, "A", true},
      {early, "A", early, "B", false},
      {early, "A", early, "A", false},
      {early, "AB", early, "A", true},
      {"9999-12-31T23:59:59.999Z", "Z", early, "A", false},  // not a mark instant: never newer
      {early, "A", "9999-12-31T23:59:59.999Z", "Z", true},
      {"zzz", "A", "yyy", "A", true},  // neither is a mark instant: by bytes
      {"2026", "A", "2026-01-01T00:00:00Z", "A", false},
      {"\xC3\xA9", "A", "z", "A", true},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer(c.a_at, c.a_by, c.b_at, c.b_by), c.newer)
        << c.a_at << " " << c.a_by << " / " << c.b_at;
  }
}

TEST(Tombstones, ReadWriteAndWin) {
  const Tombstone final_old{"2026-01-01T00:00:00.000Z", "A", true};
  const Tombstone plain_new{"2026-06-01T00:00:00.000Z", "A", false};
  const Tombstone plain_old{"2026-01-01T00:00:00.000Z", "B", false};
  // Being final outweighs the instant: the final tombstone of January wins over the plain one of
  // June, and not the other way round. Between two plain ones the newer mark wins, and a tombstone
  // doesn't win over itself.
  EXPECT_TRUE(final_old.wins_over(plain_new));
  EXPECT_FALSE(plain_new.wins_over(final_old));
  EXPECT_TRUE(plain_new.wins_over(plain_old));
  EXPECT_FALSE(plain_old.wins_over(plain_new));
  EXPECT_FALSE(plain_old.wins_over(plain_old));

  EXPECT_EQ(final_old.to_value(),
            object({{"deletedAt", "2026-01-01T00:00:00.000Z"}, {"deletedBy", "A"}, {"final", true}}));
  EXPECT_EQ(plain_old.to_value(), object({{"deletedAt", "2026-01-01T00:00:00.000Z"}, {"deletedBy", "B"}}));
  // The round trip holds for the plain one too, because a missing final member reads back as
  // false.
  for (const Tombstone& t : {final_old, plain_new}) EXPECT_EQ(Tombstone::from_value(t.to_value()), t);
  EXPECT_FALSE(Tombstone::from_value("t"));
  EXPECT_EQ(Tombstone::from_value(object({{"deletedAt", ""}, {"deletedBy", ""}, {"final", false}})),
            (Tombstone{"", "", false}));
}

TEST(LineVersion, WeighsItsText) {
  using quillex::store::copy::LineVersion;
  EXPECT_EQ(LineVersion().text_bytes(10), 0u);
  // The sum is the argument 10, a fixed 40, 24 bytes of instant and 5 of device: 79. A line adds
  // its canonical text in place of the last two, so JSON null with argument 0 weighs 40 + 4 = 44.
  EXPECT_EQ(LineVersion(Tombstone{std::string(24, '2'), "D1234", true}).text_bytes(10), 79u);
  const Value line = object({{"b", 1}, {"a", "x"}});  // {"a":"x","b":1}: 15 bytes
  EXPECT_EQ(LineVersion(std::make_shared<const Value>(line)).text_bytes(3), 3u + 40u + 15u);
  EXPECT_EQ(LineVersion(SharedLine()).text_bytes(0), 44u) << "a null pointer holds JSON null";
}

}  // namespace quillex::model::lines
