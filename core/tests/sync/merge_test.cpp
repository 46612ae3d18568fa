/*
 * Checks how states merge: which version of a line wins, how tombstones and lines of one key
 * settle, and how a parent's deletion spreads to the lines that hang on it. Most cases are JSON
 * texts, with instants written as @n, that helpers turn into states; inputs are merged in one call
 * and compared with the expected state by canonical text. That text does not show arrival order,
 * shared lines or leftovers in the keyed maps, so the last two tests build states by hand and look
 * at the result directly.
 */
#include "sync/merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_texts.hpp"

namespace quillex::sync {
namespace {

using quillex::model::lines::LineState;
using quillex::model::lines::Tombstone;
using quillex::testing::expand;
using quillex::testing::state;
using quillex::testing::value;

std::string merged(const std::vector<const char*>& texts) {
  std::vector<LineState> states;
  for (const char* text : texts) states.push_back(state(text));
  // Pointers are taken in a second loop, once the vector of states has stopped growing. Taken
  // while it grows, they would dangle as soon as it moved its elements.
  std::vector<const LineState*> pointers;
  for (const LineState& s : states) pointers.push_back(&s);
  return merge::merge(pointers).canonical();
}

// Keys come in the order the map holds them, unsorted, so a test can tell a tombstone replaced in
// place from one added at the end.
std::vector<std::string> tombstone_keys(const LineState& s) {
  std::vector<std::string> keys;
  for (const auto& [key, tombstone] : s.tombstones) keys.emplace_back(key);
  return keys;
}

// Keys are grouped by table, so the list shows both the order of the tables and the order of the
// lines inside each.
std::vector<std::string> line_keys(const LineState& s) {
  std::vector<std::string> keys;
  for (const auto& [name, lines] : s.tables) {
    for (const auto& [id, line] : lines) keys.push_back(LineState::key(name, id));
  }
  return keys;
}

}  // namespace

// wins is not a full ordering. It is false both ways for equal versions, such as v 1 against 1.0,
// which share one canonical text, and also when either side lacks a complete mark. A false answer
// therefore does not mean that the other version wins.
TEST(Merge, WinsByMarkThenByCanonicalText) {
  struct Case {
    const char* candidate;
    const char* current;
    bool wins;
  };
  // The instant is compared before the device: 2026-03-01 beats its prefix 2026-03 although device
  // B is greater than A. The row with the years 3000 and 0001 shows that 0001 is a mark instant
  // and 3000 is not: as two plain texts, 3 would beat 0 and the candidate would win. Devices
  // compare as text too, so AB beats its prefix A.
  const Case cases[] = {
      {R"({"updatedAt":"@2","updatedBy":"A"})", R"({"updatedAt":"@1","updatedBy":"B"})", true},
      {R"({"updatedAt":"@1","updatedBy":"B"})", R"({"updatedAt":"@2","updatedBy":"A"})", false},
      {R"({"updatedAt":"@1","updatedBy":"B"})", R"({"updatedAt":"@1","updatedBy":"A"})", true},
      {R"({"updatedAt":"@1","updatedBy":"AB"})", R"({"updatedAt":"@1","updatedBy":"A"})", true},
      {R"({"updatedAt":"@1","updatedBy":"A","v":"b"})", R"({"updatedAt":"@1","updatedBy":"A","v":"a"})",
       true},
      {R"({"updatedAt":"@1","updatedBy":"A","v":"a"})", R"({"updatedAt":"@1","updatedBy":"A","v":"b"})",
       false},
      {R"({"updatedAt":"@1","updatedBy":"A","v":1})", R"({"updatedAt":"@1","updatedBy":"A","v":1.0})", false},
      // A mark instant beats any other text, whatever its date.
      {R"({"updatedAt":"2090-01-01T00:00:00Z","updatedBy":"Z"})", R"({"updatedAt":"@1","updatedBy":"A"})",
       false},
      {R"({"updatedAt":"@1","updatedBy":"A"})", R"({"updatedAt":"2090-01-01T00:00:00Z","updatedBy":"Z"})",
       true},
      {R"({"updatedAt":"3000-01-01T00:00:00.000Z","updatedBy":"A"})",
       R"({"updatedAt":"0001-01-01T00:00:00.000Z","updatedBy":"A"})", false},
      // Between two texts that are not mark instants, bytes decide; a prefix is the smaller.
      {R"({"updatedAt":"2026-03-01","updatedBy":"A"})", R"({"updatedAt":"2026-03","updatedBy":"B"})", true},
      // A version without a complete mark never wins, and nothing beats it.
      {R"({"updatedAt":"@9"})", R"({"updatedAt":"@1","updatedBy":"A"})", false},
      {R"({"updatedAt":"@9","updatedBy":"A"})", R"({"updatedAt":"@1"})", false},
      {R"({"updatedAt":"@9","updatedBy":7})", R"({"updatedAt":"@1","updatedBy":"A"})", false},
      {R"({"updatedAt":"@9","updatedBy":"A"})", R"([1])", false},
  };
  for (const Case& c : cases) {
    // Each row is asked in one direction only, so the swapped question needs a row of its own.
    EXPECT_EQ(merge::wins(value(c.candidate), value(c.current)), c.wins)
        << c.candidate << " over " << c.current;
  }
}

// The rows fix an order of steps. Deletions in the parent tables become final first: the card at
// @9 falls to a tombstone at @1 that was not final in the input. Next a line meets the tombstone
// of its own key, and only a line that survives can be taken by its parent. So with card c
// deleted, a value at @3 beats its tombstone at @1 and then leaves a final one at @3, while
// against a tombstone at @5 it is already gone and that tombstone stays as it was, not final.
TEST(Merge, EdgeCases) {
  // Expected results are written in the same shorthand as the inputs and go through the same
  // parser, so spacing and line breaks in the literals do not matter.
  struct Case {
    const char* what;
    // One text per state, in merge order. Where a deletion and its victims stand in separate
    // inputs, the reversed run also covers lines that arrive before the deletion that takes them.
    std::vector<const char*> inputs;
    const char* expected;
    bool either_order;  // the same result with the inputs reversed
  };
  // In the family row, families/f is final at @1. Card c names f and becomes a tombstone with its
  // own mark, @2; value c.d names card c and follows at @3, so one merge has to walk the whole
  // chain. Time plays no part: the view at @5 falls to the deletion at @1. A layout without a
  // familyId belongs to the family its id names, so layout f dies. Layout g, whose familyId is the
  // number 7, lives because family g does.
  const Case cases[] = {
      {"the newer instant wins from either side",
       {R"({"values":{"c.d":{"v":"old","updatedAt":"@1","updatedBy":"B"}}})",
        R"({"values":{"c.d":{"v":"new","updatedAt":"@2","updatedBy":"A"}}})"},
       R"({"values":{"c.d":{"v":"new","updatedAt":"@2","updatedBy":"A"}}})",
       true},
      {"at one instant the greater device id wins",
       {R"({"values":{"c.d":{"v":"a","updatedAt":"@1","updatedBy":"A"}}})",
        R"({"values":{"c.d":{"v":"b","updatedAt":"@1","updatedBy":"B"}}})"},
       R"({"values":{"c.d":{"v":"b","updatedAt":"@1","updatedBy":"B"}}})",
       true},
      {"one mark, two contents: the greater canonical text wins",
       {R"({"values":{"c.d":{"v":"b","updatedAt":"@1","updatedBy":"A"}}})",
        R"({"values":{"c.d":{"v":"a","updatedAt":"@1","updatedBy":"A"}}})"},
       R"({"values":{"c.d":{"v":"b","updatedAt":"@1","updatedBy":"A"}}})",
       true},
      {"a 20-character instant decades later loses to a mark instant",
       {R"({"cards":{"c":{"updatedAt":"2090-01-01T00:00:00Z","updatedBy":"Z"}}})",
        R"({"cards":{"c":{"updatedAt":"@1","updatedBy":"A"}}})"},
       R"({"cards":{"c":{"updatedAt":"@1","updatedBy":"A"}}})",
       true},
      {"lines without a complete mark leave, even alone",
       {R"({"values":{"a":{"updatedAt":"@1"},"b":{"updatedAt":"@1","updatedBy":7},"c":{"updatedBy":"A"},
            "d":5,"e":{"updatedAt":"@1","updatedBy":"A"}},"notes":{"n":null}})"},
       R"({"values":{"e":{"updatedAt":"@1","updatedBy":"A"}}})",
       false},
      {"a newer version without a complete mark does not replace one with a mark",
       {R"({"values":{"x":{"updatedAt":"@1","updatedBy":"A"}}})", R"({"values":{"x":{"updatedAt":"@9"}}})"},
       R"({"values":{"x":{"updatedAt":"@1","updatedBy":"A"}}})",
       true},
      {"deletions of the four parent tables become final; others keep their finality",
       {R"({"tombstones":{"cards/c":{"deletedAt":"@1","deletedBy":"A"},"lists/l":{"deletedAt":"@1","deletedBy":"A"},
            "fields/d":{"deletedAt":"@1","deletedBy":"A"},"families/f":{"deletedAt":"@1","deletedBy":"A"},
            "folders/o":{"deletedAt":"@1","deletedBy":"A"},"values/c.d":{"deletedAt":"@1","deletedBy":"A"},
            "values/e.d":{"deletedAt":"@1","deletedBy":"A","final":true}}})"},
       R"({"tombstones":{"cards/c":{"deletedAt":"@1","deletedBy":"A","final":true},
            "lists/l":{"deletedAt":"@1","deletedBy":"A","final":true},
            "fields/d":{"deletedAt":"@1","deletedBy":"A","final":true},
            "families/f":{"deletedAt":"@1","deletedBy":"A","final":true},
            "folders/o":{"deletedAt":"@1","deletedBy":"A"},"values/c.d":{"deletedAt":"@1","deletedBy":"A"},
            "values/e.d":{"deletedAt":"@1","deletedBy":"A","final":true}}})",
       false},
      {"keys without a usable slash are merged by mark, never made final",
       {R"({"tombstones":{"cards":{"deletedAt":"@1","deletedBy":"A"},"cards/":{"deletedAt":"@1","deletedBy":"A"},
            "/c":{"deletedAt":"@2","deletedBy":"A"}}})",
        R"({"tombstones":{"cards":{"deletedAt":"@2","deletedBy":"A"},"/c":{"deletedAt":"@1","deletedBy":"B"}}})"},
       R"({"tombstones":{"cards":{"deletedAt":"@2","deletedBy":"A"},"cards/":{"deletedAt":"@1","deletedBy":"A"},
            "/c":{"deletedAt":"@2","deletedBy":"A"}}})",
       true},
      {"an older final tombstone beats a newer one that is not",
       {R"({"tombstones":{"values/x":{"deletedAt":"@1","deletedBy":"A","final":true}}})",
        R"({"tombstones":{"values/x":{"deletedAt":"@5","deletedBy":"B"}}})"},
       R"({"tombstones":{"values/x":{"deletedAt":"@1","deletedBy":"A","final":true}}})",
       true},
      {"of two tombstones alike in finality the newer mark stays",
       {R"({"tombstones":{"values/x":{"deletedAt":"@3","deletedBy":"A"},"cards/c":{"deletedAt":"@1","deletedBy":"B"}}})",
        R"({"tombstones":{"values/x":{"deletedAt":"@3","deletedBy":"B"},"cards/c":{"deletedAt":"@2","deletedBy":"A","final":true}}})"},
       R"({"tombstones":{"values/x":{"deletedAt":"@3","deletedBy":"B"},
            "cards/c":{"deletedAt":"@2","deletedBy":"A","final":true}}})",
       true},
      {"a line and a tombstone with one mark: the tombstone stays",
       {R"({"values":{"c.d":{"updatedAt":"@1","updatedBy":"A"}}})",
        R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"}}})"},
       R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"}}})",
       true},
      {"a line one millisecond newer than a tombstone that is not final: the tombstone goes",
       {R"({"values":{"c.d":{"updatedAt":"@2","updatedBy":"A"}}})",
        R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"}}})"},
       R"({"values":{"c.d":{"updatedAt":"@2","updatedBy":"A"}}})",
       true},
      {"a line newer than a final tombstone of its key is dropped",
       {R"({"values":{"c.d":{"updatedAt":"@9","updatedBy":"A"}},"cards":{"c":{"updatedAt":"@9","updatedBy":"A"}}})",
        R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A","final":true},
            "cards/c":{"deletedAt":"@1","deletedBy":"A"}}})"},
       R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A","final":true},
            "cards/c":{"deletedAt":"@1","deletedBy":"A","final":true}}})",
       true},
      {"a card deleted for good takes its values, items and memberships, each with its own mark",
       {R"({"tombstones":{"cards/c":{"deletedAt":"@5","deletedBy":"A"}}})",
        R"({"values":{"c.d":{"cardId":"c","fieldId":"d","updatedAt":"@7","updatedBy":"B"},
                      "e.d":{"cardId":"e","fieldId":"d","updatedAt":"@7","updatedBy":"B"}},
            "items":{"c.d.1":{"cardId":"c","fieldId":"d","updatedAt":"@3","updatedBy":"B"}},
            "listMembers":{"l.c":{"listId":"l","cardId":"c","updatedAt":"@8","updatedBy":"C"}}})"},
       R"({"values":{"e.d":{"cardId":"e","fieldId":"d","updatedAt":"@7","updatedBy":"B"}},
           "tombstones":{"cards/c":{"deletedAt":"@5","deletedBy":"A","final":true},
            "values/c.d":{"deletedAt":"@7","deletedBy":"B","final":true},
            "items/c.d.1":{"deletedAt":"@3","deletedBy":"B","final":true},
            "listMembers/l.c":{"deletedAt":"@8","deletedBy":"C","final":true}}})",
       true},
      {"a family deleted for good takes its cards and, through them, their values in one merge",
       {R"({"families":{"g":{"updatedAt":"@1","updatedBy":"A"}},
            "fields":{"d":{"familyId":"g","updatedAt":"@1","updatedBy":"A"}},
            "cards":{"c":{"familyId":"f","updatedAt":"@2","updatedBy":"A"},
                     "k":{"familyId":"g","updatedAt":"@2","updatedBy":"A"}},
            "values":{"c.d":{"cardId":"c","fieldId":"d","updatedAt":"@3","updatedBy":"A"},
                      "k.d":{"cardId":"k","fieldId":"d","updatedAt":"@3","updatedBy":"A"}},
            "layouts":{"f":{"updatedAt":"@4","updatedBy":"A"},"g":{"familyId":7,"updatedAt":"@4","updatedBy":"A"},
                       "x":{"familyId":"f","updatedAt":"@4","updatedBy":"A"}},
            "views":{"v":{"listId":"l","familyId":"f","updatedAt":"@5","updatedBy":"A"}}})",
        R"({"tombstones":{"families/f":{"deletedAt":"@1","deletedBy":"B","final":true}}})"},
       R"({"families":{"g":{"updatedAt":"@1","updatedBy":"A"}},
           "fields":{"d":{"familyId":"g","updatedAt":"@1","updatedBy":"A"}},
           "cards":{"k":{"familyId":"g","updatedAt":"@2","updatedBy":"A"}},
           "values":{"k.d":{"cardId":"k","fieldId":"d","updatedAt":"@3","updatedBy":"A"}},
           "layouts":{"g":{"familyId":7,"updatedAt":"@4","updatedBy":"A"}},
           "tombstones":{"families/f":{"deletedAt":"@1","deletedBy":"B","final":true},
            "cards/c":{"deletedAt":"@2","deletedBy":"A","final":true},
            "values/c.d":{"deletedAt":"@3","deletedBy":"A","final":true},
            "layouts/f":{"deletedAt":"@4","deletedBy":"A","final":true},
            "layouts/x":{"deletedAt":"@4","deletedBy":"A","final":true},
            "views/v":{"deletedAt":"@5","deletedBy":"A","final":true}}})",
       true},
      {"a line that beat its own tombstone still dies with its parent, leaving a final tombstone",
       {R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"},
                          "cards/c":{"deletedAt":"@2","deletedBy":"A"}}})",
        R"({"values":{"c.d":{"cardId":"c","updatedAt":"@3","updatedBy":"B"}}})"},
       R"({"tombstones":{"cards/c":{"deletedAt":"@2","deletedBy":"A","final":true},
            "values/c.d":{"deletedAt":"@3","deletedBy":"B","final":true}}})",
       true},
      {"a tombstone that is not final survives beside a dead parent",
       {R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"A"},
                          "cards/c":{"deletedAt":"@2","deletedBy":"A"}}})",
        R"({"values":{"c.d":{"cardId":"c","updatedAt":"@3","updatedBy":"B"}}})"},
       R"({"tombstones":{"cards/c":{"deletedAt":"@2","deletedBy":"A","final":true},
            "values/c.d":{"deletedAt":"@5","deletedBy":"A"}}})",
       true},
      {"a final tombstone whose key does not split kills nothing",
       {R"({"tombstones":{"cards/":{"deletedAt":"@1","deletedBy":"A","final":true}},
            "values":{".d":{"cardId":"","updatedAt":"@3","updatedBy":"B"}},
            "cards":{"":{"updatedAt":"@3","updatedBy":"B"}}})"},
       R"({"tombstones":{"cards/":{"deletedAt":"@1","deletedBy":"A","final":true}},
           "values":{".d":{"cardId":"","updatedAt":"@3","updatedBy":"B"}},
           "cards":{"":{"updatedAt":"@3","updatedBy":"B"}}})",
       false},
  };
  for (const Case& c : cases) {
    // In the last row, cards/ has an empty id, so even though it is final it takes neither the
    // card with an empty id nor the value whose cardId is empty.
    const std::string expected = state(c.expected).canonical();
    EXPECT_EQ(merged(c.inputs), expected) << c.what;
    // The rows marked false have a single input, so reversing them would test nothing.
    if (c.either_order) {
      EXPECT_EQ(merged(std::vector<const char*>(c.inputs.rbegin(), c.inputs.rend())), expected) << c.what;
    }
    // An empty state anywhere in the sequence changes nothing.
    std::vector<const char*> padded = {"{}"};
    padded.insert(padded.end(), c.inputs.begin(), c.inputs.end());
    padded.push_back("{}");
    // The padding also sends the single-input rows through a merge of three states.
    EXPECT_EQ(merged(padded), expected) << c.what;
  }
}

TEST(Merge, KeepsFirstArrivalOrderAndSharesLines) {
  // Tables and lines are put in out of alphabetical order, so that a result which sorted its keys
  // would fail. The received state brings one new table, one newer version and one new line in a
  // known table.
  LineState base;
  base.put("values", "b", value(R"({"updatedAt":"@1","updatedBy":"A"})"));
  base.put("cards", "a", value(R"({"updatedAt":"@1","updatedBy":"A"})"));
  base.put("values", "a", value(R"({"updatedAt":"@1","updatedBy":"A"})"));
  base.tombstones.insert("values/x", Tombstone{expand("@1"), "A", false});
  base.tombstones.insert("values/y", Tombstone{expand("@1"), "A", false});
  LineState received;
  received.put("lists", "l", value(R"({"updatedAt":"@1","updatedBy":"A"})"));
  received.put("cards", "a", value(R"({"updatedAt":"@2","updatedBy":"A"})"));
  received.put("values", "c", value(R"({"updatedAt":"@1","updatedBy":"A"})"));
  received.tombstones.insert("values/z", Tombstone{expand("@1"), "A", false});
  received.tombstones.insert("values/x", Tombstone{expand("@2"), "A", false});
  // Both texts are taken before the merge. Lines are shared between inputs and result, so a merge
  // that edited a line in place would change its input as well, and the last two checks would
  // catch it.
  const std::string base_text = base.canonical();
  const std::string received_text = received.canonical();

  const LineState result = merge::merge(base, received);
  // Known tables keep their place: values stays first and gains c at its end, cards/a changes
  // version without moving, and lists, new in the received state, comes last.
  EXPECT_EQ(line_keys(result),
            (std::vector<std::string>{"values/b", "values/a", "values/c", "cards/a", "lists/l"}));
  // The received state names z before x, yet x keeps its first place and z goes to the end.
  EXPECT_EQ(tombstone_keys(result), (std::vector<std::string>{"values/x", "values/y", "values/z"}));
  EXPECT_EQ(result.tombstones.get("values/x")->deleted_at, expand("@2")) << "replaced in place";

  // Comparing addresses, not contents, proves that the winning line is the very object of the
  // input it came from: base for values/b, received for cards/a at @2.
  EXPECT_EQ(result.line("values", "b").get(), base.line("values", "b").get());
  EXPECT_EQ(result.line("cards", "a").get(), received.line("cards", "a").get());
  EXPECT_EQ(base.canonical(), base_text);
  EXPECT_EQ(received.canonical(), received_text);
}

// Merging removes lines and tombstones and may put a tombstone back under a key it took out. A keyed map
// never takes back a key taken out of it, so the result must hold no such key: every key it lacks can be
// set again.
TEST(Merge, ResultHoldsNoKeyTakenOut) {
  // The tombstones of both values are at @1, older than the received lines at @3, so both are
  // lifted. The deletion of cards/c becomes final and takes value c.d and item c.d.1, while e.d
  // lives because card e has no tombstone.
  LineState base = state(R"({"items":{"c.d.1":{"cardId":"c","updatedAt":"@1","updatedBy":"A"}}})");
  base.tombstones.insert("values/c.d", Tombstone{expand("@1"), "A", false});
  base.tombstones.insert("values/e.d", Tombstone{expand("@1"), "A", false});
  base.tombstones.insert("cards/c", Tombstone{expand("@2"), "A", false});
  const LineState received = state(R"({"values":{"c.d":{"cardId":"c","updatedAt":"@3","updatedBy":"B"},
      "e.d":{"cardId":"e","updatedAt":"@3","updatedBy":"B"}}})");
  LineState result = merge::merge(base, received);

  // Stops the test on null, since the next line dereferences the pointer.
  ASSERT_NE(result.tombstones.get("values/c.d"), nullptr);
  // The tombstone put back has the mark of the line that died, @3 by B, and not the mark @1 by A
  // that the key had before.
  EXPECT_EQ(*result.tombstones.get("values/c.d"), (Tombstone{expand("@3"), "B", true}));
  EXPECT_EQ(result.tombstones.get("values/e.d"), nullptr);
  // Lifted by the newer line, then put back behind the card's tombstone when the card took the line.
  EXPECT_EQ(tombstone_keys(result), (std::vector<std::string>{"cards/c", "values/c.d", "items/c.d.1"}));
  // The item was the only line of its table, so the merge has emptied items.
  EXPECT_EQ(line_keys(result), (std::vector<std::string>{"values/e.d"}));

  // The lifted tombstone, the dropped line and the emptied table can all be set again.
  result.tombstones.insert("values/e.d", Tombstone{expand("@4"), "A", false});
  // The numbers are only placeholders for lines: the checks below ask whether a value is there,
  // not what it is.
  result.put("values", "c.d", 1);
  result.put("items", "c.d.1", 2);
  // A map that still held one of these keys as taken out would have ignored the new entry, and the
  // lookup would give null.
  EXPECT_NE(result.tombstones.get("values/e.d"), nullptr);
  EXPECT_NE(result.get("values", "c.d"), nullptr);
  EXPECT_NE(result.get("items", "c.d.1"), nullptr);
}

}  // namespace quillex::sync
