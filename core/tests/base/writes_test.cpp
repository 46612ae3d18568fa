/*
 * Checks how changes and patches are read from text and how the base writes them. A text is parsed
 * first, and a refused one leaves the base untouched. What is accepted is then settled against the
 * stored lines: final tombstones block keys, and a line bearing the write's own mark is moved past
 * the stored one. Undoable writes also return what they replaced. The tests compare whole stored
 * lines, so the order of members and the exact marks matter.
 */
#include "base/writes.hpp"

#include <gtest/gtest.h>

#include "base/base_fixture.hpp"
#include "model/lines.hpp"

namespace quillex::base::testing {
namespace {

using Kind = BaseProblem::Kind;

// A mark other than the fixture's: a later instant of another device.
constexpr std::string_view kLater = "2024-05-01T10:00:05.000Z";

// Builds a line with its mark last. Members must be given in the order in which the base stores
// them, because results are compared as text; the comma is left out when there are none.
std::string marked(std::string members, std::string_view at = fixture_at, std::string_view by = fixture_by) {
  return "{" + members + (members.empty() ? "" : ",") + R"("updatedAt":")" + std::string(at) +
         R"(","updatedBy":")" + std::string(by) + R"("})";
}

// An ordinary tombstone has no final member at all, rather than one set to false.
std::string tombstone(std::string_view at, std::string_view by, bool final) {
  return R"({"deletedAt":")" + std::string(at) + R"(","deletedBy":")" + std::string(by) + "\"" +
         (final ? R"(,"final":true})" : "}");
}

TEST(ChangeText, RefusedUnlessAnObjectOfTablesAndTombstones) {
  // One text per way to fail: cut short, three wrong outer types, a table that is an array, a
  // tombstone whose instant is a number, and a byte that is not UTF-8. The last is an ordinary
  // literal so that \xff becomes the byte itself.
  for (std::string_view text :
       {"{", "[]", "1", "\"x\"", R"({"cards":[]})", R"({"tombstones":{"a/b":{"deletedAt":1}}})",
        "{\"cards\":{\"c\":\"\xff\"}}"}) {
    EXPECT_EQ(problem(change_from_json(text)), BaseProblem::refused(kNotAChange)) << text;
  }
  // A tombstone's key is the table and the id joined by a slash, and the id of a value is card and
  // field joined by a dot.
  auto change = change_from_json(R"({"cards":{"c":{"familyId":"F"}},"tombstones":{"values/c.t":)" +
                                 tombstone(fixture_at, fixture_by, false) + "}}");
  ASSERT_TRUE(change);
  EXPECT_TRUE(change->get("cards", "c"));
  EXPECT_EQ(change->tombstones.size(), 1u);
}

TEST(PatchText, RefusedUnlessObjectsOfTablesOfIdsOfKeys) {
  // A null in place of a line's keys is refused, though a null for a single key is allowed below.
  // In the last text the sound table a does not save the patch from the bad table t.
  for (std::string_view text : {"{", "[]", "null", R"({"t":[]})", R"({"t":{"i":1}})", R"({"t":{"i":null}})",
                                R"({"a":{"i":{}},"t":{"i":[]}})"}) {
    EXPECT_EQ(problem(writes::patch_from_json(text)), BaseProblem::refused(kNotAPatch)) << text;
  }
  // No tables and a table without ids both give a patch with no entries.
  EXPECT_TRUE(ok(writes::patch_from_json("{}")).empty());
  EXPECT_TRUE(ok(writes::patch_from_json(R"({"t":{}})")).empty());

  // Entries come out sorted by table, then id, whatever the order in the text. An id with no keys
  // keeps its entry, and a null counts as a key: x has k and j, so 2.
  auto patch = ok(writes::patch_from_json(R"({"b":{"y":{"k":1}},"a":{"z":{},"x":{"k":null,"j":[1]}}})"));
  std::vector<std::string> keys;
  for (const auto& entry : patch)
    keys.push_back(entry.table + "/" + entry.id + " " + std::to_string(entry.keys.size()));
  EXPECT_EQ(keys, (std::vector<std::string>{"a/x 2", "a/z 0", "b/y 1"}));
}

class Writes : public BaseTest {
 protected:
  // Seeds the card c with the value Dune; the deletion and undo tests work on that line,
  // values/c.t.
  void SetUp() override {
    BaseTest::SetUp();
    FixtureBase lines;
    lines.family("F", "Books").field("t", "F", "Title", "text").card("c", "F").value("c", "t", R"("Dune")");
    seed(lines);
  }
  // Writes as the fixture's own device and instant, so lines built by marked with its defaults
  // count as lines of this write.
  void write(const std::string& change) { ok(base().write(change, fixture_at, fixture_by)); }
};

// An ordinary deletion is written; only what a final tombstone forbids is dropped, and the rest of the
// change goes in.
TEST_F(Writes, DeletionsAreWrittenUnlessAFinalTombstoneForbidsTheKey) {
  write(R"({"tombstones":{"values/c.t":)" + tombstone(fixture_at, fixture_by, false) + "}}");
  EXPECT_FALSE(line("values", "c.t"));
  // Settled past the line it deletes, which carried the same mark.
  EXPECT_EQ(ok(base().tombstone("values", "c.t")), tombstone("2024-05-01T10:00:00.001Z", fixture_by, false));

  // The final tombstone names a list that has no line. A newer mark does not bring the list back,
  // while its neighbour in the same change is written.
  write(R"({"tombstones":{"lists/gone":)" + tombstone(fixture_at, fixture_by, true) + "}}");
  write(R"({"lists":{"gone":)" + marked(R"("name":"back")", kLater) + R"(,"kept":)" +
        marked(R"("name":"K")") + "}}");
  // A later ordinary deletion does not replace the final tombstone, which keeps its own instant
  // and device.
  write(R"({"tombstones":{"lists/gone":)" + tombstone(kLater, "mac-2", false) + "}}");
  EXPECT_FALSE(line("lists", "gone"));
  EXPECT_EQ(ok(base().tombstone("lists", "gone")), tombstone(fixture_at, fixture_by, true));
  EXPECT_EQ(line("lists", "kept"), marked(R"("name":"K")"));

  // A change with nothing in it is accepted.
  ok(base().write(R"({"tombstones":{}})", fixture_at, fixture_by));
}

TEST_F(Writes, ALineOfThisWriteEndsNewerThanTheStoredOneAndOtherMarksStay) {
  ok(base().put_lines(R"({"families":{"F":)" + marked(R"("name":"Later")", kLater, "mac-2") + "}}"));
  // The line bears the write's mark, older than the stored 10:00:05.000. Kept as it is, it would
  // lose to the line it replaces, so it is settled one millisecond later, at 10:00:05.001.
  write(R"({"families":{"F":)" + marked(R"("name":"Mine")") + "}}");
  EXPECT_EQ(line("families", "F"), marked(R"("name":"Mine")", "2024-05-01T10:00:05.001Z", fixture_by));

  // Written with the mark it carries, though older than the stored one.
  write(R"({"families":{"F":)" + marked(R"("name":"Old")", "2020-01-01T00:00:00.000Z", "x") + "}}");
  EXPECT_EQ(line("families", "F"), marked(R"("name":"Old")", "2020-01-01T00:00:00.000Z", "x"));
}

TEST_F(Writes, PutLinesWritesAsGivenEvenOverAFinalTombstone) {
  write(R"({"tombstones":{"lists/gone":)" + tombstone(kLater, fixture_by, true) + "}}");
  // Unlike write, put_lines compares nothing: the line replaces the final tombstone, and an older
  // family replaces the newer one with its mark intact.
  ok(base().put_lines(R"({"lists":{"gone":)" + marked(R"("name":"back")") + R"(},"families":{"F":)" +
                      marked(R"("name":"Older")", "2020-01-01T00:00:00.000Z", "x") + "}}"));
  EXPECT_EQ(line("lists", "gone"), marked(R"("name":"back")"));
  EXPECT_FALSE(ok(base().tombstone("lists", "gone")));
  EXPECT_EQ(line("families", "F"), marked(R"("name":"Older")", "2020-01-01T00:00:00.000Z", "x"));
  // The text itself is still checked as for write.
  EXPECT_EQ(problem(base().put_lines("[]")), BaseProblem::refused(kNotAChange));
}

// The patched line is read inside the write: a key that another connection brought since stays.
TEST_F(Writes, APatchSetsKeysOnTheLineAsTheBaseHoldsItAtTheWrite) {
  {
    // The other connection is closed at the end of this block, before the patch is written.
    auto pass = other();
    const auto brought = ok(change_from_json(
        R"({"families":{"F":)" + marked(R"("icon":"book","name":"Books","rank":0)", kLater, "mac-2") + "}}"));
    ASSERT_TRUE(pass.write(brought, fixture_at, fixture_by));
  }
  // A null removes rank and does nothing for color, which the line lacks. A patch makes no line,
  // so G stays absent. L comes from the change beside the patch, so the patch must be applied
  // after the change: name becomes B and rank stays 1.
  ok(base().write_patched(R"({"lists":{"L":)" + marked(R"("name":"A","rank":1)") + "}}",
                          R"({"families":{"F":{"name":"Livres","rank":null,"color":null},"G":{"name":"x"}},
                              "lists":{"L":{"name":"B"}}})",
                          fixture_at, fixture_by));
  // The icon brought by the other connection survives, and the mark is moved one millisecond past
  // that connection's.
  EXPECT_EQ(line("families", "F"), marked(R"("icon":"book","name":"Livres")", "2024-05-01T10:00:05.001Z"));
  EXPECT_FALSE(line("families", "G"));
  EXPECT_EQ(line("lists", "L"), marked(R"("name":"B","rank":1)"));
}

TEST_F(Writes, ARefusedTextWritesNothing) {
  EXPECT_EQ(
      problem(base().write_patched(R"({"tombstones":{}})", R"({"families":[]})", fixture_at, fixture_by)),
      BaseProblem::refused(kNotAPatch));
  // Both texts are broken and the change is the one reported, since it is read first.
  EXPECT_EQ(problem(base().write_patched_undoable("{", "{", fixture_at, fixture_by)),
            BaseProblem::refused(kNotAChange));
  // The change is sound and could be written alone; a refused patch must hold it back as well.
  EXPECT_EQ(problem(base().write_patched(R"({"lists":{"L":)" + marked(R"("name":"A")") + "}}", "[]",
                                         fixture_at, fixture_by))
                .kind,
            Kind::Refused);
  EXPECT_FALSE(line("lists", "L"));
  EXPECT_EQ(problem(base().write_undoable("[1]", fixture_at, fixture_by)), BaseProblem::refused(kNotAChange));
}

TEST_F(Writes, UndoStepsHoldWhatTheChangeReplaced) {
  // A step keeps two things: the keys that had no line, which an undo has to remove, and the
  // earlier text of the lines replaced or deleted, which it has to put back.
  auto step = ok(base().write_undoable(R"({"lists":{"L":)" + marked(R"("name":"A")") +
                                           R"(},"tombstones":{"values/c.t":)" +
                                           tombstone(fixture_at, fixture_by, false) + "}}",
                                       fixture_at, fixture_by));
  EXPECT_EQ(step.absent.members(), std::vector<std::string>{"lists/L"});
  ASSERT_TRUE(step.before.get("values", "c.t"));
  EXPECT_EQ(*json::text_at(*step.before.get("values", "c.t"), "value"), "Dune");

  // F existed before the patch, so no key is absent and the whole earlier line is kept.
  step = ok(base().write_patched_undoable(R"({"tombstones":{}})", R"({"families":{"F":{"name":"Livres"}}})",
                                          fixture_at, fixture_by));
  EXPECT_TRUE(step.absent.empty());
  ASSERT_TRUE(step.before.get("families", "F"));
  EXPECT_EQ(*json::text_at(*step.before.get("families", "F"), "name"), "Books");
}

}  // namespace
}  // namespace quillex::base::testing
