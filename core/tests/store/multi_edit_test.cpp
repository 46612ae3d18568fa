/*
 * Checks changes made to several cards at once, from the parsed JSON edit to the lines and
 * tombstones it produces, and the summary that describes the chosen cards. The lower tests ask the
 * store directly with `lines_of` and `summary`; the upper ones go through `base::model`, which
 * maps fields shared by several families onto one another and returns an `UndoStep`. States are
 * compared as canonical text without their marks, so time and device do not matter there. A step
 * holds the lines as they were before the edit and the keys that did not exist yet, and undoing
 * needs both.
 */
#include "base/multi_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "fingerprint/fingerprint.hpp"
#include "store/store_fixture.hpp"
#include "support/collection.hpp"

namespace quillex::store {
namespace {

using model::lines::LineState;
using model::multi_edit::MultiEdit;
using quillex::testing::Collection;
using testing::js;
using testing::StoreTest;

// The undo is an hour later than the edit, so the marks of the two can be told apart.
const std::string edited_at = "2026-03-01T10:00:00.000Z";
const std::string undo_at = "2026-03-01T11:00:00.000Z";

// An element's line id is card, field and the fingerprint of its text, so expected keys have to be
// computed: "live" on c3 is found under "c3.t." followed by `fp("live")`.
std::string fp(std::string_view text) { return fingerprint::of(text); }

// The canonical text of a state's lines and tombstones with their marks left out.
std::string unmarked(const LineState& state) {
  // Two states with the same content give the same text whatever order they hold it in. Only the
  // key of a tombstone is kept, so a test that cares about its date or finality has to check these
  // itself.
  json::Object tables;
  for (const auto& [table, lines] : state.tables) {
    json::Object by_id;
    for (const auto& [id, line] : lines) {
      // The marks are erased from a copy, since the state is const and must still hold them
      // afterwards.
      json::Value copy = *line;
      copy.as_object()->erase("updatedAt");
      copy.as_object()->erase("updatedBy");
      by_id.emplace(std::string(id), std::move(copy));
    }
    // A table without lines is dropped, so it compares equal to a table that is not there.
    if (!by_id.empty()) tables.emplace(std::string(table), json::Value(std::move(by_id)));
  }
  json::Array tombstones;
  for (const auto& entry : state.tombstones) tombstones.emplace_back(entry.key);
  // Sorted because the array keeps its order in the canonical text, unlike the keys of the
  // objects.
  std::ranges::sort(
      tombstones, [](const json::Value& a, const json::Value& b) { return *a.as_string() < *b.as_string(); });
  // Added even when there are none: an empty state gives `{"tombstones":[]}`.
  tables.emplace("tombstones", json::Value(std::move(tombstones)));
  return json::canonical(json::Value(std::move(tables)));
}

// Text that is no edit fails the test and yields an empty edit, so the caller can go on.
MultiEdit edit_of(std::string_view text) {
  auto edit = MultiEdit::from_value(js(text));
  EXPECT_TRUE(edit) << text;
  return edit ? std::move(*edit) : MultiEdit{};
}

class MultiEditTest : public StoreTest {
 protected:
  // A fatal assertion here leaves this helper but not the test that called it.
  void seed(const Collection& c) {
    auto put = write([&](CollectionStore& s) { return s.put(c.lines); });
    ASSERT_TRUE(put) << put.error().message;
  }

  // Computes what an edit would write without writing it, so several calls in one test each start
  // from the seeded base.
  LineState lines_of(std::string_view edit, std::vector<std::string> cards) {
    auto change = store().lines_of(edit_of(edit), cards, edited_at, "mac");
    EXPECT_TRUE(change) << change.error().message;
    return change ? std::move(*change) : LineState();
  }

  // The whole base as comparable text, used to show that an undo or an empty edit leaves the
  // content as it was.
  std::string base_text() {
    auto all = store().all_lines();
    EXPECT_TRUE(all) << all.error().message;
    return all ? unmarked(*all) : std::string();
  }
};

TEST_F(MultiEditTest, ASummaryCountsValuesAndElementsMostHeldFirst) {
  Collection c;
  // Gives c1 to c6 the values in turn: A on three cards, B on one, C on two.
  const char* values[] = {"A", "A", "A", "B", "C", "C"};
  for (int i = 0; i < 6; ++i) {
    const std::string card = "c" + std::to_string(i + 1);
    c.card(card, "fa").value(card, "f", values[i]);
  }
  c.item("c1", "t", "Tome 10", 1)
      .item("c1", "t", "live", 2)
      .item("c2", "t", "Tome 10", 1)
      .item("c2", "t", "live", 2);
  c.item("c3", "t", "Tome 2", 1).item("c3", "t", "live", 2).item("c4", "t", "Tome 2", 1);
  seed(c);

  // Writes the counts in the order the summary gives them, values before elements, so that
  // comparing the text also checks the sorting.
  auto describe = [](const model::multi_edit::CardsSummary& summary) {
    std::string out = std::to_string(summary.count) + ":";
    for (const auto& [field, counts] : summary.values) {
      for (const auto& held : counts)
        out += " " + std::string(field) + "=" + *held.value.as_string() + "/" + std::to_string(held.cards);
    }
    for (const auto& [field, counts] : summary.items) {
      for (const auto& held : counts)
        out += " " + std::string(field) + "=" + held.text + "/" + std::to_string(held.cards);
    }
    return out;
  };
  auto all = store().summary(std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6"});
  ASSERT_TRUE(all) << all.error().message;
  // Higher counts come first. "Tome 2" and "Tome 10" tie at two cards and are ordered by the
  // number inside the text; plain character order would put "Tome 10" first.
  EXPECT_EQ(describe(*all), "6: f=A/3 f=C/2 f=B/1 t=live/3 t=Tome 2/2 t=Tome 10/2");

  // The unknown x and y still count as chosen cards, hence 5, but add no values.
  auto some = store().summary(std::vector<std::string>{"c1", "c4", "c5", "x", "y"});
  ASSERT_TRUE(some) << some.error().message;
  EXPECT_EQ(describe(*some), "5: f=A/1 f=B/1 f=C/1 t=live/1 t=Tome 2/1 t=Tome 10/1");
}

TEST_F(MultiEditTest, CardsAreGatheredByTheirFamily) {
  Collection c;
  c.card("c1", "fa").card("d1", "fb").card("c2", "fa");
  seed(c);
  auto orphan = write([](CollectionStore& s) -> sqlite::Result<void> {
    // The card gets a number of its own, but its family is a bare number that no identifier has.
    auto n = s.number("orphan");
    if (!n) return std::unexpected(n.error());
    return s.db().run("INSERT INTO card (n, family, at, by) VALUES (?, 987654, 0, 1)", {*n});
  });
  ASSERT_TRUE(orphan) << orphan.error().message;

  // Neither the unknown card nor the orphan makes a group or an error. Within a family the given
  // order is kept, even with d1 between c1 and c2.
  auto families = store().cards_by_family(std::vector<std::string>{"c1", "d1", "unknown", "orphan", "c2"});
  ASSERT_TRUE(families) << families.error().message;
  EXPECT_EQ(families->size(), 2u);
  EXPECT_EQ(*families->get("fa"), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(*families->get("fb"), (std::vector<std::string>{"d1"}));
}

TEST_F(MultiEditTest, AnEditOfOneFamilyBecomesLinesAndTombstones) {
  Collection c;
  c.card("c1", "fa").card("c2", "fa").card("c3", "fa");
  // c3 holds another field but no "f", so setting "f" must create a line there and emptying it
  // must do nothing.
  c.value("c1", "f", "Rock").value("c2", "f", "Jazz").value("c3", "other", 1);
  c.item("c1", "t", "a", 3).item("c1", "t", "b", 7).item("c2", "t", "c", -4);
  c.item("c3", "t", "  live ", 1);
  seed(c);

  // Set on every card given, known or not, whatever it holds.
  LineState set = lines_of(R"({"values": {"f": "Rock"}})", {"c1", "c3", "nobody"});
  EXPECT_EQ(unmarked(set), unmarked(*LineState::from_value(js(R"({
    "values": {"c1.f": {"cardId":"c1","fieldId":"f","value":"Rock"}, "c3.f": {"cardId":"c3","fieldId":"f","value":"Rock"},
               "nobody.f": {"cardId":"nobody","fieldId":"f","value":"Rock"}}, "tombstones": {}})"))));
  EXPECT_EQ(*set.get("values", "c1.f")->find("updatedAt")->as_string(), edited_at);

  // Emptied only where a chosen card holds a value; nothing for a field the base never numbered.
  LineState emptied = lines_of(R"({"values": {"f": null, "never": null}})", {"c1", "c3"});
  // c1 is the one chosen card that holds "f". c2 holds it too but was not chosen.
  EXPECT_EQ(unmarked(emptied), R"({"tombstones":["values/c1.f"]})");
  EXPECT_EQ(emptied.tombstones.get("values/c1.f")->deleted_at, edited_at);
  EXPECT_FALSE(emptied.tombstones.get("values/c1.f")->final);

  // Ranks follow the card's highest (never below 0); a text the card holds under other spaces is passed over;
  // a text given twice is one line with the later rank.
  LineState added = lines_of(R"({"added": {"t": ["x", "live", "y", "x"], "empty": []}})", {"c1", "c2", "c3"});
  // Gives -1 for a line that was not added; the ranks added here all lie above 0.
  auto rank = [&](std::string card, std::string text) {
    const json::Value* line = added.get("items", card + ".t." + fp(text));
    return line ? *line->find("rank")->as_double() : -1.0;
  };
  // c1's highest rank is 7, so the four texts take 8 to 11. The second "x" overwrites the first,
  // leaving "live" at 9, "y" at 10 and "x" at 11.
  EXPECT_EQ(rank("c1", "x"), 11);
  EXPECT_EQ(rank("c1", "live"), 9);
  EXPECT_EQ(rank("c1", "y"), 10);
  // c2's highest rank is -4, which counts as 0, so "y" gets 3 and "x" gets 4.
  EXPECT_EQ(rank("c2", "x"), 4);
  EXPECT_EQ(rank("c2", "y"), 3);
  // A text passed over uses up no rank: from c3's highest, 1, the first "x" takes 2, "y" takes 3
  // and the second "x" takes 4.
  EXPECT_EQ(rank("c3", "live"), -1);
  EXPECT_EQ(rank("c3", "x"), 4);
  EXPECT_EQ(rank("c3", "y"), 3);
  // Three lines each for c1 and c2 and two for c3. The empty array under "empty" adds none.
  EXPECT_EQ(added.line_count(), 8u);

  // Elements are removed by fingerprint: spaces and canonical equivalence do not count, case does.
  LineState removed = lines_of(R"({"removed": {"t": [" b", "LIVE", "c"], "never": ["a"]}})", {"c1", "c3"});
  // " b" finds c1's "b". "LIVE" does not match c3's "live", and "c" is held by c2, which was not
  // chosen.
  EXPECT_EQ(unmarked(removed), R"({"tombstones":["items/c1.t.)" + fp("b") + R"("]})");
  LineState spaced = lines_of(R"({"removed": {"t": ["live"]}})", {"c3"});
  EXPECT_EQ(unmarked(spaced), R"({"tombstones":["items/c3.t.)" + fp("live") + R"("]})");
}

// Two families sharing "Genre" (choice), "Tags" and "Note" (stars); their images are never shared.
Collection two_families() {
  // The shared fields have different ids, ranks, choices and star limits in the two families, so a
  // test can tell whose definition is used. c2 has neither tags nor note, and "vinyl" is on d1
  // alone, which gives an edit lines to create and lines to delete.
  Collection c;
  c.family("fb", "Disques", 2).family("fa", "Livres", 1);
  c.field("a-genre", "fa", "Genre", "choice", {"Rock", "Jazz", "Pop"}, 1)
      .field("a-tags", "fa", "Tags", "tags", {}, 2)
      .field("a-note", "fa", "Note", "stars", {}, 3, 10)
      .field("a-image", "fa", "Image", "image", {}, 4);
  c.field("b-image", "fb", "Image", "image", {}, 1)
      .field("b-note", "fb", "Note", "stars", {}, 2, 5)
      .field("b-tags", "fb", "Tags", "tags", {}, 3)
      .field("b-genre", "fb", "Genre", "choice", {"Pop", "Rock"}, 4);
  c.card("c1", "fa").card("c2", "fa").card("d1", "fb");
  c.value("c1", "a-genre", "Rock").value("c2", "a-genre", "Jazz").value("d1", "b-genre", "Rock");
  c.value("c1", "a-note", 4).value("d1", "b-note", 3).value("c1", "a-image", "c1.jpg");
  c.item("c1", "a-tags", "live", 1).item("d1", "b-tags", "live", 1).item("d1", "b-tags", "vinyl", 2);
  return c;
}

TEST_F(MultiEditTest, AnEditAcrossFamiliesIsOneStepThatUndoReverses) {
  seed(two_families());
  const std::string before = base_text();

  // The edit names fields by fa's ids; for d1 they have to be turned into fb's, such as "a-genre"
  // into "b-genre".
  auto edit = base::model::parse_edit(R"({"values": {"a-genre": "Pop", "a-image": "x.jpg", "a-note": null},
    "added": {"a-tags": ["new", " live "]}, "removed": {"a-tags": ["vinyl"]}})");
  ASSERT_TRUE(edit);
  const std::vector<std::string> cards = {"c1", "c2", "d1", "unknown"};
  auto edited = base::model::edit_cards(store(), *edit, cards, edited_at, "mac");
  ASSERT_TRUE(edited) << edited.error().display();
  const auto* step = std::get_if<UndoStep>(&*edited);
  ASSERT_TRUE(step);
  // The edit must have closed its own transaction by the time it returns.
  EXPECT_FALSE(store().db().in_transaction());

  auto after = store().all_lines();
  ASSERT_TRUE(after);
  // Elements keep their content under "text" and values under "value". A line that is not there
  // reads as "(none)", which canonical JSON text cannot be confused with.
  auto value = [&](const char* table, std::string id) {
    const json::Value* line = after->get(table, id);
    return line ? json::canonical(*line->find(table == std::string("items") ? "text" : "value")) : "(none)";
  };
  EXPECT_EQ(value("values", "c1.a-genre"), "\"Pop\"");
  EXPECT_EQ(value("values", "c2.a-genre"), "\"Pop\"");
  EXPECT_EQ(value("values", "d1.b-genre"), "\"Pop\"");
  // The image is not shared by the two families, so that part of the edit is passed over and the
  // old file name stays.
  EXPECT_EQ(value("values", "c1.a-image"), "\"c1.jpg\"");
  EXPECT_EQ(value("values", "c1.a-note"), "(none)");
  EXPECT_EQ(value("values", "d1.b-note"), "(none)");
  // The fingerprint ignores the outer spaces, but the line keeps the text as it was given.
  EXPECT_EQ(value("items", "c2.a-tags." + fp("live")), "\" live \"");
  EXPECT_EQ(value("items", "d1.b-tags." + fp("new")), "\"new\"");
  EXPECT_EQ(value("items", "d1.b-tags." + fp("vinyl")), "(none)");
  EXPECT_EQ(value("values", "unknown.a-genre"), "(none)");
  // Six lines were changed or deleted: three genres, two notes and "vinyl". Four were created:
  // "new" on each of the three cards and "live" on c2, as c1 and d1 already held it.
  EXPECT_EQ(step->before.line_count(), 6u);
  EXPECT_EQ(step->absent.size(), 4u);

  // `restoring` only works out the change that leads back; returning it from the transaction is
  // what gets it written.
  auto undone = store().transact(WriteMode::settled(undo_at, "mac"),
                                 [&](CollectionStore& s) -> sqlite::Result<std::optional<LineState>> {
                                   auto restoring = s.restoring(*step, undo_at, "mac");
                                   if (!restoring) return std::unexpected(std::move(restoring.error()));
                                   return std::move(restoring->change);
                                 });
  ASSERT_TRUE(undone) << undone.error().message;
  // What the edit created is deleted again; everything else is as it was.
  auto restored = store().all_lines();
  // The tombstones left by the edit for the notes and "vinyl" must be gone now that their lines
  // are back, so the remaining ones are exactly the four created keys.
  ASSERT_TRUE(restored);
  std::vector<std::string> deleted;
  for (const auto& entry : restored->tombstones) deleted.emplace_back(entry.key);
  std::ranges::sort(deleted);
  std::vector<std::string> created = {"items/c1.a-tags." + fp("new"), "items/c2.a-tags." + fp("new"),
                                      "items/c2.a-tags." + fp("live"), "items/d1.b-tags." + fp("new")};
  std::ranges::sort(created);
  EXPECT_EQ(deleted, created);
  // The seeded base had no tombstones, so they are cleared before the rest is compared.
  restored->tombstones = {};
  EXPECT_EQ(unmarked(*restored), before);
}

// The edit goes through the cards in the order of their numbers, whatever order they come in: given in
// another order, with a card twice, it writes the same lines and undoes the same way.
TEST_F(MultiEditTest, CardsGivenInAnyOrderMakeTheSameEdit) {
  Collection c;
  for (const char* card : {"e", "b", "d", "a", "c"}) c.card(card, "fa").value(card, "f", card);
  c.value("b", "g", 1).value("d", "g", 2).item("a", "t", "x", 4).item("d", "t", "y", 1);
  seed(c);
  // A second base with the same lines is needed because each edit changes the base it runs on.
  CollectionStore other = testing::open_store((dir_ / "other.quillex").string());
  ASSERT_TRUE(other.in_one_transaction([&](CollectionStore& s) { return s.put(c.lines); }));

  // Touches each kind of change: "f" is set on all five cards, "g" is emptied on b and d, "x" is
  // already on a, and "y" is removed from d.
  const auto edit = base::model::parse_edit(
      R"({"values": {"f": "Same", "g": null}, "added": {"t": ["x", "z"]}, "removed": {"t": ["y"]}})");
  ASSERT_TRUE(edit);
  // Joins what the step would restore, the keys it would delete and the resulting base into one
  // text. Ranks are part of it, so an element added at another rank would show.
  const auto outcome = [&](CollectionStore& on, std::vector<std::string> cards) {
    auto edited = base::model::edit_cards(on, *edit, cards, edited_at, "mac");
    EXPECT_TRUE(edited) << edited.error().display();
    const auto* step = edited ? std::get_if<UndoStep>(&*edited) : nullptr;
    if (!step) return std::string("(no step)");
    std::vector<std::string> absent = step->absent.members();
    std::ranges::sort(absent);
    std::string out = unmarked(step->before);
    for (const auto& key : absent) out += " " + key;
    auto all = on.all_lines();
    EXPECT_TRUE(all) << all.error().message;
    return out + " " + (all ? unmarked(*all) : std::string());
  };
  EXPECT_EQ(outcome(store(), {"e", "b", "d", "a", "c"}), outcome(other, {"c", "a", "d", "c", "b", "e"}));
}

TEST_F(MultiEditTest, AnEditOfOneFamilyUsesItsOwnFieldsAndAnEmptyEditWritesNothing) {
  seed(two_families());
  const std::string before = base_text();
  // An edit with nothing in it still succeeds and gives a step, but one with nothing to restore or
  // delete.
  auto edited_none = base::model::edit_cards(store(), *base::model::parse_edit("{}"),
                                             std::vector<std::string>{"c1"}, edited_at, "mac");
  ASSERT_TRUE(edited_none);
  const auto* empty = std::get_if<UndoStep>(&*edited_none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->before.is_empty());
  EXPECT_TRUE(empty->absent.empty());
  EXPECT_EQ(base_text(), before);

  auto edited =
      base::model::edit_cards(store(), *base::model::parse_edit(R"({"values": {"a-image": "y.jpg"}})"),
                              std::vector<std::string>{"c1", "c2"}, edited_at, "mac");
  ASSERT_TRUE(edited);
  const auto* step = std::get_if<UndoStep>(&*edited);
  ASSERT_TRUE(step);
  // With a single family no field has to be shared, so here the image can be set.
  EXPECT_EQ(json::canonical(*line("values", "c2.a-image")->find("value")), "\"y.jpg\"");
  // c1 already had an image, which goes into `before`; c2 had none, so its key is recorded as
  // absent.
  EXPECT_EQ(step->before.line_count(), 1u);
  EXPECT_EQ(step->absent.members(), (std::vector<std::string>{"values/c2.a-image"}));
}

TEST_F(MultiEditTest, TheSummaryOfSeveralFamiliesIsKeyedByTheSharedFields) {
  Collection c = two_families();
  // The card names a family that has no line and no fields of its own.
  c.card("z1", "gone-family");
  seed(c);

  auto summary =
      base::model::cards_summary(store(), std::vector<std::string>{"d1", "c1", "c2", "z1", "nobody"});
  ASSERT_TRUE(summary) << summary.error().display();
  EXPECT_EQ(summary->families, (std::vector<std::string>{"fa", "fb", "gone-family"}));
  // The unknown card is counted, though it adds no family.
  EXPECT_EQ(summary->count, 5);
  // Several families with nothing in common give an empty list, which differs from the unset
  // `common` of a single family below.
  ASSERT_TRUE(summary->common);
  std::vector<std::string> shared;
  for (const auto& field : *summary->common) shared.push_back(field.id + "/" + std::to_string(field.stars));
  // The third family has no field, so nothing is shared by all three.
  EXPECT_TRUE(shared.empty());

  auto two = base::model::cards_summary(store(), std::vector<std::string>{"d1", "c1", "c2"});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->families, (std::vector<std::string>{"fa", "fb"}));
  ASSERT_TRUE(two->common);
  for (const auto& field : *two->common) shared.push_back(field.id + "/" + std::to_string(field.stars));
  // Ids and order are those of fa. For the note, the smaller limit of 10 and 5 stars is taken, so
  // a shared value fits both families.
  EXPECT_EQ(shared, (std::vector<std::string>{"a-genre/5", "a-tags/5", "a-note/5"}));
  // Only choices known to both families remain, in fa's order, so "Jazz" is dropped.
  EXPECT_EQ((*two->common)[0].choices, (std::vector<std::string>{"Rock", "Pop"}));
  std::vector<std::string> genre;
  for (const auto& held : *two->values.get("a-genre"))
    genre.push_back(held.value + "/" + std::to_string(held.cards));
  // d1's "Rock" is counted together with c1's under fa's id. "Jazz" is still reported because c2
  // holds it, though it is no longer offered as a choice.
  EXPECT_EQ(genre, (std::vector<std::string>{"\"Rock\"/2", "\"Jazz\"/1"}));
  EXPECT_EQ(two->items.get("a-tags")->front().text, "live");
  EXPECT_EQ(two->items.get("a-tags")->front().cards, 2);
  // Neither the other family's id nor a field that is not shared may appear as a key.
  EXPECT_FALSE(two->values.contains("b-genre"));
  EXPECT_FALSE(two->values.contains("a-image"));

  auto one = base::model::cards_summary(store(), std::vector<std::string>{"c1", "c2"});
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->common);
  EXPECT_TRUE(one->values.contains("a-image"));
}

TEST(MultiEditParse, RefusesTextThatIsNoEdit) {
  auto not_json = base::model::parse_edit("{values");
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().text, "a change of several cards: not JSON");
  // These are valid JSON of the wrong shape: no object at the top, no object under "values", and
  // an element that is not text. They all give the same message, unlike text that cannot be
  // parsed.
  for (const char* text : {"[1, 2]", R"({"values": 3})", R"({"removed": {"f2": [1]}})"}) {
    auto refused = base::model::parse_edit(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().kind, base::BaseProblem::Kind::Refused);
    EXPECT_EQ(refused.error().text, "not a change of several cards: values, added and removed by field");
  }
}

}  // namespace
}  // namespace quillex::store
