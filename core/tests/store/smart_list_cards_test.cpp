/*
 * Checks the queries that find a smart list's cards against a plain reference that hands every
 * live card to the list's condition test. Setup fills a store with generated cards, alters some
 * cells by SQL, then reads the whole base into memory as that reference, together with the reading
 * that cards_of may be given. Each list is decided by the reference and by cards_of with and
 * without that reading, and ids and order must agree. A test that changes the base must read both
 * again before such a comparison. The last test compares whole row tables got by two roads
 * instead.
 */
#include "store/smart_list_cards.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/fixture_base.hpp"
#include "store/lines.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"
#include "store/store_fixture.hpp"

namespace quillex::model::lists {
namespace {

using conversion::FieldContent;
using store::testing::FixtureBase;
using store::testing::js;
using store::testing::StoreTest;
using Texts = std::vector<std::string>;

constexpr std::string_view today = "2024-05-01";
constexpr int cards = 1300;

// Every live card with all its contents, as the lists' condition test takes them.
struct WholeCards {
  LiveCards live;
  platform_text::KeyedMap<FieldType> types;
  std::unordered_map<std::int64_t, platform_text::KeyedMap<FieldContent>> contents;
};

WholeCards read_whole(store::CollectionStore& store) {
  auto live = live_cards(store);
  auto parsed = schema::parsed_fields(store);
  EXPECT_TRUE(live && parsed);
  // An EXPECT does not stop the function, so it returns an empty reading here before either result
  // is dereferenced.
  if (!live || !parsed) return {};
  WholeCards whole{std::move(*live), {}, {}};
  auto& types = whole.types;
  for (const auto& field : *parsed) {
    // A field whose type is not known is left out, and its absence from types is what later drops
    // both its contents and the conditions on it.
    if (auto type = field.kind()) types.insert(field.id, *type);
  }
  // Gives the field's id with a pointer to its type, null when the number has no id or the type is
  // unknown. The pointer leads into whole.types, which is complete by now and must not change
  // while the pointer is in use.
  const auto type_of = [&](std::int64_t field) -> std::pair<std::string, const FieldType*> {
    auto id = store.uuid(field);
    return id ? std::pair{std::string(*id), types.get(*id)} : std::pair{std::string(), nullptr};
  };
  auto& contents = whole.contents;
  EXPECT_TRUE(store.db().each_row(
      "SELECT card, field, v, j FROM val", {}, [&](auto& row) -> store::sqlite::Result<void> {
        auto card = store::sqlite::as_integer(row[0]);
        auto field = store::sqlite::as_integer(row[1]);
        if (!card || !field) return {};
        auto [id, type] = type_of(*field);
        // Fields that hold items take their contents from the item table below, so a val row of
        // such a field is passed over and cannot fill the same slot first.
        if (type && !type->holds_items())
          contents[*card].insert(
              id, FieldContent::value(store::value_of(row[2], store::sqlite::as_integer(row[3]) == 1)));
        return {};
      }));
  // Texts are gathered per card and field before a content is made of them. The query orders by
  // rank, so appending keeps the order of the elements within each group.
  std::map<std::pair<std::int64_t, std::string>, FieldContent::Items> elements;
  EXPECT_TRUE(store.db().each_row("SELECT card, field, text FROM item ORDER BY card, field, rank", {},
                                  [&](auto& row) -> store::sqlite::Result<void> {
                                    auto card = store::sqlite::as_integer(row[0]);
                                    auto field = store::sqlite::as_integer(row[1]);
                                    auto* text = std::get_if<std::string>(&row[2]);
                                    if (!card || !field || !text) return {};
                                    auto [id, type] = type_of(*field);
                                    if (type && type->holds_items()) elements[{*card, id}].push_back(*text);
                                    return {};
                                  }));
  for (auto& [at, texts] : elements) contents[at.first].insert(at.second, FieldContent::items(texts));
  return whole;
}

// The cards the condition test takes, handed each live card in turn.
Texts tested_one_by_one(store::CollectionStore& store, const WholeCards& whole, const CardList& list) {
  const auto& [live, types, contents] = whole;
  CardList kept = list;
  // A condition on a field that is gone or of no known type has no say. It is removed from a copy,
  // so a list with gone as its single condition is tested as one without conditions.
  std::erase_if(kept.conditions, [&](const Condition& c) { return !types.contains(c.field); });
  // Used for a card with no contents at all. Such a card must still be tested, since conditions
  // such as isEmpty can accept it.
  const platform_text::KeyedMap<FieldContent> nothing;
  Texts shown;
  for (const auto& [n, family] : live) {
    auto held = contents.find(n);
    if (filter::matches_list(kept, family, types, held != contents.end() ? held->second : nothing, today))
      shown.emplace_back(*store.uuid(n));
  }
  return shown;
}

// A family of a field of every type whose cards draw their contents from small pools: texts that differ
// by case, accents, spaces or canonical form, empty and blank texts, numbers stored as integers or texts,
// JSON values where texts are wanted, days before year 0, loans late and on time; some cards in the
// trash, some of another family, one of a family without identifier.
class SmartListCards : public StoreTest {
 protected:
  void SetUp() override {
    // This override replaces the base class's setup, which therefore has to be called, and before
    // the store is written to.
    StoreTest::SetUp();
    FixtureBase lines;
    lines.family("F", "Books").family("G", "Films");
    // Each id also serves as the field's name. The field never gets no value below, and odd has a
    // type that gives it no kind, so the values stored for it must count for nothing.
    const std::pair<const char*, const char*> fields[] = {
        {"title", "text"},  {"note", "longText"},  {"shelf", "choice"},  {"link", "url"},
        {"tags", "tags"},   {"photos", "gallery"}, {"year", "number"},   {"price", "price"},
        {"read", "date"},   {"seen", "dateTime"},  {"done", "checkbox"}, {"stars", "stars"},
        {"cover", "image"}, {"loan", "loan"},      {"never", "text"},    {"odd", "rating"}};
    for (const auto& [id, type] : fields) lines.field(id, "F", id, type);
    // The pools for values hold JSON text: 12 here is a number, and the entries with inner quotes
    // are strings.
    const std::vector<std::string> notes = {R"("Un roman")",
                                            R"("un ROMAN")",
                                            R"("Ünroman")",
                                            R"("")",
                                            R"("  ")",
                                            R"("Roman noir")",
                                            "12",
                                            "true",
                                            R"({"a":[1,"Un roman"]})",
                                            R"(["Un roman","x"])",
                                            "null",
                                            "-3"};
    const std::vector<std::string> shelves = {R"("Salon")", R"("salon")", R"("SALON ")",  R"("Cave")",
                                              R"("Café")",  R"("cafe")",  "\"CAF\u00c9\""};
    // Elements are plain texts, not JSON. The two accented spellings of ete, one with combining
    // accents and one with composed letters, are canonically equal though their bytes differ.
    const std::vector<std::string> genres = {
        "Policier",   " Policier ", "policier",        "POLICIER",      "Polícier",
        "Roman noir", "Fantasy",    "e\u0301te\u0301", "\u00e9t\u00e9", ""};
    const std::vector<std::string> years = {"1850", "1979", "1980", "1980.5",   "2001",
                                            "2024", "-5",   "0",    R"("1990")"};
    const std::vector<std::string> days = {R"("2020-01-01")", R"("2019-12-31")", R"("-0044-03-15")",
                                           R"("2024-05-01")", R"("not a day")"};
    const std::vector<std::string> instants = {
        R"("2024-05-01T10:00:00.000Z")", R"("2024-04-30T23:30:00.000Z")", R"("2020-01-01T00:00:00.000Z")"};
    const std::vector<std::string> checks = {"true", "false", R"("true")", "null", "1"};
    const std::vector<std::string> covers = {R"("x.jpg")", R"("")", "5"};
    const std::vector<std::string> loans = {
        R"({"borrower":"Ann","returnDate":"2024-04-01"})", R"({"borrower":"  "})",
        R"({"borrower":"Bob","returnDate":"2024-06-01"})", R"({"borrower":"Cy"})", R"("Ann")"};
    // The seed is fixed, so every run builds the same cards.
    std::uint32_t seed = 7;
    // One of `count` choices, or none (-1) about once in `count + 1`.
    const auto draw = [&](std::size_t count) -> int {
      // The arithmetic wraps at 32 bits, as unsigned types do, and the shift drops the low bits,
      // the least random ones of such a generator. The first call, from seed 7 with the 12 notes,
      // makes the seed 3429651764; shifted it is 13397077, whose remainder by 13 is 5, so the draw
      // is 4, the blank note.
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % (count + 1)) - 1;
    };
    const auto some = [&](std::string_view card, std::string_view field,
                          const std::vector<std::string>& pool) {
      // A draw of -1 writes no value at all, which is a different case from a stored null or an
      // empty text.
      if (int k = draw(pool.size()); k >= 0) lines.value(card, field, pool[static_cast<std::size_t>(k)]);
    };
    for (int i = 0; i < cards; ++i) {
      // Counting from 1000 keeps four digits for all 1300 cards, so the ids sort as text in the
      // order they are made.
      const std::string card = "c" + std::to_string(1000 + i);
      // One card in seven goes to the other family yet still gets values for the fields of F, and
      // one in thirteen is in the trash. The two cycles cross, so some cards are both.
      lines.card(card, i % 7 == 3 ? "G" : "F", std::nullopt,
                 i % 13 == 5 ? std::optional<std::string_view>("2024-02-01T00:00:00.000Z") : std::nullopt);
      // Over five hundred distinct titles, and a few that differ only by case, accents or spaces.
      if (i % 11 == 0) {
        const char* dunes[] = {R"("Dune")", R"("dune")", R"(" DÚNE ")", R"("")"};
        lines.value(card, "title", dunes[i % 4]);
      } else if (i % 17 != 0) {
        // A multiple of 17 gets no title unless it is one of 11 too: for i = 17 there is none,
        // while i = 187 took the branch above and has the empty title.
        lines.value(card, "title", "\"Title " + std::to_string(i) + "\"");
      }
      some(card, "note", notes);
      some(card, "shelf", shelves);
      if (i % 3 == 0)
        lines.value(card, "link", i % 2 ? R"("https://a.example/x")" : R"("HTTPS://A.example/X")");
      // draw(3) + 1 makes 0 to 3 rounds, and each may still draw no genre. The key is the
      // position, not the text, so one card can hold the same genre twice.
      for (int k = 0, n = draw(3) + 1; k < n; ++k) {
        if (int g = draw(genres.size()); g >= 0)
          lines.item(card, "tags", std::to_string(k), genres[static_cast<std::size_t>(g)], k);
      }
      if (i % 5 == 0) lines.item(card, "photos", "a", i % 2 ? "a.jpg" : "b.jpg");
      some(card, "year", years);
      // The remainder is taken on integers before the division: i = 110 gives 4070, then 70, then
      // 0.7. Prices stay between 0 and 39.99, and cards where i % 4 is 1 have none.
      if (i % 4 != 1) lines.value(card, "price", std::to_string(i * 37 % 4000 / 100.0));
      some(card, "read", days);
      some(card, "seen", instants);
      some(card, "done", checks);
      if (int s = draw(6); s >= 0) lines.value(card, "stars", std::to_string(s));
      some(card, "cover", covers);
      some(card, "loan", loans);
      if (i % 9 == 0) lines.value(card, "odd", "1");
    }
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
    // Numbers another program stored as integers, one that no double holds, infinities, null cells, a blob
    // where a text is wanted, and a card whose family has no identifier.
    const auto year = *store().known_number("year");
    ASSERT_TRUE(
        store().db().run("UPDATE val SET v = CAST(v AS INTEGER) WHERE field = ? AND v = 1980 "
                         "AND card % 2 = 0",
                         {year}));
    // This is 2^53 + 1, which rounds to the double 9007199254740992, the value some year
    // conditions use: comparing as doubles and comparing as integers give different answers here.
    ASSERT_TRUE(
        store().db().run("UPDATE val SET v = 9007199254740993 WHERE field = ? AND card % 97 = 0", {year}));
    // SQLite reads a literal beyond the range of a double as an infinity.
    ASSERT_TRUE(store().db().run("UPDATE val SET v = -9e999 WHERE field = ? AND card % 23 = 1", {year}));
    ASSERT_TRUE(store().db().run("UPDATE val SET v = 9e999 WHERE field = ? AND card % 29 = 3", {year}));
    ASSERT_TRUE(store().db().run("UPDATE val SET v = NULL WHERE field = ? AND card % 7 = 2",
                                 {*store().known_number("note")}));
    ASSERT_TRUE(store().db().run("UPDATE val SET v = x'00ff' WHERE field = ? AND card % 50 = 0",
                                 {*store().known_number("shelf")}));
    // This card has a year of 2001 but a family number that leads to no id, so lists that name no
    // family still have to decide on it.
    const auto orphan = store().number("orphan");
    ASSERT_TRUE(orphan);
    ASSERT_TRUE(store().db().run("INSERT INTO card (n, family, at, by) VALUES (?, 999999, 0, 1)", {*orphan}));
    ASSERT_TRUE(store().db().run("INSERT INTO val (card, field, v, at, by) VALUES (?, ?, 2001, 0, 1)",
                                 {*orphan, year}));
    // whole_ copies the base as it stands, so it is read after the last edit, and reading_ is
    // taken at the same point so that both describe the same cards.
    whole_ = read_whole(store());
    auto reading = lists_reading(store());
    ASSERT_TRUE(reading);
    reading_ = std::move(*reading);
  }

  // The list's cards as both readers give them, each against the condition test on every card.
  void expect_same(const std::string& line) {
    auto list = CardList::from_line("S", js(line));
    ASSERT_TRUE(list) << line;
    const Texts expected = tested_one_by_one(store(), whole_, *list);
    auto found = cards_of(store(), *list, today);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, expected) << line;
    auto found_again = cards_of(store(), *list, today, reading_);
    ASSERT_TRUE(found_again);
    EXPECT_EQ(*found_again, expected) << line;
  }

  // A tag "Rare" on a few cards, fewer than walks of the indexes pay for, so that the conditions after it
  // are decided on those cards alone: among them cards in the trash and of the other family, and years of
  // every kind at the edges of 1980.
  void add_rare_tag() {
    const auto tags = *store().known_number("tags");
    const auto year = *store().known_number("year");
    // Card numbers divisible by 31 are a small share of the cards. Rank 9 puts the tag after those
    // from setup, whose ranks are 0 to 2.
    ASSERT_TRUE(
        store().db().run("INSERT OR IGNORE INTO item (card, field, fp, text, rank, at, by) "
                         "SELECT n, ?, 'rare', 'Rare', 9, 0, 1 FROM card WHERE n % 31 = 0",
                         {tags}));
    // These are SQL literals put into the statement as they stand, so the quotes and the x prefix
    // decide what type of cell is stored. 1979.9999999999998 is the double just below 1980.
    const char* years[] = {
        "1980", "1980.0", "1979.9999999999998", "'1980'", "'1979'", "NULL", "x'00ff'", "9e999", "-9e999",
        "1981", "'abc'",  "9007199254740993"};
    // One count is for the cards met, the other for the years given out. With 12 years and every
    // fourth card skipped, a single count would never reach entries 3, 7 and 11: the text 1980,
    // the positive infinity and the integer beyond 2^53.
    std::size_t seen = 0, given = 0;
    auto rare = store().db().each_row(
        "SELECT n FROM card WHERE n % 31 = 0 ORDER BY n", {}, [&](auto& row) -> store::sqlite::Result<void> {
          const auto n = store::sqlite::as_integer(row[0]);
          // Every fourth rare card holds no year at all.
          if (seen++ % 4 == 3)
            return store().db().run("DELETE FROM val WHERE card = ? AND field = ?", {*n, year});
          const std::string v = years[given++ % std::size(years)];
          // OR REPLACE takes the place of a year left by setup. The walk goes over card while val
          // is the table being changed.
          return store().db().run(
              "INSERT OR REPLACE INTO val (card, field, v, j, at, by) VALUES (?1, ?2, " + v + ", 0, 0, 1)",
              {*n, year});
        });
    ASSERT_TRUE(rare) << rare.error().message;
    // The base has changed since setup, so the reference and the reading are both taken anew;
    // against the old ones expect_same would compare different contents.
    whole_ = read_whole(store());
    auto reading = lists_reading(store());
    ASSERT_TRUE(reading);
    reading_ = std::move(*reading);
  }

  WholeCards whole_;
  ListsReading reading_;
};

TEST_F(SmartListCards, EveryConditionAsTheConditionTestDecidesIt) {
  const char* conditions[] = {
      // Texts: many distinct titles, a few notes and shelves.
      R"({"field":"title","op":"contains","value":"dune"})",
      R"({"field":"title","op":"is","value":"Dune"})",
      R"({"field":"title","op":"isNot","value":"dune"})",
      R"({"field":"title","op":"isEmpty"})",
      R"({"field":"title","op":"startsWith","value":"title 1"})",
      R"({"field":"title","op":"endsWith","value":"9"})",
      R"({"field":"title","op":"contains","value":""})",
      R"({"field":"title","op":"is"})",
      R"({"field":"note","op":"is","value":"un roman"})",
      R"({"field":"note","op":"isNot","value":"Un roman"})",
      R"({"field":"note","op":"isEmpty"})",
      R"({"field":"note","op":"contains","value":"ROMAN"})",
      R"({"field":"note","op":"is","value":12})",
      R"({"field":"note","op":"is","value":"-3"})",
      R"({"field":"note","op":"is","value":"Oui"})",
      R"({"field":"note","op":"contains","value":{"a":[1,"Un roman"]}})",
      R"({"field":"note","op":"isNot","value":["Un roman","x"]})",
      R"({"field":"shelf","op":"is","value":"cafe"})",
      R"({"field":"shelf","op":"isNot","value":"salon"})",
      R"({"field":"shelf","op":"isEmpty"})",
      R"({"field":"link","op":"is","value":"https://a.example/x"})",
      // Elements.
      R"({"field":"tags","op":"has","value":"policier"})",
      R"({"field":"tags","op":"has","value":"ETE"})",
      R"({"field":"tags","op":"has","value":""})",
      R"({"field":"tags","op":"has"})",
      R"({"field":"tags","op":"is","value":"Policier"})",
      R"({"field":"tags","op":"has","value":["Policier"]})",
      R"({"field":"photos","op":"has","value":"a.jpg"})",
      // Numbers, prices and stars, against numbers and texts.
      R"({"field":"year","op":"ge","value":1980})",
      R"({"field":"year","op":"gt","value":1980})",
      R"({"field":"year","op":"lt","value":1980})",
      R"({"field":"year","op":"le","value":1980})",
      R"({"field":"year","op":"eq","value":1980})",
      R"({"field":"year","op":"eq","value":1980.5})",
      R"({"field":"year","op":"lt","value":0})",
      R"({"field":"year","op":"between","value":1900,"value2":2000})",
      R"({"field":"year","op":"between","value":1900})",
      R"({"field":"year","op":"ge","value":"1 980,0"})",
      R"({"field":"year","op":"ge","value":"1990"})",
      R"({"field":"year","op":"ge","value":"abc"})",
      R"({"field":"year","op":"ge","value":true})",
      R"({"field":"year","op":"around","value":1980})",
      R"({"field":"year","op":"eq","value":9007199254740992})",
      R"({"field":"year","op":"gt","value":9007199254740992})",
      R"({"field":"year","op":"le","value":9007199254740992})",
      R"({"field":"year","op":"ge","value":[1980]})",
      R"({"field":"price","op":"le","value":10.5})",
      R"({"field":"price","op":"between","value":"10","value2":20})",
      R"({"field":"stars","op":"ge","value":3})",
      R"({"field":"stars","op":"eq","value":5})",
      // Days and instants.
      R"({"field":"read","op":"ge","value":"2020-01-01"})",
      R"({"field":"read","op":"lt","value":"2020-01-01"})",
      R"({"field":"read","op":"between","value":"-0100-01-01","value2":"2000-01-01"})",
      R"({"field":"read","op":"eq","value":"2024-05-01T10:00:00.000Z"})",
      R"({"field":"seen","op":"ge","value":"2024-05-01"})",
      R"({"field":"seen","op":"eq","value":"2024-05-01"})",
      // Checkboxes, images, loans.
      R"({"field":"done","op":"checked"})",
      R"({"field":"done","op":"unchecked"})",
      R"({"field":"cover","op":"hasImage"})",
      R"({"field":"cover","op":"noImage"})",
      R"({"field":"loan","op":"lent"})",
      R"({"field":"loan","op":"notLent"})",
      R"({"field":"loan","op":"late"})",
      R"({"field":"loan","op":"onTime"})",
      // A field never stored, one of no known type, one that is gone.
      R"({"field":"never","op":"isEmpty"})",
      R"({"field":"never","op":"is","value":"x"})",
      R"({"field":"odd","op":"is","value":"1"})",
      R"({"field":"gone","op":"is","value":"x"})",
  };
  // Every condition is tried under both match words, with and without a family, and expect_same
  // asks both readers each time. A families text brings its own trailing comma, so the empty one
  // still leaves valid JSON.
  for (const char* condition : conditions) {
    for (const char* match : {"all", "any"}) {
      for (const char* families : {"", R"("families":["F"],)"}) {
        expect_same(std::string(R"({"name":"one",)") + families + R"("match":")" + match +
                    R"(","conditions":[)" + condition + "]}");
      }
    }
  }
}

TEST_F(SmartListCards, ConditionsTogetherAsTheConditionTestDecidesThem) {
  // Conditions the indexes answer, those a card without content passes, and those decided card by card,
  // mixed; a broad one first keeps many cards for those after it.
  const char* lists[] = {
      R"("conditions":[{"field":"tags","op":"has","value":"Policier"},{"field":"year","op":"ge","value":1980}])",
      R"("conditions":[{"field":"year","op":"ge","value":-10},{"field":"price","op":"le","value":30},
                       {"field":"shelf","op":"isNot","value":"cave"},{"field":"title","op":"contains","value":"1"}])",
      R"("conditions":[{"field":"shelf","op":"isNot","value":"salon"},{"field":"done","op":"unchecked"},
                       {"field":"loan","op":"notLent"}])",
      R"("conditions":[{"field":"title","op":"contains","value":"2"},{"field":"read","op":"ge","value":"2020-01-01"},
                       {"field":"tags","op":"is","value":"x"}])",
      R"("conditions":[{"field":"title","op":"endsWith","value":"3"},{"field":"note","op":"isEmpty"}])",
      R"("conditions":[{"field":"year","op":"gt","value":1800},{"field":"year","op":"lt","value":2000},
                       {"field":"gone","op":"is","value":"x"}])",
      R"("conditions":[{"field":"tags","op":"has","value":"fantasy"},{"field":"never","op":"is","value":"x"}])",
      R"("conditions":[{"field":"photos","op":"has","value":"A.JPG"},{"field":"tags","op":"has","value":"policier"},
                       {"field":"loan","op":"notLent"}])",
      R"("conditions":[{"field":"year","op":"eq","value":1850},{"field":"title","op":"isNot","value":"dune"},
                       {"field":"note","op":"isEmpty"}])",
      R"("conditions":[{"field":"done","op":"unchecked"},{"field":"cover","op":"noImage"}])",
      R"("conditions":[])",
  };
  // Each entry includes the conditions key itself, and the last one is an empty list. A line
  // without families and one with an empty families array are tried as separate cases.
  for (const char* conditions : lists) {
    for (const char* match : {"all", "any"}) {
      for (const char* families : {"", R"("families":["G"],)", R"("families":[],)"}) {
        expect_same(std::string(R"({"name":"mixed",)") + families + R"("match":")" + match + R"(",)" +
                    conditions + "}");
      }
    }
  }
}

TEST_F(SmartListCards, TheFewCardsOfARareElementAsTheConditionTestDecidesThem) {
  add_rare_tag();
  const char* then[] = {
      R"({"field":"year","op":"ge","value":1980})",
      R"({"field":"year","op":"gt","value":1980})",
      R"({"field":"year","op":"le","value":1980})",
      R"({"field":"year","op":"eq","value":"1980"})",
      R"({"field":"year","op":"between","value":1979,"value2":1980})",
      R"({"field":"year","op":"ge","value":9007199254740992})",
      R"({"field":"tags","op":"has","value":"policier"})",
      R"({"field":"tags","op":"is","value":"Rare"})",
      R"({"field":"photos","op":"has","value":"a.jpg"})",
      R"({"field":"note","op":"isEmpty"})",
      R"({"field":"note","op":"is","value":"un roman"})",
      R"({"field":"shelf","op":"isNot","value":"salon"})",
      R"({"field":"loan","op":"notLent"})",
      R"({"field":"never","op":"isEmpty"})",
  };
  // Under all, the rare tag in front leaves few cards for the condition after it. Under any, the
  // second condition can add cards that lack the tag, so the narrowing must not be applied there.
  for (const char* condition : then) {
    for (const char* match : {"all", "any"}) {
      for (const char* families : {"", R"("families":["F"],)", R"("families":["G"],)"}) {
        expect_same(std::string(R"({"name":"rare",)") + families + R"("match":")" + match +
                    R"(","conditions":[{"field":"tags","op":"has","value":"rare"},)" + condition + "]}");
      }
    }
  }
}

TEST_F(SmartListCards, RowsReadWhereTheValuesDecideTheListAreThoseOfTheListsCards) {
  // The rows of a list's cards read on the road that decides the list where it reads their values, against
  // the list's cards read first and then their rows, on the same base: conditions of several kinds after a
  // rare tag or a text, a field never stored or gone, and lists of other shapes or of a common tag, which
  // take the general road; on one connection and shared among the store's readers.
  add_rare_tag();
  // Elements of rare cards whose order in a cell is not that of their keys: a rank after the others under a
  // key before them, no rank, and a rank equal to another's, which their texts then order.
  const auto tags = *store().known_number("tags");
  // 62, 93 and 124 are multiples of 31, so each added element falls on a card that has Rare. Alpha
  // shares rank 9 with Rare and comes before it by text, while its key z comes after the key rare.
  for (const char* rows : {"SELECT n, ?, 'a', 'Zed', 10, 0, 1 FROM card WHERE n % 62 = 0",
                           "SELECT n, ?, 'b', 'Bee', NULL, 0, 1 FROM card WHERE n % 93 = 0",
                           "SELECT n, ?, 'z', 'Alpha', 9, 0, 1 FROM card WHERE n % 124 = 0"})
    ASSERT_TRUE(store().db().run(
        std::string("INSERT OR IGNORE INTO item (card, field, fp, text, rank, at, by) ") + rows, {tags}));
  auto family_fields = schema::fields(store(), "F", false);
  ASSERT_TRUE(family_fields);
  // The entries point into family_fields, which must stay unchanged while shown is in use. A null
  // entry belongs to no field.
  std::vector<const schema::Field*> shown{nullptr};
  for (const auto& field : *family_fields) shown.push_back(&field);
  shown.push_back(nullptr);
  shown.push_back(nullptr);
  schema::RowOptions options;
  // With n fields shown has n + 3 entries, so the two created columns are n + 1 and n + 2, the
  // null ones at the end. Both depend on the final size and are set after the last push_back.
  options.created_column = shown.size() - 2;
  options.created_at_column = shown.size() - 1;
  const std::string rare = R"({"field":"tags","op":"has","value":"rare"})";
  // decided_on_values says which road a list is expected to take, so a list that falls back to the
  // general one fails the test even when its rows agree.
  const struct {
    std::string conditions;
    bool decided_on_values;
  } lists[] = {
      {rare + R"(,{"field":"year","op":"ge","value":1980})", true},
      {rare +
           R"(,{"field":"year","op":"between","value":1979,"value2":1980},{"field":"note","op":"isEmpty"})",
       true},
      {rare +
           R"(,{"field":"note","op":"is","value":"un roman"},{"field":"shelf","op":"isNot","value":"salon"})",
       true},
      {rare +
           R"(,{"field":"loan","op":"notLent"},{"field":"done","op":"unchecked"},{"field":"read","op":"ge","value":"2020-01-01"})",
       true},
      {rare + R"(,{"field":"never","op":"isEmpty"},{"field":"gone","op":"is","value":"x"})", true},
      {rare + R"(,{"field":"never","op":"is","value":"x"})", true},
      {R"({"field":"title","op":"contains","value":"dune"},{"field":"link","op":"is","value":"https://a.example/x"})",
       true},
      {R"({"field":"title","op":"contains","value":"dune"},{"field":"note","op":"isEmpty"})", true},
      {R"({"field":"title","op":"contains","value":"dune"},{"field":"price","op":"le","value":10.5})", false},
      {rare + R"(,{"field":"tags","op":"is","value":"Rare"})", false},
      {R"({"field":"tags","op":"has","value":"policier"},{"field":"year","op":"ge","value":1980})", false},
      {R"({"field":"shelf","op":"isNot","value":"salon"})", false},
  };
  // Each row's id and cells, in the order of the ids: the rows come in no particular order.
  const auto sorted_rows = [](const table::RowTable& read) {
    std::vector<std::pair<std::string, Texts>> rows;
    for (auto& row : read.rows()) rows.emplace_back(std::move(row.id), std::move(row.cells));
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  std::size_t with_rows = 0;
  for (const bool shared : {false, true}) {
    // These are the two ends of the range: 0 lets reads of every size be shared, the largest
    // integer keeps them on one connection.
    store().set_shared_reads_from(shared ? 0 : std::numeric_limits<std::int64_t>::max());
    for (const auto& [conditions, decided_on_values] : lists) {
      for (const char* families : {"", R"("families":["F"],)", R"("families":["G"],)"}) {
        const std::string line = std::string(R"({"name":"rows",)") + families +
                                 R"("match":"all","conditions":[)" + conditions + "]}";
        auto list = CardList::from_line("S", js(line));
        ASSERT_TRUE(list) << line;
        // The decision belongs to the list, not to the family shown, so it is made once and used
        // for both tables.
        const auto decided = CardsByValues::of(store(), *list, today, reading_.fields);
        for (const char* family : {"F", "G"}) {
          SCOPED_TRACE(line + " of " + family + (shared ? ", shared" : ""));
          if (decided_on_values) {
            ASSERT_TRUE(decided);
            auto read = schema::list_row_table(store(), family, shown, options, *decided);
            ASSERT_TRUE(read) << read.error().message;
            // A result without an error may still hold no table, which means that this road
            // declined the list; here it has to give one.
            EXPECT_TRUE(*read);
          } else {
            // A list for the general road may be turned down at either point: when the values are
            // asked to decide it, or when its rows are read. Testing decided first keeps a missing
            // decision from being dereferenced.
            EXPECT_TRUE(!decided || !*schema::list_row_table(store(), family, shown, options, *decided));
          }
          auto fast = list_row_table(store(), *list, today, family, shown, options);
          // The last argument forces the general road, so the two calls differ in nothing but the
          // road taken.
          auto general = list_row_table(store(), *list, today, family, shown, options, true);
          ASSERT_TRUE(fast && general);
          const auto rows = sorted_rows(*fast);
          EXPECT_EQ(rows, sorted_rows(*general));
          if (!rows.empty()) ++with_rows;
        }
      }
    }
  }
  // Most of the lists show some cards of the first family.
  EXPECT_GT(with_rows, 20u);
}

}  // namespace
}  // namespace quillex::model::lists
