/*
 * Checks the queries that list families and fields and read a card's content, a field's filled
 * count, its examples and its samples. Each store test gathers lines in a `FixtureBase`, writes
 * them to the store of its fixture, then queries that store and compares ids or texts with literal
 * lists. Expected lists keep the order the query gave, so they check order too, except where a
 * test sorts the result first. Two tests end by making value reads fail, which has to come after
 * their other checks.
 */
#include "store/schema_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/model.hpp"
#include "json/json.hpp"
#include "platform_text/characters.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::model::schema {
namespace {

using store::testing::FixtureBase;
using store::testing::StoreTest;
using Texts = std::vector<std::string>;

// Works for any record with an `id`, here both families and fields. The order and repeats of the
// records are kept, so one comparison checks selection, order and duplicates.
template <class T>
Texts ids_of(const std::vector<T>& records) {
  Texts ids;
  for (const auto& record : records) ids.push_back(record.id);
  return ids;
}

class SchemaQueries : public StoreTest {
 protected:
  // Returns void because `ASSERT_TRUE` needs it. A failed assertion leaves only this helper: the
  // test is marked as failed but still goes on to its queries.
  void write(FixtureBase& lines) {
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }
  // Every value fails to read, as on a damaged base.
  void spoil_values() { spoil_reads("val", {"card", "field", "v", "j", "extra", "at", "by"}, "v", "1"); }
};

// Ids, names and ranks disagree on purpose. `f1` leads by rank 0.5 despite its name "z", and `f2`
// precedes `f3` because "a" sorts before "b" at rank 1. The nameless line has rank 0, so it would
// head the list if it counted as a family.
TEST_F(SchemaQueries, FamiliesByRankThenNameThenLineOrder) {
  FixtureBase lines;
  lines.family("f3", "b", 1)
      .family("f2", "a", 1)
      .family("f1", "z", 0.5)
      .family("x1", "Same", 2)
      .family("x0", "Same", 2)
      .line("families", "nameless", {{"rank", json::Value(0)}});
  write(lines);
  auto read = families(store());
  ASSERT_TRUE(read) << read.error().message;
  // Equal rank and name keep the order of the lines, which the base gives by id.
  EXPECT_EQ(ids_of(*read), (Texts{"f1", "f2", "f3", "x0", "x1"}));
}

TEST_F(SchemaQueries, FieldsOfAFamilyInOrAfterTheTrash) {
  FixtureBase lines;
  lines.field("t", "F", "Title", "text", 1)
      .field("a", "F", "Author", "text", 1)
      .field("y", "F", "Year", "number", 0)
      .field("old", "F", "Old", "text", 0, R"({"trashedAt":"2024-04-01T00:00:00.000Z"})")
      // The family id in decomposed form still names the family "\u00c9"; the one below does not.
      .field("e1", "E\u0301", "One", "text")
      .field("e2", "\u00c9", "Two", "text", 1)
      .field("gone", "G", "Gone", "tags", 0, R"({"trashedAt":"2024-04-02T00:00:00.000Z"})")
      .line("fields", "bad", {{"familyId", json::Value("F")}, {"type", json::Value("text")}});
  write(lines);

  // Rank 0 puts `y` ahead, then the labels settle the tie at rank 1: "Author" (`a`) before "Title"
  // (`t`). The trashed `old` also has rank 0 but appears only when the trash is asked for.
  auto shown = fields(store(), "F", false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(ids_of(*shown), (Texts{"y", "a", "t"}));
  auto trashed = fields(store(), "F", true);
  ASSERT_TRUE(trashed);
  EXPECT_EQ(ids_of(*trashed), (Texts{"old"}));
  auto accented = fields(store(), "\u00c9", false);
  ASSERT_TRUE(accented);
  EXPECT_EQ(ids_of(*accented), (Texts{"e1", "e2"}));
  auto none = fields(store(), "nobody", false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The line without a label is no field anywhere.
  auto all = parsed_fields(store());
  ASSERT_TRUE(all);
  EXPECT_EQ(ids_of(*all), (Texts{"a", "e1", "e2", "gone", "old", "t", "y"}));
  auto every_trashed = trashed_fields(store());
  ASSERT_TRUE(every_trashed);
  EXPECT_EQ(ids_of(*every_trashed), (Texts{"gone", "old"}));

  // The pairs follow the order of the ids asked, not that of the base. `G` keeps its pair although
  // its one field is in the trash, so a caller finds an entry for each family it named.
  auto pairs = fields_of_families(store(), Texts{"G", "F"});
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[0].first, "G");
  EXPECT_TRUE((*pairs)[0].second.empty());
  EXPECT_EQ((*pairs)[1].first, "F");
  EXPECT_EQ(ids_of((*pairs)[1].second), (Texts{"y", "a", "t"}));
  auto no_pairs = fields_of_families(store(), Texts{});
  ASSERT_TRUE(no_pairs);
  EXPECT_TRUE(no_pairs->empty());
}

TEST_F(SchemaQueries, FieldsOfIdsInTheirOrder) {
  FixtureBase lines;
  lines.field("a", "F", "A", "text")
      .field("b", "F", "B", "text")
      .field("erased", "F", "E", "text")
      .line("fields", "bad", {{"familyId", json::Value("F")}});
  write(lines);
  // The erasure is a second write, since the field must be stored before a tombstone keyed by
  // table and id can remove it.
  model::lines::LineState erase;
  erase.tombstones.insert("fields/erased", {std::string(store::testing::fixture_at),
                                            std::string(store::testing::fixture_by), true});
  ASSERT_TRUE(store().write(erase, "2024-05-02T10:00:00.000Z", "mac-1"));

  // The result can be shorter than the request: erased, unknown and malformed fields are left out
  // without an error, while `b`, asked twice, comes back twice. Positions therefore can't be
  // matched with those of the ids asked.
  auto read = base::model::fields_of(store(), Texts{"b", "erased", "a", "missing", "bad", "b"});
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(ids_of(*read), (Texts{"b", "a", "b"}));
  auto none = base::model::fields_of(store(), Texts{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(SchemaQueries, FilledCountCountsEachCardOnce) {
  FixtureBase lines;
  lines.field("f", "F", "Mixed", "text")
      .value("c1", "f", R"("one")")
      .item("c1", "f", "x", "x")
      .item("c1", "f", "y", "y")
      .item("c2", "f", "x", "x")
      .value("c3", "g", R"("other field")");
  lines.cards_of_lines("F");
  write(lines);
  // Field `f` has four rows, a value and two elements on `c1` and one element on `c2`, but only
  // two cards. Field `g` has no line of its own and is still counted by its stored value.
  for (auto [field, count] : {std::pair{"f", 2}, {"g", 1}, {"never", 0}}) {
    auto filled = filled_count(store(), field);
    ASSERT_TRUE(filled);
    EXPECT_EQ(*filled, count) << field;
  }
}

TEST_F(SchemaQueries, ContentOfOneCard) {
  FixtureBase lines;
  lines.card("c", "F")
      .value("c", "obj", R"({"borrower":"Ann"})")
      .value("c", "list", "[1,\"two\"]")
      .value("c", "num", "12.5")
      .value("c", "bracket", R"("[1]")")
      .item("c", "tags", "b", "b", 2)
      .item("c", "tags", "a", "a", 1)
      .item("c", "tags", "none", "unranked")
      .value("other", "num", "1");
  lines.cards_of_lines("F");
  write(lines);

  auto held = content(store(), "c");
  ASSERT_TRUE(held) << held.error().message;
  std::vector<std::pair<std::string, std::string>> values;
  // Canonical JSON keeps the types apart: the text "[1]" stays quoted, while the list does not.
  // Sorting frees the check from the order in which the values are read.
  for (auto [field, value] : held->values) values.emplace_back(field, json::canonical(value));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"bracket", R"("[1]")"},
                                                                      {"list", R"([1,"two"])"},
                                                                      {"num", "12.5"},
                                                                      {"obj", R"({"borrower":"Ann"})"}}));
  ASSERT_EQ(held->items.size(), 1u);
  // Elements without a rank come first.
  EXPECT_EQ(*held->items.get("tags"), (Texts{"unranked", "a", "b"}));

  auto unknown = content(store(), "never");
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->values.empty() && unknown->items.empty());

  // Comes last because no value can be read afterwards. The failure must surface as an error, not
  // as a card without content, which is what the unknown id gives.
  spoil_values();
  EXPECT_FALSE(content(store(), "c"));
}

// With room for three, the decomposed "café" is dropped as equal to the trimmed one, "Café" stays
// because case counts, and the blank is skipped. "b" then fills the list, so "c" is refused.
TEST(AddExample, TrimsAndKeepsOneOfEquivalentTexts) {
  Texts list;
  for (std::string_view text : {"  caf\u00e9 ", "cafe\u0301", "Caf\u00e9", " ", "b", "c"})
    add_example(list, 3, text);
  EXPECT_EQ(list, (Texts{"caf\u00e9", "Caf\u00e9", "b"}));
}

TEST_F(SchemaQueries, ExamplesAreDistinctTrimmedTexts) {
  FixtureBase lines;
  lines.field("t", "F", "Title", "text")
      .value("c1", "t", R"(" a")")
      .value("c2", "t", R"("a ")")
      .value("c3", "t", R"("A")")
      .value("c4", "t", R"("")")
      .value("c5", "t", R"("b")")
      .field("g", "F", "Photos", "gallery")
      .item("c1", "g", "x", std::string(64, 'a'))
      .field("tags", "F", "Tags", "tags")
      .item("c1", "tags", "x", " x ")
      .item("c2", "tags", "x", "x")
      .item("c2", "tags", "y", "y")
      .field("flag", "F", "Read", "checkbox")
      .value("c1", "flag", "true")
      .value("c2", "flag", "false");
  lines.cards_of_lines("F");
  write(lines);
  auto text_field = base::model::field_of(store(), "t");
  ASSERT_TRUE(text_field && *text_field);

  auto four = examples(store(), **text_field, 4);
  ASSERT_TRUE(four) << four.error().message;
  // Trimming makes " a" and "a " one example; capital A stays apart.
  EXPECT_EQ(*four, (Texts{"a", "A", "b"}));
  auto zero = examples(store(), **text_field, 0);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->empty());

  // The gallery's stored text gives no example, " x " and "x" merge into one, and of the checkbox
  // values only true yields a text, the check mark.
  for (auto [id, expected] :
       {std::pair{"g", Texts{}}, {"tags", Texts{"x", "y"}}, {"flag", Texts{"\u2713"}}}) {
    auto field = base::model::field_of(store(), id);
    ASSERT_TRUE(field && *field);
    auto read = examples(store(), **field, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, expected) << id;
  }
  // Only the id changes, so the type is still one that gives examples. An id the base doesn't know
  // yields an empty list, not an error.
  Field never = **text_field;
  never.id = "never";
  auto unknown = examples(store(), never, 4);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());

  spoil_values();
  EXPECT_FALSE(examples(store(), **text_field, 4));
}

// Four rows per example are read, and no more: blank rows can use them all up.
TEST_F(SchemaQueries, ExamplesReadABoundedNumberOfRows) {
  FixtureBase lines;
  lines.field("t", "F", "Title", "text");
  // Twelve blank rows with just two different texts. A limit of 3 reads 12 rows and finds nothing,
  // whereas a limit of 4 reads up to 16 and reaches `c99`. Rows are counted, not distinct texts,
  // or the smaller limit would find it too.
  for (int i = 0; i < 12; ++i) lines.value("c" + std::to_string(i), "t", i % 2 ? R"("")" : R"("  ")");
  lines.value("c99", "t", R"("text")");
  lines.cards_of_lines("F");
  write(lines);
  auto field = base::model::field_of(store(), "t");
  ASSERT_TRUE(field && *field);
  auto three = examples(store(), **field, 3);
  ASSERT_TRUE(three);
  EXPECT_TRUE(three->empty());
  auto four = examples(store(), **field, 4);
  ASSERT_TRUE(four);
  EXPECT_EQ(*four, (Texts{"text"}));
}

TEST_F(SchemaQueries, SamplesAreDistinctStoredValues) {
  FixtureBase lines;
  lines.field("n", "F", "Count", "text")
      .value("c1", "n", "12")
      .value("c2", "n", R"("12")")
      .value("c3", "n", "12")
      .value("c4", "n", R"("")")
      .field("tags", "F", "Tags", "tags")
      .item("c1", "tags", "x", "x")
      .item("c2", "tags", "x", "x")
      .item("c2", "tags", "y", " y")
      .field("img", "F", "Cover", "image")
      .value("c1", "img", '"' + std::string(64, 'b') + '"');
  lines.cards_of_lines("F");
  write(lines);
  // Sorts because the order of samples is not checked. The "(failed)" text keeps a failed read
  // from passing for an empty result.
  auto sampled = [&](std::string_view id, std::uint32_t count) {
    auto field = base::model::field_of(store(), id);
    EXPECT_TRUE(field && *field);
    auto read = samples(store(), **field, count);
    EXPECT_TRUE(read);
    auto texts = read ? *read : Texts{"(failed)"};
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  // The number and the text of the same digits are two stored values with one text.
  EXPECT_EQ(sampled("n", 10), (Texts{"12", "12"}));
  // Unlike examples, samples are not trimmed: " y" keeps its space. With a limit of 1 only the
  // size is checked, as either text would do.
  EXPECT_EQ(sampled("tags", 10), (Texts{" y", "x"}));
  EXPECT_EQ(sampled("tags", 1).size(), 1u);
  EXPECT_EQ(sampled("n", 0), Texts{});
  EXPECT_EQ(sampled("img", 10), Texts{});
}

}  // namespace
}  // namespace quillex::model::schema
