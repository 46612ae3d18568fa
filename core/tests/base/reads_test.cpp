/*
 * Seeds one small collection and checks what the base answers to its reads: lines, families and
 * fields, texts, counts, table rows, lists, views and statistics. `Reads::SetUp` writes the same
 * cards before each test, and the expected figures all follow from them. Some tests write more
 * through `other()`, a second store of the same base, to check that an open base sees what came
 * after it. Where a call promises no order here, the answer is sorted before it is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/base_fixture.hpp"
#include "model/lists.hpp"
#include "model/table.hpp"
#include "statistics/report_support.hpp"

namespace quillex::base::testing {
namespace {

using quillex::model::table::ListRow;

constexpr std::string_view kCreated = "2024-05-01T10:00:00.000Z";
constexpr std::string_view kTrashed = "2024-05-02T10:00:00.000Z";
const std::string kImage(64, 'a');

std::vector<std::string> ids_of(const std::vector<ListRow>& rows) {
  std::vector<std::string> ids;
  for (const ListRow& row : rows) ids.push_back(row.id);
  return ids;
}

// Takes `label` where the record has one and `name` otherwise, chosen at compile time, so that one
// helper serves both fields and families.
template <class T>
std::vector<std::string> names_of(const std::vector<T>& records) {
  std::vector<std::string> names;
  for (const T& record : records) {
    if constexpr (requires { record.label; }) {
      names.push_back(record.label);
    } else {
      names.push_back(record.name);
    }
  }
  return names;
}

// Books (F) with a title, tags, a cover, photos and a field in the trash; two families named "b" and "B"
// of equal rank. c1 and c4 are books out of the trash, c2 one in it, c3 of family "fb".
class Reads : public BaseTest {
 protected:
  // The base class must run first, as `seed` writes into the base it prepares. Several lines are
  // there for an edge case: `c4` has an empty title, `c2` has a title with leading spaces, and the
  // tags of `c1` are given in the reverse of their ranks. Changing one of them shifts counts in
  // several tests.
  void SetUp() override {
    BaseTest::SetUp();
    FixtureBase lines;
    lines.family("F", "Books")
        .family("fb", "b", 1)
        .family("fB", "B", 1)
        .field("t", "F", "Title", "text")
        .field("g", "F", "Tags", "tags", 1)
        .field("i", "F", "Cover", "image", 2)
        .field("p", "F", "Photos", "gallery", 3)
        .field("d", "F", "Old", "text", 4, R"({"trashedAt":"2024-04-01T00:00:00.000Z"})")
        .field("o", "fb", "Other", "text")
        .card("c1", "F", kCreated)
        .card("c2", "F", kCreated, kTrashed)
        .card("c3", "fb", kCreated)
        .card("c4", "F", "2024-05-03T10:00:00.000Z")
        .value("c1", "t", R"("Dune")")
        .value("c2", "t", R"("  Dune")")
        .value("c4", "t", R"("")")
        .value("c1", "d", R"("kept aside")")
        .value("c1", "i", "\"" + kImage + "\"")
        .value("c3", "o", R"("other")")
        .item("c1", "g", "fp-sf", "sf", 2)
        .item("c1", "g", "fp-classic", "classic", 1)
        .item("c1", "p", "fp-photo", "photo", 1)
        .line("lists", "L", {{"name", json::Value("Read")}, {"kind", json::Value("simple")}})
        .member("L", "c1", 1)
        .member("L", "c2", 2);
    seed(lines);
  }
};

TEST_F(Reads, LinesOfEitherKindOfTable) {
  EXPECT_EQ(line("values", "c1.t"), R"({"cardId":"c1","fieldId":"t","updatedAt":")" +
                                        std::string(fixture_at) + R"(","updatedBy":"mac-1","value":"Dune"})");
  EXPECT_FALSE(line("values", "c9.t"));
  // Tables kept in columns cannot be read by `table_lines`, and the refusal names the calls to use
  // instead.
  EXPECT_EQ(problem(base().table_lines("listMembers")),
            BaseProblem::refused("listMembers: kept in columns of its own, read by line or all_lines"));
  // Table names are case-sensitive, and an unknown one gives an empty object rather than a
  // problem.
  EXPECT_EQ(ok(base().table_lines("Cards")), "{}");
  const std::string lists = ok(base().table_lines("lists"));
  EXPECT_EQ(lists, R"({"L":{"kind":"simple","name":"Read","updatedAt":")" + std::string(fixture_at) +
                       R"(","updatedBy":"mac-1"}})");
  // Counts of lines include what is in the trash: `c2` among the four cards, and `d` among the six
  // fields.
  EXPECT_EQ(ok(base().line_counts())["cards"], 4);
  EXPECT_EQ(ok(base().line_counts())["fields"], 6);
  const std::string all = ok(base().all_lines());
  EXPECT_NE(all.find(R"("listMembers":{"L.c1":{)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("tombstones":{})"), std::string::npos) << all;

  // Gathered as texts, every line and tombstone is written as the whole state writes them.
  auto store = other();
  // One tombstone is of a table of whole lines and final, the other of a table kept in columns and
  // not final, so that both forms pass through the comparison of the two texts below.
  ASSERT_TRUE(store.in_one_transaction([](store::CollectionStore& s) {
    return s.put_tombstone("lists", "gone",
                           quillex::model::lines::Tombstone{std::string(fixture_at), "mac-2", true});
  }));
  ASSERT_TRUE(store.in_one_transaction([](store::CollectionStore& s) {
    return s.put_tombstone("values", "c9.t",
                           quillex::model::lines::Tombstone{std::string(fixture_at), "mac-2", false});
  }));
  auto state = store.all_lines();
  ASSERT_TRUE(state);
  EXPECT_EQ(ok(base().all_lines()), state->canonical());
}

TEST_F(Reads, FamiliesAndFieldsInTheirOrder) {
  // Rank comes first, then "B" goes before "b" at the equal rank 1, although "b" was seeded
  // earlier.
  EXPECT_EQ(names_of(ok(base().families())), (std::vector<std::string>{"Books", "B", "b"}));
  EXPECT_EQ(names_of(ok(base().fields("F", false))),
            (std::vector<std::string>{"Title", "Tags", "Cover", "Photos"}));
  EXPECT_EQ(names_of(ok(base().fields("F", true))), std::vector<std::string>{"Old"});
  EXPECT_EQ(names_of(ok(base().trashed_fields())), std::vector<std::string>{"Old"});
  EXPECT_TRUE(ok(base().fields("nobody", false)).empty());
  // A value counts as filled even if it is an empty text or its card is in the trash: `c1`, `c2`
  // and `c4` make 3. A card with several items counts once, so the two tags of `c1` make 1.
  EXPECT_EQ(ok(base().filled_count("t")), 3);
  EXPECT_EQ(ok(base().filled_count("g")), 1);
  EXPECT_EQ(ok(base().filled_count("unknown")), 0);
}

TEST_F(Reads, FieldTextsOfTheFamilysOwnFieldsOnly) {
  // `o` belongs to family `fb`, so asking for it under `F` gives no row at all, not rows with
  // empty cells.
  EXPECT_TRUE(ok(base().field_texts("F", "o", false)).empty());
  const auto old = ok(base().field_texts("F", "d", false));
  // Each card of the family out of the trash has its row, with or without a text: `c1` and `c4`
  // here. That the field itself is in the trash does not matter.
  ASSERT_EQ(ids_of(old).size(), 2u);
  const auto tags = ok(base().field_texts("F", "g", false));
  for (const ListRow& row : tags) {
    if (row.id == "c1") {
      EXPECT_EQ(row.cells, (std::vector<std::string>{"classic", "sf"}));
    }
    if (row.id == "c4") {
      EXPECT_TRUE(row.cells.empty());
    }
  }
  // With the last argument true, only the cards in the trash are read. The leading spaces of the
  // text are kept.
  const auto trashed = ok(base().field_texts("F", "t", true));
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed[0].cells, std::vector<std::string>{"  Dune"});
}

TEST_F(Reads, SamplesExamplesAndContent) {
  // Neither an image nor a gallery field gives texts to show, and a limit of 0 or an unknown field
  // gives an empty answer without a problem.
  EXPECT_TRUE(ok(base().samples("i", 5)).empty());
  EXPECT_TRUE(ok(base().examples("p", 5)).empty());
  EXPECT_TRUE(ok(base().examples("t", 0)).empty());
  EXPECT_TRUE(ok(base().samples("unknown", 5)).empty());
  // Three values give one example: the empty title of `c4` is dropped, and "  Dune" of `c2` is the
  // same as "Dune" once trimmed.
  EXPECT_EQ(ok(base().examples("t", 5)), std::vector<std::string>{"Dune"});
  auto samples = ok(base().samples("g", 5));
  std::ranges::sort(samples);
  EXPECT_EQ(samples, (std::vector<std::string>{"classic", "sf"}));

  // An unknown card still gives both keys, each with an empty object, so a reader need not treat
  // it apart.
  EXPECT_EQ(ok(base().content("nobody")), R"({"items":{},"values":{}})");
  // Items come by rank, "classic" (1) before "sf" (2), and the value of the field `d` is included
  // although that field is in the trash.
  EXPECT_EQ(ok(base().content("c1")),
            R"({"items":{"g":["classic","sf"],"p":["photo"]},"values":{"d":"kept aside","i":")" + kImage +
                R"(","t":"Dune"}})");
}

TEST_F(Reads, CountsFamiliesAndTheTrash) {
  EXPECT_EQ(ok(base().card_count()), 3);
  EXPECT_EQ(ok(base().card_count_of_family("F")), 2);
  EXPECT_EQ(ok(base().card_count_of_family("nobody")), 0);
  // The family of a card is found even when the card is in the trash, unlike the counts above,
  // which leave `c2` out.
  EXPECT_EQ(ok(base().family_of("c2")), "F");
  EXPECT_FALSE(ok(base().family_of("nobody")));
  // `c1` and `c2` share the family `F`, which must come back once, and the unknown card is passed
  // over.
  const std::vector<std::string> cards{"c3", "c2", "nobody", "c1"};
  auto families = ok(base().families_of(cards));
  std::ranges::sort(families);
  EXPECT_EQ(families, (std::vector<std::string>{"F", "fb"}));
  EXPECT_TRUE(ok(base().families_of({})).empty());
  EXPECT_EQ(ok(base().trashed_cards()), std::vector<std::string>{"c2"});
  EXPECT_EQ(ok(base().recent_images(5)), std::vector<std::string>{kImage});
}

TEST_F(Reads, RowsWithACellPerColumn) {
  // Covers each kind of column: none at all, the instant of creation as shown and as stored, a
  // field in the trash, one of another family, and tags. The repeated "@created" is deliberate:
  // only its first column is filled, the second stays empty.
  const std::vector<std::optional<std::string>> columns{std::nullopt, "@created", "@created", "t",
                                                        "@createdAt", "d",        "o",        "g"};
  // Of the three cards asked for, `c2` is in the trash and `c3` is of another family, so only `c1`
  // has a row.
  auto rows = ok(base().rows("F", columns, std::vector<std::string>{"c1", "c2", "c3"}, false));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "c1");
  EXPECT_EQ(rows[0].cells,
            (std::vector<std::string>{"", quillex::model::table::created_cell_text(kCreated), "", "Dune",
                                      std::string(kCreated), "kept aside", "", "classic, sf"}));

  // No list of cards means every card of the family on the chosen side of the trash, whereas a
  // list narrows the answer to its cards.
  rows = ok(base().rows("F", {"t"}, std::nullopt, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells, std::vector<std::string>{"  Dune"});
  std::vector<std::string> out = ids_of(ok(base().rows("F", {}, std::nullopt, false)));
  std::ranges::sort(out);
  EXPECT_EQ(out, (std::vector<std::string>{"c1", "c4"}));
}

TEST_F(Reads, ListsAndTheirCards) {
  const auto lists = ok(base().lists());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].id, "L");
  // A member in the trash is not shown.
  EXPECT_EQ(ok(base().cards_of(lists[0], "2024-05-01")), std::vector<std::string>{"c1"});
  // "[]" is valid JSON but no object, and "{" is not JSON: the two failures have problems of their
  // own.
  EXPECT_EQ(problem(base().cards_of(model::BaseLine{"L", "[]"}, "2024-05-01")),
            BaseProblem::refused("not a list's line"));
  EXPECT_EQ(problem(base().cards_of(model::BaseLine{"L", "{"}, "2024-05-01")),
            BaseProblem::refused("a list's line: not JSON"));

  ok(base().write(R"({"folders":{"f2":{"name":"Inner","folderId":"f1","updatedAt":")" +
                      std::string(fixture_at) +
                      R"(","updatedBy":"m"},"f1":{"name":"Outer","rank":-1,"updatedAt":")" +
                      std::string(fixture_at) + R"(","updatedBy":"m"}}})",
                  fixture_at, fixture_by));
  const auto folders = ok(base().folders());
  ASSERT_EQ(folders.size(), 2u);
  // `f1` comes first by its rank of -1, though it was written second. `f2` has no rank and is
  // given 0, as its line below shows. That line also leaves out the instant and the author of the
  // change.
  EXPECT_EQ(folders[0].id, "f1");
  EXPECT_EQ(folders[1].line, R"({"folderId":"f1","name":"Inner","rank":0})");
}

// A base opened afresh reads a list's cards and their rows with the numbers of those cards alone; it answers
// as the base that has read every number, cards numbered by another connection after it opened included.
TEST_F(Reads, AFreshBaseReadsAListsCardsAndRowsAsAWholeOne) {
  using quillex::model::lists::CardList;
  using quillex::model::lists::ListKind;
  using quillex::model::lists::ListMatch;
  // The smart list asks for the tag "sf", which only `c1` bears at first. It is never written in
  // the base: `cards_of` works from the line it is handed.
  const auto smart = CardList::make("S", "Tagged", ListKind::Smart, std::vector<std::string>{"F"},
                                    ListMatch::All, {{"g", "has", json::Value("sf"), std::nullopt}}, 0);
  const std::vector<model::BaseLine> lists{ok(base().lists()).at(0),
                                           {"S", json::canonical(json::Value(smart.line()))}};
  const std::vector<std::optional<std::string>> columns{"t", "@created", "g", "d"};
  // Opened before `c5` is seeded, so that the second round below checks a card this base could not
  // have known when it opened.
  auto fresh = ok(CollectionBase::open_existing(path(), false));
  const auto same_answers = [&](std::size_t cards) {
    for (const auto& list : lists) {
      const auto found = ok(fresh->cards_of(list, "2024-05-01"));
      EXPECT_EQ(found, ok(base().cards_of(list, "2024-05-01"))) << list.id;
      EXPECT_EQ(found.size(), cards) << list.id;
      const auto rows = ok(fresh->rows("F", columns, found, false));
      const auto whole = ok(base().rows("F", columns, found, false));
      EXPECT_EQ(ids_of(rows), ids_of(whole)) << list.id;
      // Both sizes bound the loop because a failed `EXPECT_EQ` on the ids does not stop the test,
      // and rows of unequal length would then be read past their end.
      for (std::size_t i = 0; i < rows.size() && i < whole.size(); ++i)
        EXPECT_EQ(rows[i].cells, whole[i].cells);
    }
  };
  same_answers(1);

  FixtureBase lines;
  // `c5` is both a member of `L` and tagged "sf", so each of the two lists grows from one card to
  // two.
  lines.card("c5", "F", kCreated)
      .value("c5", "t", R"("Hyperion")")
      .item("c5", "g", "fp-sf", "sf", 1)
      .member("L", "c5", 3);
  seed(lines);
  same_answers(2);
  EXPECT_EQ(ok(fresh->rows("F", {"t", "g"}, std::vector<std::string>{"c5"}, false)).at(0).cells,
            (std::vector<std::string>{"Hyperion", "sf"}));
}

// A list whose line holds a text that is not UTF-8, in its body or its id, is passed over; the others stay.
TEST_F(Reads, ListsPassOverTextsThatAreNotUtf8) {
  auto raw = other();
  // The cast stores the bytes as text without checking them, which puts in the base what the
  // ordinary writes of this test would not. One list has a bad body, the other a bad id, and the
  // title of `c4` is spoilt too.
  ASSERT_TRUE(raw.db().execute(
      "INSERT INTO line (tbl, id, body, at, by) VALUES ('lists', 'B', CAST(x'FFFE00' AS TEXT), 'a', 'b'), "
      "('lists', CAST(x'FFFE00' AS TEXT), '{\"name\":\"Bad id\"}', 'a', 'b');"
      "UPDATE val SET v = CAST(x'FFFE00' AS TEXT) WHERE card = (SELECT n FROM uuid WHERE uuid = 'c4')"));
  const auto lists = ok(base().lists());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].id, "L");
  EXPECT_EQ(ok(base().cards_of(lists[0], "2024-05-01")), std::vector<std::string>{"c1"});
  const std::string all = ok(base().all_lines());
  EXPECT_NE(all.find(R"("L":{)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("c1.t":{)"), std::string::npos) << all;
  // A value that cannot be read does not hide its line: the line is still given, with null for its
  // value.
  EXPECT_EQ(line("values", "c4.t"), R"({"cardId":"c4","fieldId":"t","updatedAt":")" +
                                        std::string(fixture_at) + R"(","updatedBy":"mac-1","value":null})");
}

TEST_F(Reads, LayoutsAndViews) {
  // An unknown kind of layout is refused, while a known kind with nothing kept gives an empty
  // answer.
  EXPECT_EQ(problem(base().layout("F", "Wide")), BaseProblem::refused("Wide: no kind of layout"));
  EXPECT_FALSE(ok(base().layout("F", "compact")));

  EXPECT_EQ(problem(base().view_settings("L", "watch")), BaseProblem::refused("watch: no class of device"));
  // The settings are parsed before the device is checked: here both are wrong, and the problem
  // reported is that of the JSON.
  EXPECT_EQ(problem(base().view_line("{", "L", "watch", fixture_at, fixture_by)),
            BaseProblem::refused("the settings of a view: not JSON"));
  EXPECT_EQ(problem(base().view_line("{}", "L", "Phone", fixture_at, fixture_by)),
            BaseProblem::refused("Phone: no class of device"));

  // `view_line` only builds the text of a change. The base holds no such view until that text is
  // given to `write`, as the two steps below show.
  const std::string change =
      ok(base().view_line(R"({"panes":[{"view":"grid"}]})", "L", "desktop", fixture_at, fixture_by));
  EXPECT_NE(change.find(R"("L.desktop":{)"), std::string::npos) << change;
  EXPECT_NE(change.find(R"("listId":"L")"), std::string::npos) << change;
  EXPECT_FALSE(line("views", "L.desktop"));
  ok(base().write(change, fixture_at, fixture_by));

  const auto desktop = ok(base().view_settings("L", "desktop"));
  ASSERT_TRUE(desktop);
  EXPECT_NE(desktop->find("grid"), std::string::npos) << *desktop;
  // No view was written for the phone, so the settings of the desktop serve for it.
  EXPECT_EQ(ok(base().view_settings("L", "phone")), desktop);
}

TEST_F(Reads, ColumnsSummariesAndStatistics) {
  const auto columns = ok(base().table_columns({"F"}, {}, true, {}));
  ASSERT_GE(columns.size(), 2u);
  EXPECT_EQ(columns[0].label, "Title");
  EXPECT_EQ(columns[0].fields, std::vector<std::optional<std::string>>{"t"});

  const std::vector<std::string> cards{"c1", "c4"};
  const auto summary = ok(base().cards_summary(cards));
  EXPECT_EQ(summary.count, 2);
  EXPECT_EQ(summary.families, std::vector<std::string>{"F"});

  EXPECT_EQ(problem(base().statistics({}, "someday", cards, {}, "2024-05-05")),
            BaseProblem::refused("someday: no period"));
  const auto figures =
      ok(base().statistics({}, "twelveMonths", cards, std::vector<std::string>{"t"}, "2024-05-05"));
  // Both cards count, the empty title of `c4` included.
  EXPECT_EQ(*figures.filled.get("t"), 2);

  // After this edit `c1` and `c4` both hold "Same", so the "Dune" still among the examples can
  // only come from `c2`: examples also read the cards in the trash, and trim their texts.
  ok(base().edit_cards(R"({"values":{"t":"Same"}})", cards, fixture_at, fixture_by));
  auto examples = ok(base().examples("t", 5));
  std::ranges::sort(examples);
  EXPECT_EQ(examples, (std::vector<std::string>{"Dune", "Same"}));
}

// The statistics asked again of a base are those of the cards it kept given anew, also once a card unknown
// when they were kept has come.
TEST_F(Reads, StatisticsAgainAreThoseOfTheKeptCardsGivenAnew) {
  const model::FieldsByName fields{{"title", {"t"}}, {"people", {"g"}}, {"value", {"o"}}};
  const std::vector<std::string> counted{"t", "g", "i", "o"};
  // Brings the report and both tables of counts into one JSON value, so that a single comparison
  // covers everything and a failure prints the difference.
  const auto figures = [&](const model::BaseStatistics& s, std::span<const std::string> cards) {
    json::Object counts;
    for (const auto& [id, n] : s.filled) counts.emplace("filled " + std::string(id), json::Value(n));
    for (const auto& [id, n] : s.families) counts.emplace("family " + std::string(id), json::Value(n));
    return json::object({{"report", quillex::model::statistics::testing::report_value(s.report, cards)},
                         {"counts", json::Value(std::move(counts))}});
  };
  // Nothing has been kept yet, so there is no answer. Only `statistics_keeping` below keeps cards
  // for this call to use.
  EXPECT_EQ(ok(base().statistics_again(fields, "all", counted, "2024-05-05")), std::nullopt);

  // "c9" has no number yet; "c1" is given twice.
  const std::vector<std::string> cards{"c4", "c9", "c1", "c3", "c1", "c2"};
  const auto first = ok(base().statistics_keeping(fields, "all", cards, counted, "2024-05-05"));
  const auto given = [&] { return ok(base().statistics(fields, "all", cards, counted, "2024-05-05")); };
  const auto again = [&] {
    auto answer = ok(base().statistics_again(fields, "all", counted, "2024-05-05"));
    EXPECT_TRUE(answer);
    return answer ? figures(*answer, cards) : json::Value();
  };
  EXPECT_EQ(figures(first, cards), figures(given(), cards));
  EXPECT_EQ(again(), figures(given(), cards));
  // `c1` counts once though given twice, `c2` counts from the trash, and `c9` has nothing yet:
  // with `c4`, that makes 3. Once `c9` is seeded with a title, the same cards give 4.
  EXPECT_EQ(*given().filled.get("t"), 3);

  FixtureBase more;
  more.card("c9", "F", kCreated).value("c9", "t", R"("Solaris")").item("c9", "g", "fp-sf", "sf", 1);
  seed(more);
  EXPECT_EQ(*given().filled.get("t"), 4);
  EXPECT_EQ(again(), figures(given(), cards));

  // Other figures of the same cards.
  const model::FieldsByName series{{"series", {"t"}}};
  // The kept cards are not tied to the figures first asked of them: the fields, the period and the
  // counted fields may all change from one call to the next.
  const std::vector<std::string> tags{"g"};
  const auto other = ok(base().statistics_again(series, "twelveMonths", tags, "2024-05-05"));
  ASSERT_TRUE(other);
  EXPECT_EQ(figures(*other, cards),
            figures(ok(base().statistics(series, "twelveMonths", cards, tags, "2024-05-05")), cards));
}

}  // namespace
}  // namespace quillex::base::testing
