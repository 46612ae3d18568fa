/*
 * Checks the version of a key, which is a line, a tombstone or nothing. The first tests build
 * versions from a state, from plain values and from the cells of a copy row, and compare them
 * without a base. The later ones read versions from the store after writing lines and tombstones,
 * and require that many keys read at once give what each gives when read alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/lines.hpp"
#include "store/copy.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using copy::LineVersion;
using model::lines::LineState;
using model::lines::Tombstone;
using testing::js;
using testing::StoreTest;

TEST(LineVersion, OfAStateAndBackIntoOne) {
  LineState state;
  state.put("cards", "c", js(R"({"a":1})"));
  state.put("cards", "both", js(R"({"a":2})"));
  // This key now has a line and a tombstone in one state. Its version is the tombstone, so the
  // line beside it is not seen.
  state.tombstones.insert("cards/both", Tombstone{"t", "d", true});

  auto line = LineVersion::of(state, "cards", "c");
  ASSERT_TRUE(line.as_line());
  // The version shares the state's line.
  EXPECT_EQ(line.as_line()->get(), state.line("cards", "c").get());
  auto both = LineVersion::of(state, "cards", "both");
  ASSERT_TRUE(both.as_deleted());
  EXPECT_EQ(*both.as_deleted(), (Tombstone{"t", "d", true}));
  EXPECT_TRUE(LineVersion::of(state, "cards", "none").is_absent());
  EXPECT_TRUE(LineVersion::of(state, "lists", "c").is_absent());

  LineState into;
  // A version carries no key of its own and can be put under any other. Both go to values/x here:
  // the tombstone does not remove the line from the state, it only hides it from `of`.
  line.put_in(into, "values", "x");
  both.put_in(into, "values", "x");
  LineVersion().put_in(into, "values", "y");
  EXPECT_EQ(into.line("values", "x").get(), state.line("cards", "c").get());
  ASSERT_TRUE(into.tombstones.get("values/x"));
  // The line and the tombstone of values/x make two; the absent version put under values/y added
  // nothing.
  EXPECT_EQ(into.line_count(), 2u);
  EXPECT_EQ(LineVersion::of(into, "values", "x"), both);
}

TEST(LineVersion, Equality) {
  EXPECT_EQ(LineVersion(), LineVersion());
  // Lines are compared by meaning, not by spelling: the order of members, 1 against 1.0, and the
  // composed against the decomposed form of the accented letter make no difference.
  EXPECT_EQ(LineVersion::line(js(R"({"a":1,"b":"\u00e9"})")),
            LineVersion::line(js(R"({"b":"e\u0301","a":1.0})")));
  EXPECT_NE(LineVersion::line(js(R"({"a":1})")), LineVersion::line(js(R"({"a":2})")));
  EXPECT_EQ(LineVersion(Tombstone{"t", "d", false}), LineVersion(Tombstone{"t", "d", false}));
  EXPECT_NE(LineVersion(Tombstone{"t", "d", false}), LineVersion(Tombstone{"t", "d", true}));
  EXPECT_NE(LineVersion(Tombstone{"t", "d", false}), LineVersion(Tombstone{"t", "e", false}));
  // A line whose members look like those of a tombstone is still a line.
  EXPECT_NE(LineVersion(Tombstone{"t", "d", false}),
            LineVersion::line(js(R"({"deletedAt":"t","deletedBy":"d"})")));
  // A line that is JSON null exists, so it differs from an absent one, whichever side it stands
  // on.
  EXPECT_NE(LineVersion(), LineVersion::line(js("null")));
  EXPECT_NE(LineVersion::line(js("null")), LineVersion());
}

TEST(LineVersion, OfACopyRow) {
  using sqlite::Null;
  const sqlite::Value body = std::string(R"({"a":1})");
  const sqlite::Value at = std::string("t"), by = std::string("d");
  // The last cell decides the kind: 1 is a final tombstone even when a body is present, 2 one that
  // is not final, and 0 or null a line. A line is the body alone; the mark cells are not joined to
  // it.
  EXPECT_EQ(LineVersion::of_copy_row(body, at, by, std::int64_t{1}), LineVersion(Tombstone{"t", "d", true}));
  EXPECT_EQ(LineVersion::of_copy_row(Null{}, at, by, std::int64_t{2}),
            LineVersion(Tombstone{"t", "d", false}));
  EXPECT_EQ(LineVersion::of_copy_row(body, at, Null{}, std::int64_t{0}), LineVersion::line(js(R"({"a":1})")));
  EXPECT_EQ(LineVersion::of_copy_row(std::string("[2]"), Null{}, Null{}, Null{}),
            LineVersion::line(js("[2]")));
  // A body that is broken JSON, or bytes in place of text, gives no version at all instead of an
  // error.
  EXPECT_TRUE(LineVersion::of_copy_row(std::string("{"), Null{}, by, std::int64_t{0}).is_absent());
  EXPECT_TRUE(LineVersion::of_copy_row(sqlite::Bytes{1}, Null{}, Null{}, Null{}).is_absent());
}

using BaseVersion = StoreTest;

// Takes one key from absent to line to tombstone, reading the version after each step.
TEST_F(BaseVersion, TombstoneThenLineThenAbsent) {
  auto absent = store().version("values", "c.f");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->is_absent());

  auto written =
      js(R"({"cardId":"c","fieldId":"f","value":2,"updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"m"})");
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_line("values", "c.f", written); }));
  auto present = store().version("values", "c.f");
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, LineVersion::line(written));

  // The tombstone takes the place of the line, so the next read must no longer find the row.
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_tombstone("values", "c.f", {"t", "d", false}); }));
  auto deleted = store().version("values", "c.f");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, LineVersion(Tombstone{"t", "d", false}));
}

// Many keys read together give what each key gives alone: lines kept whole, rows of every column table,
// tombstones over rows, identifiers with dots that cut several ways, and keys the base does not hold.
TEST_F(BaseVersion, ManyKeysReadTogetherAsEachAlone) {
  const std::string mark = R"("updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"m")";
  // `L.a.b` belongs to list L and card a.b, and can also be cut as L.a and b. The line under `L.a`
  // names exactly those two, which do not join to its own id, so it tests that a line is found by
  // its key and not by its members.
  const std::vector<std::tuple<std::string, std::string, std::string>> lines = {
      {"families", "F", "{" + mark + "}"},
      {"cards", "c1", R"({"familyId":"F",)" + mark + "}"},
      {"cards", "a.b", R"({"familyId":"F",)" + mark + "}"},
      {"values", "c1.d", R"({"cardId":"c1","fieldId":"d","value":"x",)" + mark + "}"},
      {"values", "c1.e", R"({"cardId":"c1","fieldId":"e","value":[1,2],)" + mark + "}"},
      {"items", "c1.d.p", R"({"cardId":"c1","fieldId":"d","text":"t","rank":1,)" + mark + "}"},
      {"listMembers", "L.c1", R"({"listId":"L","cardId":"c1",)" + mark + "}"},
      {"listMembers", "L.a.b", R"({"listId":"L","cardId":"a.b",)" + mark + "}"},
      {"listMembers", "L.a", R"({"listId":"L.a","cardId":"b",)" + mark + "}"},
  };
  ASSERT_TRUE(write([&](CollectionStore& s) -> sqlite::Result<void> {
    for (const auto& [table, id, text] : lines)
      if (auto put = s.put_line(table, id, js(text)); !put) return put;
    return s.put_tombstone("values", "c1.e", {"t", "d", false});
  }));
  // Besides held keys each table is asked for missing ones, and `values` also for ids that no dot
  // cuts in two.
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> asked = {
      {"families", {"F", "G"}},
      {"cards", {"c1", "a.b", "none"}},
      {"values", {"c1.d", "c1.e", "zz.d", "c1", ""}},
      {"items", {"c1.d.p", "c1.d.q"}},
      {"listMembers", {"L.c1", "L.a.b", "L.a", "L.none"}},
  };
  for (const auto& [table, ids] : asked) {
    auto together = store().versions(table, ids);
    // The answers match the ids by position, so a missing key still takes its place as an absent
    // version.
    ASSERT_TRUE(together) << table;
    ASSERT_EQ(together->size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto alone = store().version(table, ids[i]);
      ASSERT_TRUE(alone);
      EXPECT_EQ((*together)[i], *alone) << table << "/" << ids[i];
    }
  }
  // Agreement alone would also hold if both roads found nothing; this shows that a line and a
  // tombstone were really read.
  auto present = store().versions("values", std::vector<std::string_view>{"c1.d", "c1.e"});
  ASSERT_TRUE(present && (*present)[0].as_line() && (*present)[1].as_deleted());
}

}  // namespace
}  // namespace quillex::store
