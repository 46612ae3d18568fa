/*
 * Checks what the store holds after a change is written, undone, refused or kept waiting by
 * another connection. Where something must be stored beforehand, `seed` puts it with its marks
 * untouched; the change then goes through `write` or `write_undoable`, which settle its marks
 * against what is stored. Whole states are compared through `base_text`, which ignores marks, so a
 * test that cares about a mark reads that line or tombstone on its own. Undo steps chain:
 * `put_back` runs one and returns the step that reverses it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/writes.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using base::writes::UndoStep;
using model::lines::LineState;
using model::lines::Mark;
using model::lines::Tombstone;
using testing::js;
using testing::StoreTest;

// Each `_next` instant is one millisecond after its base, the smallest step an instant of this
// form can take. It is what a settled mark gets when the clock alone would not place it after the
// stored one.
const std::string t0 = "2026-03-01T10:00:00.000Z";
const std::string t0_next = "2026-03-01T10:00:00.001Z";
const std::string t1 = "2026-03-01T11:00:00.000Z";
const std::string t1_next = "2026-03-01T11:00:00.001Z";
const std::string t2 = "2026-03-01T12:00:00.000Z";

// Gives the text quoted and escaped, ready to be spliced into a JSON literal.
std::string json_text(std::string_view text) { return json::canonical(json::Value(text)); }

// The field is fixed to `f1`, so the line belongs under the id made of the card, a dot and `f1`.
json::Value value_line(std::string_view card, std::string_view value, const Mark& mark) {
  return js(R"({"cardId":)" + json_text(card) + R"(,"fieldId":"f1","value":)" + json_text(value) +
            R"(,"updatedAt":)" + json_text(mark.at) + R"(,"updatedBy":)" + json_text(mark.by) + "}");
}

// The line of a card of family "fa": the write point takes lines of cards the base or the change holds.
json::Value card_line(const Mark& mark) {
  return js(R"({"familyId":"fa","updatedAt":)" + json_text(mark.at) + R"(,"updatedBy":)" +
            json_text(mark.by) + "}");
}

// The cards carry the mark of `t0` and `mac-b`, a device other than the `mac-a` that does the
// writing in these tests.
LineState cards(std::initializer_list<std::string_view> ids) {
  LineState state;
  for (const std::string_view id : ids) state.put("cards", id, card_line({t0, "mac-b"}));
  return state;
}

// A helper that returns a value cannot use ASSERT, so a text that does not parse is reported and
// an empty state handed back.
LineState state_of(std::string_view text) {
  auto state = LineState::from_value(js(text));
  EXPECT_TRUE(state) << text;
  return state ? std::move(*state) : LineState();
}

// The canonical text of a state with the marks left out: lines without `updatedAt` and `updatedBy`,
// tombstones reduced to whether they are final.
std::string marks_aside(const LineState& state) {
  json::Object tables;
  for (const auto& [table, lines] : state.tables) {
    json::Object by_id;
    for (const auto& [id, line] : lines) {
      // The line is copied because its marks are erased below, and the state passed in must stay
      // as it is.
      json::Value copy = *line;
      if (auto* members = copy.as_object()) {
        members->erase("updatedAt");
        members->erase("updatedBy");
      }
      by_id.emplace(std::string(id), std::move(copy));
    }
    // A table without lines is left out, so it compares equal to a table that is not there.
    if (!by_id.empty()) tables.emplace(std::string(table), json::Value(std::move(by_id)));
  }
  json::Object tombstones;
  for (const auto& [key, deletion] : state.tombstones) {
    // Whether a tombstone is final stays in the text, since a final one forbids the id for good
    // and two bases that differ in it are not equal.
    tombstones.emplace(std::string(key), js(deletion.final ? R"({"final":true})" : "{}"));
  }
  tables.emplace("tombstones", json::Value(std::move(tombstones)));
  return json::canonical(json::Value(std::move(tables)));
}

// Nothing comes back both for a missing line and for a line without a readable mark, so comparing
// with an expected mark fails in either case.
std::optional<Mark> mark_of(const std::optional<json::Value>& line) {
  return line ? model::lines::mark_of(*line) : std::nullopt;
}

class WriteTest : public StoreTest {
 protected:
  // Lines and tombstones put as they are, without settling.
  void seed(const LineState& state) {
    // `put` writes marks as given, which lets a test store an instant later than the write, or a
    // malformed one. A failed ASSERT leaves only this function, not the test that called it.
    auto put = write([&](CollectionStore& s) { return s.put(state); });
    ASSERT_TRUE(put) << put.error().message;
  }

  std::string base_text() {
    auto all = store().all_lines();
    EXPECT_TRUE(all) << all.error().message;
    return all ? marks_aside(*all) : std::string();
  }

  std::optional<Tombstone> tombstone(std::string_view table, std::string_view id) {
    auto read = store().tombstone(table, id);
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : std::nullopt;
  }

  // Undo or redo as the collection base runs it: the step's change written, its own step returned.
  UndoStep put_back(const UndoStep& step, std::string_view at, std::string_view by) {
    auto undone = base::writes::undo(store(), step, at, by, nullptr, {});
    EXPECT_TRUE(undone) << undone.error().message;
    // The undo can succeed with another alternative of the variant than `Written`; that is
    // reported too, and an empty step returned so that the test can go on.
    const auto* written = undone ? std::get_if<base::writes::Written>(&*undone) : nullptr;
    EXPECT_NE(written, nullptr);
    return written ? written->inverse : UndoStep();
  }

  // The `copy` rows as "table/id confirmed", in key order.
  std::vector<std::string> copy_rows() {
    // A row reads like `cards/c2 1`, where the last figure is 1 for a confirmed entry and 0 for
    // one that is not.
    std::vector<std::string> rows;
    auto read =
        store().db().each_row("SELECT tbl || '/' || id || ' ' || confirmed FROM copy ORDER BY tbl, id", {},
                              [&](sqlite::Row& row) -> sqlite::Result<void> {
                                rows.push_back(*sqlite::as_text(row[0]));
                                return {};
                              });
    EXPECT_TRUE(read) << read.error().message;
    return rows;
  }
};

TEST_F(WriteTest, LinesAreSettledPastWhatTheBaseHolds) {
  // With `t1` stored and a clock still at `t0`, the line is written at 11:00:00.001, just past the
  // stored one. At equal instants the device decides: `mac-b` over `mac-a` keeps `t0`, while
  // `mac-a` over `mac-b` moves to `t0_next`. A stored instant without milliseconds pushes nothing
  // forward, so the 09:00 write keeps its time.
  struct Case {
    const char* card;
    std::optional<Mark> stored_line;
    std::optional<Tombstone> stored_tombstone;
    // Set for the case where stored and written line are the same, mark included: the mark then
    // stays at `t1` instead of moving a millisecond on.
    bool same_value;
    Mark line;
    // Differs from the line's own mark in `foreign-mark` alone. There the line says `mac-z` while
    // `mac-a` writes, and it keeps its `t0` even though `t1` is stored.
    Mark write;
    Mark written;
  } cases[] = {
      {"tie-greater-device", Mark{t0, "mac-a"}, {}, false, {t0, "mac-b"}, {t0, "mac-b"}, {t0, "mac-b"}},
      {"tie-smaller-device", Mark{t0, "mac-b"}, {}, false, {t0, "mac-a"}, {t0, "mac-a"}, {t0_next, "mac-a"}},
      {"clock-behind", Mark{t1, "mac-b"}, {}, false, {t0, "mac-a"}, {t0, "mac-a"}, {t1_next, "mac-a"}},
      {"identical", Mark{t1, "mac-a"}, {}, true, {t1, "mac-a"}, {t1, "mac-a"}, {t1, "mac-a"}},
      {"malformed-stored-instant",
       Mark{"2026-03-01T10:00:00Z", "mac-b"},
       {},
       false,
       {"2026-03-01T09:00:00.000Z", "mac-a"},
       {"2026-03-01T09:00:00.000Z", "mac-a"},
       {"2026-03-01T09:00:00.000Z", "mac-a"}},
      {"later-tombstone",
       {},
       Tombstone{t1, "mac-b", false},
       false,
       {t0, "mac-a"},
       {t0, "mac-a"},
       {t1_next, "mac-a"}},
      {"foreign-mark", Mark{t1, "mac-b"}, {}, false, {t0, "mac-z"}, {t0, "mac-a"}, {t0, "mac-z"}},
      {"nothing-stored", {}, {}, false, {t0, "mac-a"}, {t0, "mac-a"}, {t0, "mac-a"}},
  };
  for (const auto& c : cases) {
    const std::string id = std::string(c.card) + ".f1";
    LineState stored = cards({c.card});
    if (c.stored_line)
      stored.put("values", id, value_line(c.card, c.same_value ? "new" : "old", *c.stored_line));
    if (c.stored_tombstone) stored.tombstones.insert(LineState::key("values", id), *c.stored_tombstone);
    seed(stored);

    LineState change;
    change.put("values", id, value_line(c.card, "new", c.line));
    // The text is taken before the write to show that settling works on a copy: the caller's
    // change must not come back with moved marks.
    const std::string given = change.canonical();
    auto written = store().write(change, c.write.at, c.write.by);
    ASSERT_TRUE(written) << c.card << ": " << written.error().message;
    EXPECT_EQ(change.canonical(), given) << c.card;
    auto stored_now = line("values", id);
    EXPECT_EQ(mark_of(stored_now), c.written) << c.card;
    EXPECT_EQ(testing::text(stored_now), testing::text(value_line(c.card, "new", c.written))) << c.card;
    // Matters for `later-tombstone`: putting the line has to remove the tombstone, or the key
    // would be both present and deleted.
    EXPECT_FALSE(tombstone("values", id)) << c.card;
  }
}

TEST_F(WriteTest, TombstonesAreSettledButAStoredOneWithTheSameMarkStays) {
  LineState stored;
  stored.put("values", "c1.f1", value_line("c1", "old", {t1, "mac-b"}));
  stored.tombstones.insert("values/c2.f1", Tombstone{t0, "mac-a", false});
  seed(stored);

  LineState change;
  change.tombstones.insert("values/c1.f1", Tombstone{t0, "mac-a", false});
  change.tombstones.insert("values/c2.f1", Tombstone{t0, "mac-a", false});
  ASSERT_TRUE(store().write(change, t0, "mac-a"));
  // The deletion came at `t0` against a line of `t1`, so it is moved to 11:00:00.001. The second
  // key already held this very tombstone, and moving that one would make a new deletion out of a
  // repeated one.
  EXPECT_EQ(tombstone("values", "c1.f1"), (Tombstone{t1_next, "mac-a", false}));
  EXPECT_EQ(tombstone("values", "c2.f1"), (Tombstone{t0, "mac-a", false}));
  EXPECT_FALSE(line("values", "c1.f1"));
}

// A final tombstone means the id never comes back: what would bring it back is dropped without a report,
// while a final tombstone is still written, and the rest of the change goes through.
TEST_F(WriteTest, AStoredFinalTombstoneForbidsLinesAndTombstonesThatAreNotFinal) {
  // Marked later than the change, so the two cases below cannot be told apart by time: it is being
  // final that decides.
  const Tombstone erased{t1, "mac-b", true};
  LineState stored = cards({"c1", "c3"});
  stored.tombstones.insert("values/c1.f1", erased);
  stored.tombstones.insert("values/c2.f1", erased);
  stored.tombstones.insert("lists/l1", erased);
  seed(stored);

  LineState change;
  change.put("values", "c1.f1", value_line("c1", "back", {t0, "mac-a"}));
  change.put("values", "c3.f1", value_line("c3", "new", {t0, "mac-a"}));
  change.tombstones.insert("values/c2.f1", Tombstone{t0, "mac-a", false});
  change.tombstones.insert("lists/l1", Tombstone{t0, "mac-a", true});
  auto written = store().write(change, t0, "mac-a");
  ASSERT_TRUE(written) << written.error().message;

  EXPECT_FALSE(line("values", "c1.f1"));
  EXPECT_EQ(tombstone("values", "c1.f1"), erased);
  EXPECT_EQ(tombstone("values", "c2.f1"), erased);
  // Final over final is accepted, but settled like any other mark: written at `t0` against a
  // stored `t1`, it lands on `t1_next`.
  EXPECT_EQ(tombstone("lists", "l1"), (Tombstone{t1_next, "mac-a", true}));
  // A key with nothing stored keeps its own mark, and the dropped line beside it does not hold it
  // back.
  EXPECT_EQ(mark_of(line("values", "c3.f1")), (Mark{t0, "mac-a"}));
}

// The undo step of a change holds what the base held for every key, even one whose line a stored final
// tombstone dropped.
TEST_F(WriteTest, TheUndoStepHoldsTheFinalTombstoneThatDroppedALine) {
  const Tombstone erased{t1, "mac-b", true};
  LineState stored = cards({"c1", "c2", "c3"});
  stored.tombstones.insert("values/c1.f1", erased);
  stored.put("values", "c2.f1", value_line("c2", "old", {t0, "mac-b"}));
  seed(stored);

  LineState change;
  change.put("values", "c1.f1", value_line("c1", "back", {t0, "mac-a"}));
  change.put("values", "c2.f1", value_line("c2", "new", {t0, "mac-a"}));
  change.put("values", "c3.f1", value_line("c3", "new", {t0, "mac-a"}));
  // The three keys cover the three things a step can record: a tombstone that was there, a line
  // that was replaced, and nothing at all.
  auto step = store().write_undoable(change, t0, "mac-a");
  ASSERT_TRUE(step) << step.error().message;
  const Tombstone* kept = step->before.tombstones.get("values/c1.f1");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, erased);
  const json::Value* replaced = step->before.get("values", "c2.f1");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(testing::text(*replaced), testing::text(value_line("c2", "old", {t0, "mac-b"})));
  // `absent` lists keys that held neither line nor tombstone. `c1.f1` had no line, yet its
  // tombstone puts it in `before`, so it must not appear here.
  EXPECT_EQ(step->absent.members(), (std::vector<std::string>{"values/c3.f1"}));
  EXPECT_EQ(tombstone("values", "c1.f1"), erased);
}

// Nested 510 deep inside its line: refused by the line writer.
json::Value too_deep_line() {
  // 510 arrays within one another, one more than the 509 levels named in the writer's error
  // message, before the line's own object is counted.
  const std::string value = std::string(510, '[') + std::string(510, ']');
  return js(R"({"cardId":"c9","fieldId":"f1","value":)" + value +
            R"(,"updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-a"})");
}

// In an attached base, a change holding a final tombstone confirms every deletion it writes, final or not;
// a change without one, or a write that failed before, confirms nothing.
TEST_F(WriteTest, AChangeWithAFinalTombstoneConfirmsItsDeletions) {
  seed(cards({"c1", "c9"}));
  ASSERT_TRUE(store().attach_journal("j", "account"));
  // Emptied so that the rows compared below come from the writes of this test and not from the
  // seeding or the attaching.
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));

  LineState change;
  change.put("values", "c1.f1", value_line("c1", "a", {t0, "mac-a"}));
  change.tombstones.insert("cards/c2", Tombstone{t0, "mac-a", true});
  change.tombstones.insert("cards/c3", Tombstone{t0, "mac-a", false});
  ASSERT_TRUE(store().write(change, t0, "mac-a"));
  // `c3` is not final but shares a change with the final `c2`, so both are confirmed. The value is
  // a line and not a deletion, so it stays at 0.
  const std::vector<std::string> confirmed = {"cards/c2 1", "cards/c3 1", "values/c1.f1 0"};
  EXPECT_EQ(copy_rows(), confirmed);

  // Card `c9` is stored, so this fails on the depth of the line and not on a missing card. The
  // tombstones of the first write are still in the change, which makes the failing one hold a
  // final tombstone as well.
  change.put("values", "c9.f1", too_deep_line());
  EXPECT_FALSE(store().write(change, t1, "mac-a"));
  EXPECT_EQ(copy_rows(), confirmed);

  LineState plain;
  plain.put("values", "c1.f1", value_line("c1", "b", {t1, "mac-a"}));
  plain.tombstones.insert("cards/c4", Tombstone{t1, "mac-a", false});
  ASSERT_TRUE(store().write(plain, t1, "mac-a"));
  // `c4` stays at 0 because its change holds no final tombstone, and the entries confirmed earlier
  // keep their 1.
  EXPECT_EQ(copy_rows(),
            (std::vector<std::string>{"cards/c2 1", "cards/c3 1", "cards/c4 0", "values/c1.f1 0"}));
}

TEST_F(WriteTest, AFailedWriteLeavesTheBaseAndReloadsTheNumbers) {
  seed(cards({"c1", "c9"}));
  seed(state_of(R"({"values":{"c1.f1":{"cardId":"c1","fieldId":"f1","value":"old",)"
                R"("updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},"tombstones":{}})"));
  const std::string before = base_text();

  // Valid lines and a new card stand beside the line that cannot be written, so there is something
  // to take back when the write fails.
  LineState change;
  change.put("values", "c1.f1", value_line("c1", "new", {t1, "mac-a"}));
  change.put("cards", "c7", card_line({t1, "mac-a"}));
  change.put("values", "c7.f1", value_line("c7", "new", {t1, "mac-a"}));
  change.put("values", "c9.f1", too_deep_line());
  auto written = store().write(change, t1, "mac-a");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("deeper than 509"), std::string::npos) << written.error().message;
  // The undoable write must fail on the same line with the same message, and hand out no step for
  // a change that was not made.
  auto undoable = store().write_undoable(change, t1, "mac-a");
  ASSERT_FALSE(undoable);
  EXPECT_EQ(undoable.error().message, written.error().message);

  EXPECT_FALSE(store().db().in_transaction());
  EXPECT_EQ(base_text(), before);
  // The number of `c7` must go together with its row in `uuid`. One remembered after the rollback
  // would let a later write point at a row that does not exist, while `c1`, stored before, has to
  // stay known.
  EXPECT_FALSE(store().known_number("c7"));
  EXPECT_TRUE(store().known_number("c1"));
  EXPECT_EQ(count("SELECT count(*) FROM uuid WHERE uuid = 'c7'"), 0);
}

// Edits of one value each, one after another: once the WAL holds SQLite's 1,000 pages the base file takes
// them, and the next commits write over the WAL's start rather than making it longer, while one large write
// stays in the WAL, to be copied once with those after it.
TEST_F(WriteTest, SmallWritesKeepTheWalShortWhileALargeOneStaysInIt) {
  constexpr int cards_held = 200;
  LineState held;
  for (int k = 0; k < cards_held; ++k) held.put("cards", "c" + std::to_string(k), card_line({t0, "mac-b"}));
  seed(held);
  // Turns a count of seconds into a time of day: 1499 gives 00:24:59. It holds for counts below
  // 86,400, after which the hour would run past 23.
  const auto instant = [](int k) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-02T%02d:%02d:%02d.000Z", k / 3600, k / 60 % 60, k % 60);
    return std::string(text);
  };
  const std::string wal = path() + "-wal";
  // Each page in the WAL is preceded by a frame header of 24 bytes.
  const std::int64_t frame = count("PRAGMA page_size") + 24;
  std::uintmax_t longest = 0;
  // Declared outside the loop because the large write uses the value it ends with, 1500, as an
  // instant later than that of every edit.
  int k = 0;
  for (; k < 1500; ++k) {
    // 7 and 200 share no factor, so any 200 edits in a row reach each card once, in scattered
    // order: 0, 7, 14 and on to 196, then 3. The first round adds values and the later ones
    // replace them.
    const std::string card = "c" + std::to_string(k * 7 % cards_held);
    LineState change;
    change.put("values", card + ".f1", value_line(card, "edit " + std::to_string(k), {instant(k), "mac-a"}));
    auto written = store().write_undoable(change, instant(k), "mac-a");
    ASSERT_TRUE(written) << written.error().message;
    // Measured after each commit, since it is the greatest length reached that is bounded, not the
    // length at the end.
    longest = std::max(longest, std::filesystem::file_size(wal));
  }
  // The 32 bytes are the header of the WAL file. The room beyond the checkpoint threshold is for
  // the last small commit, which can start just below it and end past it.
  const auto bound = static_cast<std::uintmax_t>(
      32 + frame * (sqlite::Database::small_commits_checkpoint_pages + sqlite::Database::small_commit_pages));
  EXPECT_LE(longest, bound);

  // About 1,200 pages, the values and their index.
  const auto base_size = std::filesystem::file_size(path());
  LineState large;
  for (int c = 0; c < cards_held; ++c) {
    const std::string card = "c" + std::to_string(c);
    large.put("values", card + ".f1",
              value_line(card, std::string(12000, 'a' + c % 26), {instant(k), "mac-a"}));
  }
  ASSERT_TRUE(store().write_undoable(large, instant(k), "mac-a"));
  // The large write alone outgrows the bound that 1,500 small ones kept to, and the base file has
  // not grown, so its pages are still waiting in the WAL.
  EXPECT_GT(std::filesystem::file_size(wal), bound);
  EXPECT_EQ(std::filesystem::file_size(path()), base_size);
}

// A line of a card the collection does not hold (none named, never made, or erased) is refused whole,
// nothing of the change written; a card made in the same change, or in the trash, takes its lines.
TEST_F(WriteTest, LinesOfACardTheBaseDoesNotHoldAreRefused) {
  LineState stored = cards({"held", "trashed"});
  // Replaces the plain line that `cards` made for this id with one that has `trashedAt`.
  stored.put(
      "cards", "trashed",
      js(R"({"familyId":"fa","trashedAt":"2026-03-01T09:00:00.000Z","updatedAt":"2026-03-01T09:00:00.000Z",)"
         R"("updatedBy":"mac-b"})"));
  stored.tombstones.insert("cards/erased", Tombstone{t0, "mac-b", true});
  seed(stored);
  const std::string before = base_text();

  const json::Value member = js(R"({"listId":"l1","cardId":"nobody","updatedAt":"2026-03-01T11:00:00.000Z",)"
                                R"("updatedBy":"mac-a"})");
  const json::Value element = js(R"({"cardId":"nobody","fieldId":"f1","text":"x",)"
                                 R"("updatedAt":"2026-03-01T11:00:00.000Z","updatedBy":"mac-a"})");
  // The lines cover three tables that refer to a card, with the card named first in the id for
  // values and items but last for list members.
  const struct {
    const char* table;
    const char* id;
    json::Value line;
  } refused[] = {
      {"values", ".f1", value_line("", "typed", {t1, "mac-a"})},
      {"values", "nobody.f1", value_line("nobody", "typed", {t1, "mac-a"})},
      {"values", "erased.f1", value_line("erased", "typed", {t1, "mac-a"})},
      {"items", "nobody.f1.x", element},
      {"listMembers", "l1.nobody", member},
  };
  for (const auto& c : refused) {
    LineState change;
    // A valid line goes along in each change, so an unchanged base shows that the refusal holds
    // for the change as a whole and not just for the bad line.
    change.put("values", "held.f1", value_line("held", "kept", {t1, "mac-a"}));
    change.put(c.table, c.id, c.line);
    auto written = store().write(change, t1, "mac-a");
    ASSERT_FALSE(written) << c.id;
    EXPECT_EQ(written.error().message,
              std::string(c.table) + "/" + c.id + ": a line of a card that the collection does not hold");
    // No SQLite code is attached: the store itself refuses the line, unlike the busy write tested
    // below, which carries one.
    EXPECT_FALSE(written.error().code);
    EXPECT_FALSE(store().write_undoable(change, t1, "mac-a")) << c.id;
    EXPECT_EQ(base_text(), before) << c.id;
  }

  // The trashed card still exists as a line, and the new card comes with its value in one change,
  // so the check has to look at the change as well as the base.
  LineState accepted;
  accepted.put("values", "trashed.f1", value_line("trashed", "typed", {t1, "mac-a"}));
  accepted.put("cards", "new", card_line({t1, "mac-a"}));
  accepted.put("values", "new.f1", value_line("new", "typed", {t1, "mac-a"}));
  ASSERT_TRUE(store().write(accepted, t1, "mac-a"));
  EXPECT_TRUE(line("values", "trashed.f1"));
  EXPECT_TRUE(line("values", "new.f1"));
}

TEST_F(WriteTest, AWriterOnAnotherConnectionMakesTheWriteBusy) {
  seed(cards({"c1"}));
  auto other = CollectionStore::open(path(), false);
  ASSERT_TRUE(other) << other.error().message;
  // Takes SQLite's write lock at once, without waiting for a first statement that writes. Readers
  // are not held up in WAL mode, so the base can still be read below.
  ASSERT_TRUE(other->db().execute("BEGIN IMMEDIATE"));
  const std::string before = base_text();

  LineState change;
  change.put("values", "c1.f1", value_line("c1", "new", {t0, "mac-a"}));
  // A steady clock, so that a correction of the system time during the wait cannot distort the
  // measure.
  const auto start = std::chrono::steady_clock::now();
  auto written = store().write(change, t0, "mac-a");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(written);
  ASSERT_TRUE(written.error().code);
  // The low byte is the primary code, with any extended code above it: 517, which is
  // SQLITE_BUSY_SNAPSHOT, gives 5, which is SQLITE_BUSY.
  EXPECT_EQ(*written.error().code & 0xff, SQLITE_BUSY);
  // The write has to wait for the lock for a while before it gives up, so that a short write
  // elsewhere does not turn into an error.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_FALSE(store().db().in_transaction());

  ASSERT_TRUE(other->db().execute("ROLLBACK"));
  EXPECT_EQ(base_text(), before);
  // The same change goes through once the lock is released, so the busy attempt left nothing
  // behind on this connection.
  ASSERT_TRUE(store().write(change, t0, "mac-a"));
  EXPECT_TRUE(line("values", "c1.f1"));
}

// Undo and redo of edits, a deletion and a line brought back over a tombstone: each puts the base back,
// and each of its lines is marked after what it replaces even when the clock has not moved.
TEST_F(WriteTest, UndoAndRedoPutTheBaseBack) {
  // One key for each kind of change: `c1.f1` and `l1` to be edited, `c1.f2` to be deleted, and the
  // tombstone of `c1.f3` to be replaced by a line.
  seed(state_of(R"({
    "cards":{"c1":{"familyId":"fa","createdAt":"2026-03-01T10:00:00.000Z",
                   "updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},
    "values":{
      "c1.f1":{"cardId":"c1","fieldId":"f1","value":"old","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"},
      "c1.f2":{"cardId":"c1","fieldId":"f2","value":2,"updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},
    "lists":{"l1":{"name":"Old","kind":"simple","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},
    "tombstones":{"values/c1.f3":{"deletedAt":"2026-03-01T10:00:00.000Z","deletedBy":"mac-b"}}})"));
  const std::string base = base_text();

  const LineState change = state_of(R"({
    "values":{
      "c1.f1":{"cardId":"c1","fieldId":"f1","value":"new","updatedAt":"2026-03-01T11:00:00.000Z","updatedBy":"mac-a"},
      "c1.f3":{"cardId":"c1","fieldId":"f3","value":"back","updatedAt":"2026-03-01T11:00:00.000Z","updatedBy":"mac-a"}},
    "lists":{"l1":{"name":"New","kind":"simple","updatedAt":"2026-03-01T11:00:00.000Z","updatedBy":"mac-a"}},
    "tombstones":{"values/c1.f2":{"deletedAt":"2026-03-01T11:00:00.000Z","deletedBy":"mac-a"}}})");
  auto step = store().write_undoable(change, t1, "mac-a");
  ASSERT_TRUE(step) << step.error().message;
  // Every key of the change held something, since the tombstone of `c1.f3` counts, so undo has
  // nothing to delete as new.
  EXPECT_TRUE(step->absent.empty());
  EXPECT_EQ(step->before.canonical(), state_of(R"({
    "values":{
      "c1.f1":{"cardId":"c1","fieldId":"f1","value":"old","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"},
      "c1.f2":{"cardId":"c1","fieldId":"f2","value":2,"updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},
    "lists":{"l1":{"name":"Old","kind":"simple","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-b"}},
    "tombstones":{"values/c1.f3":{"deletedAt":"2026-03-01T10:00:00.000Z","deletedBy":"mac-b"}}})")
                                          .canonical());
  const std::string changed = base_text();
  // Were the change to do nothing, the comparisons after undo and redo would hold without proving
  // anything.
  ASSERT_NE(changed, base);

  // The undo comes within the edit's millisecond.
  const UndoStep redo = put_back(*step, t1, "mac-a");
  // Equal with the marks left aside; the marks themselves have moved from `t0` to 11:00:00.001,
  // because the lines being undone were written at `t1` by the same device.
  EXPECT_EQ(base_text(), base);
  EXPECT_EQ(mark_of(line("values", "c1.f1")), (Mark{t1_next, "mac-a"}));
  EXPECT_EQ(mark_of(line("lists", "l1")), (Mark{t1_next, "mac-a"}));
  EXPECT_EQ(tombstone("values", "c1.f3"), (Tombstone{t1_next, "mac-a", false}));

  const UndoStep undo_again = put_back(redo, t2, "mac-a");
  EXPECT_EQ(base_text(), changed);
  // The redo comes at `t2`, already later than the `t1_next` it replaces, so the instant is taken
  // as it is.
  EXPECT_EQ(mark_of(line("values", "c1.f1")), (Mark{t2, "mac-a"}));

  // The step returned by a redo must itself be good for an undo, here within the instant of that
  // redo.
  put_back(undo_again, t2, "mac-a");
  EXPECT_EQ(base_text(), base);
}

// Undoing the creation of a card puts it in the trash, of anything else deletes it; redo takes the card
// out of the trash again.
TEST_F(WriteTest, UndoOfNewLinesTrashesTheCardAndDeletesTheRest) {
  const LineState change = state_of(R"({
    "cards":{"c9":{"familyId":"fa","createdAt":"2026-03-01T10:00:00.000Z",
                   "updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-a"}},
    "values":{"c9.f1":{"cardId":"c9","fieldId":"f1","value":"x","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-a"}},
    "lists":{"l9":{"name":"New","kind":"simple","updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac-a"}},
    "tombstones":{}})");
  auto step = store().write_undoable(change, t0, "mac-a");
  ASSERT_TRUE(step) << step.error().message;
  // Nothing was stored under these keys, so all three are listed here and `before` stays empty.
  EXPECT_EQ(step->absent.members(), (std::vector<std::string>{"cards/c9", "lists/l9", "values/c9.f1"}));
  EXPECT_TRUE(step->before.is_empty());
  const std::string created = base_text();

  const UndoStep redo = put_back(*step, t1, "mac-a");
  // The card keeps `createdAt` and its family, and takes the instant of the undo as both
  // `trashedAt` and its new mark.
  EXPECT_EQ(testing::text(line("cards", "c9")),
            testing::text(js(R"({"familyId":"fa","createdAt":"2026-03-01T10:00:00.000Z",)"
                             R"("trashedAt":"2026-03-01T11:00:00.000Z",)"
                             R"("updatedAt":"2026-03-01T11:00:00.000Z","updatedBy":"mac-a"})")));
  EXPECT_FALSE(line("values", "c9.f1"));
  EXPECT_EQ(tombstone("values", "c9.f1"), (Tombstone{t1, "mac-a", false}));
  EXPECT_EQ(tombstone("lists", "l9"), (Tombstone{t1, "mac-a", false}));

  const auto* card = redo.before.get("cards", "c9");
  ASSERT_NE(card, nullptr);
  // The step for the redo holds the card as it stood before the undo, without `trashedAt`; putting
  // that line back is what takes it out of the trash.
  EXPECT_EQ(json::text_at(*card, "trashedAt"), std::nullopt);
  put_back(redo, t2, "mac-a");
  EXPECT_EQ(base_text(), created);
  // The line put back has replaced the tombstone that the undo wrote, and `created` holds no
  // tombstones either.
  EXPECT_FALSE(tombstone("lists", "l9"));
}

}  // namespace
}  // namespace quillex::store
