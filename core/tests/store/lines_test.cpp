/*
 * Checks how lines are kept in a collection base and how they come back. A line that fits its
 * table's columns is split into a row of `card`, `val`, `item` or `member`, any other is kept
 * whole in `line`, and a deleted key leaves a row in `tombstone`. The first tests cover the
 * helpers that cut ids and convert values; the others write through the store, count rows in SQL
 * to see which place was taken, and read the line back. The last ones compare the different ways
 * of reading everything: the walk by value, the walk by text, the gathered state and the text
 * written in one go.
 */
#include "model/lines.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "model/packed_lines.hpp"
#include "model/text_line.hpp"
#include "store/store_fixture.hpp"
#include "support/file_rows.hpp"

namespace quillex::store {
namespace {

using testing::js;
using testing::StoreTest;
using testing::text;
using testing::with_mark;

// Empty pieces between dots are dropped. With a limit that many pieces are cut off and the rest
// stays in one piece, dots included: `a.b..c` with 2 gives a, b and `.c`. An empty rest adds no
// piece, so `a.b.` gives just two.
TEST(LineHelpers, IdParts) {
  struct Case {
    std::string_view id;
    std::optional<std::size_t> limit;
    std::vector<std::string> parts;
  } cases[] = {
      {"a.b", std::nullopt, {"a", "b"}},
      {"a..b", std::nullopt, {"a", "b"}},
      {".a.b.", std::nullopt, {"a", "b"}},
      {"", std::nullopt, {}},
      {"a.b.c.d", 2, {"a", "b", "c.d"}},
      {"a.b.", 2, {"a", "b"}},
      {"a.b..c", 2, {"a", "b", ".c"}},
      {"a..b.c", 2, {"a", "b", "c"}},
      {"a.b", 2, {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(id_parts(c.id, c.limit), c.parts) << c.id;
}

// A key's column row is found again only through an id that its parts join back to exactly.
TEST(LineHelpers, ColumnParts) {
  using Parts = std::optional<std::vector<std::string>>;
  // Values and list members need exactly two parts. Items need three, of which the last takes
  // everything left: `c.f.x.y` ends in `x.y`.
  EXPECT_EQ(column_parts("values", "c.f"), (Parts{{"c", "f"}}));
  EXPECT_EQ(column_parts("listMembers", "l.c"), (Parts{{"l", "c"}}));
  EXPECT_EQ(column_parts("items", "c.f.x.y"), (Parts{{"c", "f", "x.y"}}));
  // These ids have the wrong number of parts or lose a dot when their parts are joined again:
  // `c..f` gives c and f, which join to `c.f`, another key. Cards have a single identifier and so
  // no parts.
  for (auto [table, id] : {std::pair{"values", "c..f"},
                           {"values", "c.f."},
                           {"values", "c.f.g"},
                           {"values", ".c.f"},
                           {"items", "c.f."},
                           {"items", "c..f.x"},
                           {"cards", "c"}}) {
    EXPECT_EQ(column_parts(table, id), std::nullopt) << table << "/" << id;
  }
}

TEST(LineHelpers, ColumnSplits) {
  // Writes each cut as first|second|fingerprint; the last piece stays empty outside `items`.
  auto cuts = [](std::string_view table, std::string_view id) {
    std::vector<std::string> out;
    for (const auto& split : column_splits(table, id)) {
      out.push_back(std::string(split.first) + "|" + std::string(split.second) + "|" +
                    std::string(split.fingerprint));
    }
    return out;
  };
  using Cuts = std::vector<std::string>;
  EXPECT_EQ(cuts("values", "c.f"), (Cuts{"c|f|"}));
  // Each dot is a possible border, since the identifiers may hold dots themselves. Two dots give
  // two cuts of a two-part id; for an item two borders are chosen, so the three dots of `c.f.x.y`
  // give three cuts.
  EXPECT_EQ(cuts("listMembers", "a.b.c"), (Cuts{"a|b.c|", "a.b|c|"}));
  // Unlike `column_parts`, the cuts keep an empty piece, for an identifier may be empty. Without a
  // dot there is no cut.
  EXPECT_EQ(cuts("values", "c."), (Cuts{"c||"}));
  EXPECT_EQ(cuts("values", "c"), (Cuts{}));
  EXPECT_EQ(cuts("items", "c.f.x"), (Cuts{"c|f|x"}));
  EXPECT_EQ(cuts("items", "c.f.x.y"), (Cuts{"c|f|x.y", "c|f.x|y", "c.f|x|y"}));
  EXPECT_EQ(cuts("items", "c.f"), (Cuts{}));
  EXPECT_EQ(cuts("cards", "c.f"), (Cuts{}));
}

TEST(LineHelpers, StoredValuesComeBack) {
  for (auto text : {"5", "-0.25", "\"5\"", "\"\"", "[1,2]", "{\"a\":null}", "null", "true", "false"}) {
    auto value = js(text);
    // `stored` gives the cell and a flag that says whether the cell's text is JSON. Both are
    // needed to get the value back.
    auto [column, j] = stored(value);
    EXPECT_EQ(value_of(column, j), value) << text;
  }
  EXPECT_EQ(stored(js("5")).first, sqlite::Value(5.0));
  // Lists and objects are stored as JSON text with the flag set, and plain texts as they are
  // without it. The text "[1]" and a list would otherwise look the same in the column.
  EXPECT_EQ(stored(js("[1,2]")), (std::pair<sqlite::Value, bool>{std::string("[1,2]"), true}));
  EXPECT_EQ(stored(js("\"[1]\"")), (std::pair<sqlite::Value, bool>{std::string("[1]"), false}));
  // What another program may have stored.
  EXPECT_EQ(value_of(std::int64_t{3}, false), json::Value(3));
  // A flagged cell that is not JSON is handed on as plain text, so that reading does not fail on
  // it. Bytes and NULL have no JSON form and read as the default value.
  EXPECT_EQ(value_of(std::string("not json"), true), json::Value("not json"));
  EXPECT_EQ(value_of(sqlite::Bytes{1, 2}, false), json::Value());
  EXPECT_EQ(value_of(sqlite::Null{}, true), json::Value());
}

TEST(LineHelpers, SmallOnes) {
  // A rank counts only when it is a number; the text "2" is no rank.
  EXPECT_EQ(rank_of(*js(R"({"rank":2})").as_object()), 2.0);
  EXPECT_EQ(rank_of(*js(R"({"rank":"2"})").as_object()), std::nullopt);
  // Joins a stored body with its mark into the full line again. It gives nothing for a body that
  // is no object or cannot be parsed.
  EXPECT_EQ(body_of(R"({"a":1})", "t", "d"), js(R"({"a":1,"updatedAt":"t","updatedBy":"d"})"));
  EXPECT_EQ(body_of("[1]", "t", "d"), std::nullopt);
  EXPECT_EQ(body_of("{", "t", "d"), std::nullopt);
  EXPECT_EQ(card_of("cards", "c1", js("{}")), "c1");
  // Except for a card itself, the member `cardId` decides and not the id: the id begins with c1,
  // the answer is c2. A `cardId` that is no text gives no card.
  EXPECT_EQ(card_of("values", "c1.f", js(R"({"cardId":"c2"})")), "c2");
  EXPECT_EQ(card_of("values", "c1.f", js(R"({"cardId":2})")), std::nullopt);
  EXPECT_EQ(placeholders(3), (std::vector<std::string>{"?", "?", "?"}));
  json::Object object;
  // Setting a key twice replaces the first value, and an empty optional removes the key.
  set_or_remove(object, "a", json::Value(1));
  set_or_remove(object, "a", json::Value(2));
  EXPECT_EQ(json::Value(object), js(R"({"a":2})"));
  set_or_remove(object, "a", std::nullopt);
  EXPECT_TRUE(object.empty());
}

using Lines = StoreTest;

// A line kept with its list of texts as its text is stored byte for byte as its JSON is (texts that need
// escapes and characters beyond ASCII, members on both sides of the list), in the place of the key's
// tombstone; a line of a column table is split into its columns as its JSON is.
TEST_F(Lines, ALineWithItsTextsAsTextIsStoredAsItsJson) {
  // The list holds quotes, a backslash, control characters, letters beyond ASCII, a character
  // outside the basic plane and an empty text, since each is a chance for text written directly to
  // differ from text written through JSON.
  const std::vector<std::string> texts = {"plain",         "a \"quote\" and a \\", "tab\tline\n\x01",
                                          "\u00e9t\u00e9", "\U0001F600 \u2603",    ""};
  // In key order `choices` comes before the members of f1 but between `a` and `zz` of f2, so the
  // list is placed at the start of one line and in the middle of another. The value line has its
  // own column table and takes the other road.
  const struct {
    std::string table, id, members;
  } cases[] = {
      {"fields", "f1", R"("familyId":"fa","label":"Genre \u2713","rank":2,"type":"choice")"},
      {"fields", "f2", R"("a":[1,{"b":null}],"zz":{"k":-0.5})"},
      {"values", "c1.f1", R"("cardId":"c1","fieldId":"f1","value":"x")"},
  };
  // A second base receives the same lines as JSON and serves as the measure for the first.
  CollectionStore other = testing::open_store((dir_ / "other.quillex").string());
  ASSERT_TRUE(write([&](CollectionStore& s) {
    return s.put_tombstone("fields", "f1", {"2024-05-01T09:00:00.000Z", "mac-2", false});
  }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    model::lines::TextLine line(c.table, c.id, *js(with_mark(c.members)).as_object(), "choices");
    for (const std::string& text : texts) line.add(text);
    // The JSON has to be taken now, because the line is moved into the store below.
    const json::Value whole = line.json();
    ASSERT_EQ(json::canonical(*whole.find("choices")),
              json::canonical(json::Value(json::Array(texts.begin(), texts.end()))));
    ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_text_line(std::move(line)); }));
    ASSERT_TRUE(
        other.in_one_transaction([&](CollectionStore& s) { return s.put_line(c.table, c.id, whole); }));
    EXPECT_EQ(text(this->line(c.table, c.id)), json::canonical(whole));
    // Joins the three cells into one text, so that one comparison covers the body and both parts
    // of the mark.
    const std::string whole_row = "SELECT body || at || by FROM line WHERE tbl = ? AND id = ?";
    const auto stored = row(whole_row, {c.table, c.id});
    auto expected = other.db().first(whole_row, {c.table, c.id});
    ASSERT_TRUE(expected);
    // Only the two `fields` lines are kept whole; the value went into its columns and has no row
    // here.
    EXPECT_EQ(stored.has_value(), c.table == "fields");
    EXPECT_EQ(stored.has_value(), expected->has_value());
    if (stored && *expected) {
      EXPECT_EQ((*stored)[0], (**expected)[0]);
      // The body is stored without its mark, which follows from its own two columns.
      EXPECT_EQ(std::get<std::string>((*stored)[0]),
                json::canonical_without(*whole.as_object(), {"updatedAt", "updatedBy"}) +
                    "2024-05-01T10:00:00.000Zmac-1");
    }
  }
  // The tombstone written for f1 at the start is gone, since its line took its place.
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 0);
}

// Packed lines are stored as their JSON objects are, row for row and number for number: lines that fit
// their columns (numbers given whole or as JSON, members out of key order, members without a column), lines
// that do not (a rank that is a text, a card that is not the id's, a mark that is no instant, a table of no
// columns), a key given twice in a line (the first counts), a line without a mark (passed over), and lines
// in the place of a tombstone and of a line kept whole.
TEST_F(Lines, APackedLineIsStoredAsItsJsonObjectIs) {
  using Member = std::tuple<std::string, std::string>;  // a key and its JSON; "#n" a whole number n
  // Three of these lines must stay whole because of their members: cards c3 has a number as
  // `trashedAt`, values c9.f1 names card c8, and items c1.f6.r has a text as rank. The `fields`
  // line stays whole because its table has no columns.
  const struct {
    std::string table, id;
    std::vector<Member> members;
  } cases[] = {
      {"cards", "c1", {{"createdAt", R"("2024-01-02T03:04:05.006Z")"}, {"familyId", R"("fa")"}}},
      {"cards", "c2", {{"note", R"("kept aside")"}, {"familyId", R"("fa")"}, {"z", "[1,{\"k\":null}]"}}},
      {"cards", "c3", {{"familyId", R"("fa")"}, {"trashedAt", "7"}}},
      {"values", "c1.f1", {{"cardId", R"("c1")"}, {"fieldId", R"("f1")"}, {"value", "5.25"}}},
      {"values", "c1.f2", {{"value", R"("x \"y\"")"}, {"fieldId", R"("f2")"}, {"cardId", R"("c1")"}}},
      {"values", "c1.f3", {{"cardId", R"("c1")"}, {"fieldId", R"("f3")"}, {"value", "#1099511627781"}}},
      {"values", "c1.f4", {{"cardId", R"("c1")"}, {"fieldId", R"("f4")"}, {"value", R"({"a":[true]})"}}},
      {"values",
       "c1.f5",
       {{"cardId", R"("c1")"}, {"cardId", R"("c9")"}, {"fieldId", R"("f5")"}, {"value", "1"}}},
      {"values", "c9.f1", {{"cardId", R"("c8")"}, {"fieldId", R"("f1")"}, {"value", "1"}}},
      {"items",
       "c1.f6.p",
       {{"cardId", R"("c1")"}, {"fieldId", R"("f6")"}, {"rank", "#2"}, {"text", R"("t")"}}},
      {"items",
       "c1.f6.q",
       {{"cardId", R"("c1")"}, {"fieldId", R"("f6")"}, {"rank", "1.5"}, {"text", R"("u")"}}},
      {"items",
       "c1.f6.r",
       {{"cardId", R"("c1")"}, {"fieldId", R"("f6")"}, {"rank", R"("3")"}, {"text", R"("v")"}}},
      {"items", "c1.f6.s", {{"cardId", R"("c1")"}, {"fieldId", R"("f6")"}, {"text", R"("w")"}}},
      {"listMembers", "l1.c1", {{"cardId", R"("c1")"}, {"listId", R"("l1")"}, {"rank", "#4"}}},
      {"fields", "fa", {{"familyId", R"("fa")"}, {"label", R"("\u00e9t\u00e9")"}, {"rank", "#1"}}},
  };
  const std::vector<Member> mark = {{"updatedAt", R"("2024-05-01T10:00:00.000Z")"},
                                    {"updatedBy", R"("mac-1")"}};
  // `line` opens a line, and the calls that follow add members to it until the next `line`. Table
  // names and member keys are first turned into names by `name`.
  model::lines::PackedLines::Builder made;
  const auto pack = [&](const std::string& table, const std::string& id, const std::vector<Member>& members) {
    made.line(made.name(table), id);
    for (const auto& [key, value] : members) {
      // "#2" becomes a whole number given directly, any other text is parsed as JSON. Both ways of
      // giving a number must end in the same stored cell.
      if (value.starts_with('#'))
        made.number(made.name(key), std::stoull(value.substr(1)));
      else
        made.value(made.name(key), js(value));
    }
  };
  for (const auto& c : cases) {
    std::vector<Member> members = c.members;
    members.insert(members.end(), mark.begin(), mark.end());
    pack(c.table, c.id, members);
  }
  // These two are packed apart from the loop, which would add a proper mark. The date of c4 is no
  // instant, so it is kept whole; c5 has no `updatedBy` and is not stored.
  pack("cards", "c4",
       {{"familyId", R"("fa")"}, {"updatedAt", R"("yesterday")"}, {"updatedBy", R"("mac-1")"}});
  pack("cards", "c5", {{"familyId", R"("fa")"}, {"updatedAt", R"("2024-05-01T10:00:00.000Z")"}});
  const model::lines::PackedLines packed = std::move(made).take();

  CollectionStore other = testing::open_store((dir_ / "other.quillex").string());
  // Both bases start from the same tombstone and the same older value, so that a difference at the
  // end can only come from the way the lines were put.
  for (CollectionStore* s : {&store(), &other}) {
    ASSERT_TRUE(s->in_one_transaction([](CollectionStore& t) -> sqlite::Result<void> {
      if (auto put = t.put_tombstone("cards", "c1", {"2024-04-01T09:00:00.000Z", "mac-2", false}); !put)
        return put;
      return t.put_line("values", "c9.f1", js(with_mark(R"("cardId":"c9","fieldId":"f1","value":0)")));
    }));
  }
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_packed(packed); }));
  std::size_t lines = 0;
  ASSERT_TRUE(other.in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
    // The visitor cannot stop the walk, so the first failure is kept here and the lines after it
    // are counted but no longer put. The result starts as a success.
    sqlite::Result<void> put;
    packed.each(
        [&](std::string_view table, std::string_view id, const model::lines::PackedLines::Line& line) {
          ++lines;
          if (put) put = s.put_line(table, id, line.json());
        });
    return put;
  }));
  // The walk hands on every packed line, including c4 and c5; it is the store that passes over the
  // one without a mark.
  EXPECT_EQ(lines, std::size(cases) + 2);
  const std::vector<std::string> stored = quillex::testing::file_rows(path());
  // Compares the rows of the two whole files, which covers more than reading the lines back:
  // numbers given to identifiers and the types of cells would show here as well.
  EXPECT_EQ(stored, quillex::testing::file_rows((dir_ / "other.quillex").string()));
  // The rows show both roads: lines in their columns, lines kept whole, and the line without a mark absent.
  EXPECT_EQ(count("SELECT count(*) FROM card"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 5);
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 0);
  EXPECT_EQ(text(line("cards", "c5")), "(none)");
  // The line gives `cardId` twice, c1 and then c9. The first one counts, so it agrees with its id
  // and fits the columns.
  EXPECT_EQ(text(line("values", "c1.f5")), text(js(with_mark(R"("cardId":"c1","fieldId":"f5","value":1)"))));
}

// A packed line deeper than any batch carries is refused as its JSON object is, with nothing written.
TEST_F(Lines, APackedLineTooDeepIsRefused) {
  json::Value deep(1);
  // Wraps the number in as many lists as a line may have levels. The line's own object adds one
  // more, so the line is a single level too deep.
  for (std::size_t level = 0; level < max_line_depth; ++level)
    deep = json::Value(json::Array{std::move(deep)});
  model::lines::PackedLines::Builder made;
  made.line(made.name("values"), "c.f")
      .value(made.name("cardId"), json::Value("c"))
      .value(made.name("fieldId"), json::Value("f"))
      .value(made.name("updatedAt"), json::Value("2024-05-01T10:00:00.000Z"))
      .value(made.name("updatedBy"), json::Value("mac-1"))
      .value(made.name("value"), std::move(deep));
  const model::lines::PackedLines packed = std::move(made).take();
  // There is just one packed line, so the one left after the walk is that line as JSON.
  const json::Value whole = [&] {
    json::Value line;
    packed.each([&](auto, auto, const model::lines::PackedLines::Line& held) { line = held.json(); });
    return line;
  }();
  ASSERT_EQ(json::depth(whole), max_line_depth + 1);
  const auto refused = write([&](CollectionStore& s) { return s.put_packed(packed); });
  ASSERT_FALSE(refused);
  const auto as_json = write([&](CollectionStore& s) { return s.put_line("values", "c.f", whole); });
  ASSERT_FALSE(as_json);
  // Both roads must refuse with the same words, so that a caller cannot tell which one was taken.
  EXPECT_EQ(refused.error().message, as_json.error().message);
  EXPECT_EQ(count("SELECT count(*) FROM val"), 0);
}

// A number is stored as a floating-point cell and a text as itself, both with `j` 0; a list and
// null are stored as JSON text with `j` 1. That is how the text "5" and the number 5 stay apart.
TEST_F(Lines, ValuesGoToTheirColumnsAndComeBack) {
  struct Case {
    std::string_view value;
    sqlite::Value v;
    std::int64_t j;
  } cases[] = {
      {"5", 5.0, 0},
      {R"("5")", std::string("5"), 0},
      {"[1,2]", std::string("[1,2]"), 1},
      {"null", std::string("null"), 1},
  };
  for (const auto& c : cases) {
    // `extra` is here an ordinary member that has no column. It lands inside the column of the
    // same name as an object of its own, {"extra":{"k":1}}.
    auto written = with_mark(R"("cardId":"c","fieldId":"f","extra":{"k":1},"value":)" + std::string(c.value));
    ASSERT_TRUE(put_line("values", "c.f", written));
    auto stored_row = row("SELECT v, j, extra, at FROM val");
    ASSERT_TRUE(stored_row);
    EXPECT_EQ((*stored_row)[0], c.v) << c.value;
    EXPECT_EQ((*stored_row)[1], sqlite::Value(c.j)) << c.value;
    EXPECT_EQ((*stored_row)[2], sqlite::Value(std::string(R"({"extra":{"k":1}})")));
    // The mark's time is kept as milliseconds since 1970: 2024-05-01T10:00:00.000Z is
    // 1714557600000.
    EXPECT_EQ((*stored_row)[3], sqlite::Value(std::int64_t{1714557600000}));
    EXPECT_EQ(text(line("values", "c.f")), text(js(written))) << c.value;
  }
  // All four lines had the same key, so each replaced the one before and one row is left.
  EXPECT_EQ(count("SELECT count(*) FROM val"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
}

// Every kind of cell another program may have left in a value column reads in place, its kind looked at
// once, as the whole row's cell reads.
TEST_F(Lines, StoredValuesReadInPlaceAsTheirRowsRead) {
  auto& db = store().db();
  // Column `v` has no type, so SQLite keeps each cell in the kind it was inserted with. The cells
  // include both infinities, text that is not valid UTF-8, bytes, NULL, and JSON-like texts with
  // and without the flag.
  ASSERT_TRUE(
      db.execute("CREATE TEMP TABLE cells (v, j INTEGER);"
                 "INSERT INTO cells VALUES (7, 0), (-2.5, 0), (9e999, 0), (-9e999, 1), ('text', 0),"
                 " ('[1,\"a\"]', 1), ('not json', 1), ('[1]', 0), ('5', 1), (CAST(x'ff41' AS TEXT), 0),"
                 " (x'0102', 1), (NULL, 1), ('', 0)"));
  std::vector<json::Value> in_place, whole;
  ASSERT_TRUE(db.each_row_view("SELECT v, j FROM cells ORDER BY rowid", std::span<const sqlite::Value>{},
                               [&](const sqlite::RowView& row) {
                                 // Reads the value straight from the row, with the cell in column
                                 // 0 and its flag in column 1. The lines below take the same cell
                                 // out as a value first and convert that.
                                 in_place.push_back(StoredValue::of(row, 0, 1).value());
                                 auto cell = row.value(0);
                                 if (!cell) return sqlite::Result<void>(std::unexpected(cell.error()));
                                 whole.push_back(value_of(*cell, row.integer(1) == 1));
                                 return sqlite::Result<void>{};
                               }));
  // Two empty lists would be equal too, so the number of rows is checked before the contents.
  ASSERT_EQ(in_place.size(), 13u);
  EXPECT_EQ(in_place, whole);
  EXPECT_EQ(in_place[0], json::Value(7));
  EXPECT_EQ(in_place[5], js(R"([1,"a"])"));
  // The tenth cell holds a byte that cannot occur in UTF-8; it reads as the default value, not as
  // a damaged text.
  EXPECT_EQ(in_place[9], json::Value());
}

TEST_F(Lines, EachColumnTableRoundTrips) {
  // Each table appears once with its optional members and once without most of them, because an
  // absent member must stay absent after the round trip and not come back as null.
  struct Case {
    std::string_view table, id, members, column_table;
  } cases[] = {
      {"cards", "c1", R"("familyId":"fam","createdAt":"2024-01-01T00:00:00.000Z","title":"x")", "card"},
      {"cards", "c2", R"("familyId":"fam","trashedAt":"2024-01-02T00:00:00.000Z")", "card"},
      {"items", "c1.f.fp1", R"("cardId":"c1","fieldId":"f","text":"tag","rank":2.5)", "item"},
      {"items", "c1.f.fp.2", R"("cardId":"c1","fieldId":"f","text":"other")", "item"},
      {"listMembers", "l.c1", R"("listId":"l","cardId":"c1","rank":-1)", "member"},
      {"listMembers", "l.c2", R"("listId":"l","cardId":"c2")", "member"},
  };
  for (const auto& c : cases) {
    auto written = with_mark(c.members);
    ASSERT_TRUE(put_line(c.table, c.id, written));
    EXPECT_EQ(text(line(c.table, c.id)), text(js(written))) << c.id;
  }
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM card"), 2);
  // The fingerprint is all that follows the second dot, so `c1.f.fp.2` is stored with `fp.2`.
  EXPECT_EQ(count("SELECT count(*) FROM item WHERE rank IS NULL AND fp = 'fp.2'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM member WHERE rank IS NULL"), 1);
  // This is c2. The other card has a creation time, and its `title`, which has no column, fills
  // `extra`.
  EXPECT_EQ(count("SELECT count(*) FROM card WHERE extra IS NULL AND created IS NULL"), 1);
}

TEST_F(Lines, LinesThatDoNotFitTheirColumnsAreKeptWhole) {
  // Each line has one reason not to fit: an id that names another field, no value, a member of the
  // wrong kind, a null where only a missing member fits, a time without milliseconds, or a table
  // without columns. Splitting them would lose something: the time would come back as
  // 10:00:00.000Z, and a null rank as no rank.
  struct Case {
    std::string_view table, id;
    std::string line;
  } cases[] = {
      {"values", "c.g", with_mark(R"("cardId":"c","fieldId":"f","value":1)")},
      {"values", "c.f", with_mark(R"("cardId":"c","fieldId":"f")")},
      {"values", "c.f",
       R"({"cardId":"c","fieldId":"f","value":1,"updatedAt":"2024-05-01T10:00:00Z",)"
       R"("updatedBy":"mac-1"})"},
      {"cards", "c", with_mark(R"("familyId":"fam","createdAt":5)")},
      {"cards", "c", with_mark(R"("familyId":"fam","trashedAt":null)")},
      {"cards", "c", with_mark(R"("familyId":7)")},
      {"items", "c.f.x", with_mark(R"("cardId":"c","fieldId":"f","text":"t","rank":null)")},
      {"items", "c.g.x", with_mark(R"("cardId":"c","fieldId":"f","text":"t")")},
      {"listMembers", "l.c", with_mark(R"("listId":"l","cardId":"c","rank":null)")},
      {"families", "fam", with_mark(R"("name":"Books")")},
  };
  for (const auto& c : cases) {
    // The keys values/c.f and cards/c are written more than once; each write replaces the last, so
    // there is one row per key.
    ASSERT_TRUE(put_line(c.table, c.id, c.line));
    EXPECT_EQ(count("SELECT count(*) FROM line WHERE tbl = ? AND id = ?",
                    {std::string(c.table), std::string(c.id)}),
              1)
        << c.line;
    EXPECT_EQ(text(line(c.table, c.id)), text(js(c.line))) << c.line;
  }
  // None of the lines may leave a trace in the column tables.
  EXPECT_EQ(count("SELECT count(*) FROM card") + count("SELECT count(*) FROM val") +
                count("SELECT count(*) FROM item") + count("SELECT count(*) FROM member"),
            0);
  // A line that does not fit numbers no identifier, only its device.
  EXPECT_EQ(count("SELECT count(*) FROM uuid"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM device"), 1);
  auto body = row("SELECT body, at, by FROM line WHERE tbl = 'values'");
  ASSERT_TRUE(body);
  // The body is kept without its mark. Here `at` is the text exactly as it was written, while the
  // column tables hold a number of milliseconds.
  EXPECT_EQ((*body)[0], sqlite::Value(std::string(R"({"cardId":"c","fieldId":"f","value":1})")));
  EXPECT_EQ((*body)[1], sqlite::Value(std::string("2024-05-01T10:00:00Z")));
}

// The value is missing, then present, then missing again. Each write must clear the key from the
// other place as well, or the key would have two lines at once.
TEST_F(Lines, ALineMovesToItsColumnsWhenWrittenInTheProperForm) {
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f")")));
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":"v")")));
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM val"), 1);
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f")")));
  EXPECT_EQ(count("SELECT count(*) FROM line"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM val"), 0);
}

TEST_F(Lines, LinesPassedOverOrRefused) {
  // No `updatedBy`, an `updatedBy` that is a number, and a line that is no object: such lines are
  // skipped without an error, so the calls succeed and the table stays empty.
  ASSERT_TRUE(put_line("families", "a", R"({"name":"x","updatedAt":"2024-05-01T10:00:00.000Z"})"));
  ASSERT_TRUE(put_line("families", "b", R"({"name":"x","updatedAt":"t","updatedBy":7})"));
  ASSERT_TRUE(put_line("families", "c", "[1]"));
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);

  // Builds a line of exactly the given depth. The number itself adds no level and the line's
  // object adds one, so depth - 1 lists are needed.
  auto nested = [](std::size_t depth) {
    std::string inner = "1";
    for (std::size_t i = 1; i < depth; ++i) inner = "[" + inner + "]";
    json::Value line = js(with_mark(R"("deep":)" + inner));
    EXPECT_EQ(json::depth(line), depth);
    return line;
  };
  // 509 levels is the last depth accepted and 510 the first refused, so the limit is tested on
  // both sides.
  auto deep = nested(509);
  EXPECT_TRUE(write([&](CollectionStore& s) { return s.put_line("families", "d", deep); }));
  auto deeper = nested(510);
  auto refused = write([&](CollectionStore& s) { return s.put_line("families", "e", deeper); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "families/e: a line deeper than 509 levels, which no batch carries");
  // The refusal has a message but no code.
  EXPECT_FALSE(refused.error().code);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 1);
}

// Identifiers that hold "." or are empty (an imported table's fields are "csv-1.2") go into their columns,
// cut where the line's own members say; a tombstone, a read and a second write find the row again through
// every cut of the id.
TEST_F(Lines, IdsThatDoNotSplitBackStayFindable) {
  // In each case the members join to the id but a plain cut at the first dot, or one that drops
  // empty pieces, would miss them: `a.b.c` belongs to card a.b and field c, and `c.f.g.x` to card
  // c.f, field g and fingerprint x.
  struct Case {
    std::string_view table, id, members;
  } cases[] = {
      {"values", "a.b.c", R"("cardId":"a.b","fieldId":"c","value":1)"},
      {"values", "c.", R"("cardId":"c","fieldId":"","value":1)"},
      {"values", ".f", R"("cardId":"","fieldId":"f","value":1)"},
      {"items", "c.f.", R"("cardId":"c","fieldId":"f","text":"t")"},
      {"items", "c.f.g.x", R"("cardId":"c.f","fieldId":"g","text":"t")"},
      {"listMembers", "l.c.d", R"("listId":"l","cardId":"c.d")"},
  };
  const model::lines::Tombstone deleted{"2024-05-02T10:00:00.000Z", "mac-1", false};
  for (const auto& c : cases) {
    auto written = with_mark(c.members);
    ASSERT_TRUE(put_line(c.table, c.id, written)) << c.id;
    EXPECT_EQ(text(line(c.table, c.id)), text(js(written)));
    // To remove the row the tombstone has only the id, so it must try the cuts until it meets the
    // one under which the row is kept.
    ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_tombstone(c.table, c.id, deleted); }));
    EXPECT_EQ(line(c.table, c.id), std::nullopt) << c.id;
    // Reading by key could miss a row that is still there, because it uses the same cuts. The full
    // read goes through the rows themselves and would show it.
    auto all = store().all_lines();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->get(c.table, c.id), nullptr) << c.id;
    auto again = put_line(c.table, c.id, written);
    EXPECT_TRUE(again) << c.id << ": " << again.error().message;
    // The first repeat writes over a tombstone, the second over the row just written. Both must
    // find what they replace, or two rows would claim the same key.
    again = put_line(c.table, c.id, written);
    EXPECT_TRUE(again) << c.id << ": " << again.error().message;
  }
  // One row for each case and nothing kept whole shows that every write went to the columns and
  // none was doubled.
  EXPECT_EQ(count("SELECT count(*) FROM val") + count("SELECT count(*) FROM item") +
                count("SELECT count(*) FROM member"),
            std::ssize(cases));
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
}

// Another key whose pieces are the same must neither read nor remove a line kept in columns.
TEST_F(Lines, AKeyWithTheSamePiecesLeavesAColumnLineAlone) {
  auto proper = with_mark(R"("cardId":"a","fieldId":"b","value":1)");
  ASSERT_TRUE(put_line("values", "a.b", proper));
  // `a..b` and `a.b.` have the pieces a and b, just as `a.b` has, but they are other keys and must
  // find nothing.
  EXPECT_EQ(line("values", "a..b"), std::nullopt);
  EXPECT_EQ(line("values", "a.b."), std::nullopt);
  // Its members join to `a.b` and not to its own id, so this line is kept whole. The two lines
  // then exist side by side, each with its own value.
  auto other = with_mark(R"("cardId":"a","fieldId":"b","value":2)");
  ASSERT_TRUE(put_line("values", "a..b", other));
  EXPECT_EQ(text(line("values", "a.b")), text(js(proper)));
  EXPECT_EQ(text(line("values", "a..b")), text(js(other)));
}

// Moves one key through tombstone, columns and whole line. After each write the place it left must
// be empty, since readers would otherwise see two answers for one key.
TEST_F(Lines, EachKeyIsKeptInOnePlace) {
  const model::lines::Tombstone deleted{"2024-05-02T10:00:00.000Z", "mac-2", true};
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"f")")));
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_tombstone("cards", "c", deleted); }));
  EXPECT_EQ(count("SELECT count(*) FROM card"), 0);
  auto row_of = row("SELECT at, by, final FROM tombstone WHERE tbl = 'cards' AND id = 'c'");
  ASSERT_TRUE(row_of);
  EXPECT_EQ(*row_of,
            (sqlite::Row{std::string("2024-05-02T10:00:00.000Z"), std::string("mac-2"), std::int64_t{1}}));
  // A second tombstone replaces the first.
  ASSERT_TRUE(write([&](CollectionStore& s) {
    // Replaces the tombstone even though the earlier one was final and this one is not.
    return s.put_tombstone("cards", "c", {"2024-05-03T10:00:00.000Z", "mac-3", false});
  }));
  EXPECT_EQ(count("SELECT count(*) FROM tombstone WHERE final = 0"), 1);

  // A line written over a tombstone removes it, so the key lives again.
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"f")")));
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 0);
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"g")")));
  EXPECT_EQ(count("SELECT count(*) FROM card"), 1);
  EXPECT_EQ(json::text_at(*line("cards", "c"), "familyId"), "g");
  // A family that is a number does not fit the column, so the card leaves its row and is kept
  // whole. The tombstone that follows has to clear it from there.
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":7)")));
  EXPECT_EQ(count("SELECT count(*) FROM card"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 1);
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put_tombstone("cards", "c", deleted); }));
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 1);
}

TEST_F(Lines, PutWritesTheLinesThenTheTombstonesOfAChange) {
  // The same tombstone is used under good and bad keys. A key needs a table and an id around a
  // slash, so `nokey`, `/x` and `lists/` are no keys, and `lists/l` is one.
  const std::string tombstone = R"({"deletedAt":"t","deletedBy":"d"})";
  auto change = model::lines::LineState::from_value(
      js(R"({"values":{"c.f":)" + with_mark(R"("cardId":"c","fieldId":"f","value":1)") +
         R"(},"families":{"fam":)" + with_mark(R"("name":"x")") + R"(},"tombstones":{"values/c.f":)" +
         tombstone + R"(,"nokey":)" + tombstone + R"(,"/x":)" + tombstone + R"(,"lists/":)" + tombstone +
         R"(,"lists/l":)" + tombstone + "}}"));
  ASSERT_TRUE(change);
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put(*change); }));
  // The change holds both a line and a tombstone for values/c.f. The lines go first and the
  // tombstones after, so the tombstone is what remains.
  EXPECT_EQ(count("SELECT count(*) FROM val"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 1);
  // These are values/c.f and lists/l; the three malformed keys have left nothing.
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 2);

  // The first failure stops the change, which its transaction takes back whole.
  json::Value nested = json::Value(1);
  // 520 nested lists are well past the 509 levels a line may have, so the line c is refused.
  for (int i = 0; i < 520; ++i) nested = json::Value(json::Array{std::move(nested)});
  auto deep_line = js(with_mark(R"("name":"c")"));
  deep_line.as_object()->emplace("deep", std::move(nested));
  model::lines::LineState failing;
  failing.put("families", "a", js(with_mark(R"("name":"a")")));
  failing.put("families", "c", std::move(deep_line));
  failing.put("families", "b", js(with_mark(R"("name":"b")")));
  EXPECT_FALSE(write([&](CollectionStore& s) { return s.put(failing); }));
  // The one line is still `fam` from the change before. Lines a and b are sound by themselves but
  // are not kept, because the transaction as a whole failed.
  EXPECT_EQ(count("SELECT count(*) FROM line"), 1);
}

// A walk hands on every line wherever it is kept, then every tombstone: the state `all_lines` builds. A
// failing visit stops it at once.
TEST_F(Lines, EachLineHandsOnWhatAllLinesHolds) {
  // One line for each place where lines are kept, and one tombstone, so that the order of the walk
  // can be read from the table names.
  auto change = model::lines::LineState::from_value(
      js(R"({"families":{"fam":)" + with_mark(R"("name":"x")") + R"(},"cards":{"c":)" +
         with_mark(R"("familyId":"fam")") + R"(},"values":{"c.f":)" +
         with_mark(R"("cardId":"c","fieldId":"f","value":[1,"a"])") + R"(},"items":{"c.f.p":)" +
         with_mark(R"("cardId":"c","fieldId":"f","text":"t","rank":2)") + R"(},"listMembers":{"l.c":)" +
         with_mark(R"("listId":"l","cardId":"c")") +
         R"(},"tombstones":{"values/c.g":{"deletedAt":"t","deletedBy":"d"}}})"));
  ASSERT_TRUE(change);
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.put(*change); }));

  model::lines::LineState walked;
  std::vector<std::string> order;
  auto walk = store().each_line(
      [&](std::string_view table, std::string_view id, json::Value& line) {
        order.emplace_back(table);
        // The visitor receives a line it may change, so it moves it away instead of copying it.
        walked.put(table, id, std::move(line));
        return sqlite::Result<void>();
      },
      [&](std::string_view table, std::string_view id, model::lines::Tombstone& tombstone) {
        order.emplace_back("tombstone");
        walked.tombstones.insert(model::lines::LineState::key(table, id), tombstone);
        return sqlite::Result<void>();
      });
  ASSERT_TRUE(walk) << walk.error().message;
  // Lines kept whole come first, then the four column tables, and tombstones last.
  EXPECT_EQ(order,
            (std::vector<std::string>{"families", "cards", "values", "items", "listMembers", "tombstone"}));
  auto all = store().all_lines();
  ASSERT_TRUE(all);
  EXPECT_EQ(walked.canonical(), all->canonical());
  // The walk and `all_lines` could share a mistake, so the result is also compared with the change
  // that was written.
  EXPECT_EQ(text(all->to_value()), text(change->to_value()));

  // Both visitors count their calls. A total of one shows that neither another line nor the
  // tombstone was handed on after the refusal, and the refusal's own message reaches the caller.
  int handed = 0;
  auto stopped = store().each_line(
      [&](std::string_view, std::string_view, json::Value&) -> sqlite::Result<void> {
        ++handed;
        return std::unexpected(sqlite::StoreError::refusal("enough"));
      },
      [&](std::string_view, std::string_view, model::lines::Tombstone&) -> sqlite::Result<void> {
        ++handed;
        return {};
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "enough");
  EXPECT_EQ(handed, 1);
}

// Rows that another program wrote with identifiers holding dots are found under the id they join to, and a
// tombstone takes them away.
TEST_F(Lines, ColumnRowsWithDottedIdentifiersAreFoundAndRemoved) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    // Rows refer to identifiers by number, so the numbers are taken before the rows are written by
    // hand.
    auto card = s.number("a.b");
    auto field = s.number("c");
    auto other = s.number("");
    if (!card || !field || !other) return std::unexpected(sqlite::StoreError{"numbering", std::nullopt});
    if (auto r = s.db().run("INSERT INTO val (card, field, v, j, at, by) VALUES (?, ?, 'x', 0, 0, 0)",
                            {*card, *field});
        !r)
      return r;
    return s.db().run("INSERT INTO item (card, field, fp, text, at, by) VALUES (?, ?, '', 't', 0, 0)",
                      {*card, *other});
  }));
  // Both the time and the device are 0. Zero milliseconds is the start of 1970, while no device
  // has that number, so the line has no `updatedBy`.
  EXPECT_EQ(text(line("values", "a.b.c")),
            R"({"cardId":"a.b","fieldId":"c","updatedAt":"1970-01-01T00:00:00.000Z","value":"x"})");
  // The card is a.b, and the field and the fingerprint are empty, so the two joining dots end the
  // id: `a.b..`.
  EXPECT_TRUE(line("items", "a.b.."));
  auto all = store().all_lines();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->get("values", "a.b.c"));
  EXPECT_TRUE(all->get("items", "a.b.."));

  const model::lines::Tombstone deleted{"2024-05-02T10:00:00.000Z", "mac-1", false};
  // The same ids must lead back to the rows when deleting. `a.b..` has three dots and therefore
  // three cuts, of which one is right.
  ASSERT_TRUE(write([&](CollectionStore& s) -> sqlite::Result<void> {
    if (auto put = s.put_tombstone("values", "a.b.c", deleted); !put) return put;
    return s.put_tombstone("items", "a.b..", deleted);
  }));
  EXPECT_EQ(line("values", "a.b.c"), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM val") + count("SELECT count(*) FROM item"), 0);
}

// The base may hold cells the store would not write itself. Reading leaves out what it cannot use
// and keeps the rest of the line, instead of failing.
TEST_F(Lines, ReadsColumnsThatAnotherProgramWrote) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    auto c = s.number("c");
    auto f = s.number("f");
    auto d = s.device_number("mac-1");
    if (!c || !f || !d) return std::unexpected(sqlite::StoreError{"numbering", std::nullopt});
    auto& db = s.db();
    // An infinite number has no JSON form and reads as null. The `extra` here is a list and no
    // object, so it adds no members.
    if (auto r =
            db.run("INSERT INTO val (card, field, v, j, extra, at, by) VALUES (?, ?, 9e999, 0, '[1]', 0, ?)",
                   {*c, *f, *d});
        !r)
      return r;
    // The time is a word and device 99 is unknown, so both parts of the mark are missing. As the
    // infinite rank counts as none, the rank in `extra` shows through.
    if (auto r = db.run("INSERT INTO item (card, field, fp, text, rank, extra, at, by) "
                        "VALUES (?, ?, 'x', 'tag', -9e999, '{\"rank\":1}', 'late', 99)",
                        {*c, *f});
        !r)
      return r;
    // Family 12345 belongs to no identifier and the two times are bytes, so all three members are
    // missing. The `familyId` in `extra` does not stand in for the unknown family, though `k` is
    // kept.
    if (auto r = db.run("INSERT INTO card (n, family, created, trashed, extra, at, by) "
                        "VALUES (?, 12345, x'01', x'00', '{\"familyId\":\"old\",\"k\":true}', 0, ?)",
                        {*c, *d});
        !r)
      return r;
    return {};
  }));
  EXPECT_EQ(
      text(line("values", "c.f")),
      R"({"cardId":"c","fieldId":"f","updatedAt":"1970-01-01T00:00:00.000Z","updatedBy":"mac-1","value":null})");
  // No mark can be read, and the infinite rank reads as none.
  EXPECT_EQ(text(line("items", "c.f.x")), R"({"cardId":"c","fieldId":"f","rank":1,"text":"tag"})");
  EXPECT_EQ(text(line("cards", "c")),
            R"({"k":true,"updatedAt":"1970-01-01T00:00:00.000Z","updatedBy":"mac-1"})");
}

TEST_F(Lines, MemberListsProbesDistinctListsInOrder) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    // The lists are inserted out of order and each with two cards, so the answer has to be both
    // sorted and free of repeats.
    for (auto [list, card] : {std::pair{7, 1}, {3, 1}, {7, 2}, {3, 4}}) {
      if (auto r = s.db().run("INSERT INTO member (list, card, at, by) VALUES (?, ?, 0, 0)",
                              {std::int64_t{list}, std::int64_t{card}});
          !r)
        return r;
    }
    return {};
  }));
  // The argument limits how many lists are given, counted from the lowest number: 1 gives only 3,
  // 5 gives both, and 0 gives none.
  EXPECT_EQ(store().member_lists(1), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(store().member_lists(5), (std::vector<std::int64_t>{3, 7}));
  EXPECT_EQ(store().member_lists(0), (std::vector<std::int64_t>{}));
}

// The walk by text gives each line as the canonical text of the line `each_line` gives, whether it writes
// the row from its columns or goes through JSON: every kind of value, rows with and without their optional
// columns, members kept in `extra`, a device without a number, unreadable texts.
TEST_F(Lines, EachLineTextWritesWhatEachLineGives) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    // Every identifier used below is numbered first, because `n` reads the known number without
    // asking whether there is one.
    for (auto id : {"c1", "c2", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "l1", "fam"}) {
      if (auto n = s.number(id); !n) return std::unexpected(n.error());
    }
    // The rows below cite this device as 1, and use 99 for a device that has no number.
    if (auto n = s.device_number("mac-1"); !n) return std::unexpected(n.error());
    const auto n = [&](std::string_view id) { return *s.known_number(id); };
    const std::string unreadable = "a\xff";
    // Most rows can be written as text straight from their columns. Rows with `extra`, broken
    // JSON, NULL or text that is not UTF-8 are the likely places for the two walks to differ. The
    // parameters stand in the order of the table's columns.
    for (const auto& [sql, params] : std::vector<std::pair<std::string, std::vector<sqlite::Value>>>{
             {"INSERT INTO card VALUES (?, ?, '2024-01-01T00:00:00.000Z', NULL, NULL, 5, 1)",
              {n("c1"), n("fam")}},
             {"INSERT INTO card VALUES (?, ?, NULL, 'x\"\n', '{\"rank\":2,\"z\":[1]}', 5, 99)",
              {n("c2"), n("l1")}},
             {"INSERT INTO val VALUES (?, ?, 'Caf\u00e9 \"\\\x01', 0, NULL, 1714557600000, 1)",
              {n("c1"), n("f1")}},
             {"INSERT INTO val VALUES (?, ?, 12, 0, NULL, 7, 1)", {n("c1"), n("f2")}},
             {"INSERT INTO val VALUES (?, ?, 1.5e-7, 0, NULL, 7, 1)", {n("c1"), n("f3")}},
             {"INSERT INTO val VALUES (?, ?, '{\"b\":1,\"a\":[true,null]}', 1, NULL, 7, 1)",
              {n("c1"), n("f4")}},
             {"INSERT INTO val VALUES (?, ?, '{not json', 1, NULL, 7, 1)", {n("c1"), n("f5")}},
             {"INSERT INTO val VALUES (?, ?, NULL, 0, NULL, 7, 1)", {n("c1"), n("f6")}},
             {"INSERT INTO val VALUES (?, ?, ?, 0, NULL, 7, 1)",
              {n("c1"), n("f7"), sqlite::UnreadableText{unreadable}}},
             {"INSERT INTO val VALUES (?, ?, 'x', 0, '{\"source\":\"s\",\"zz\":{}}', 7, 1)",
              {n("c2"), n("f1")}},
             {"INSERT INTO val VALUES (?, ?, 'x', 0, 'not an object', 7, 1)", {n("c2"), n("f2")}},
             {"INSERT INTO item VALUES (?, ?, 'p1', 'genre', 2.5, NULL, 7, 1)", {n("c1"), n("f3")}},
             {"INSERT INTO item VALUES (?, ?, 'p2', 'other', NULL, NULL, 7, 1)", {n("c1"), n("f3")}},
             {"INSERT INTO item VALUES (?, ?, 'p3', 't', 1, '{\"a\":1}', 7, 1)", {n("c2"), n("f3")}},
             {"INSERT INTO member VALUES (?, ?, 3, NULL, 7, 1)", {n("l1"), n("c1")}},
             {"INSERT INTO member VALUES (?, ?, NULL, '{\"note\":\"n\"}', 7, 1)", {n("l1"), n("c2")}},
         }) {
      if (auto r = s.db().run(sql, params); !r) return r;
    }
    return {};
  }));
  // Runs one of the two walks and returns key and text of each line in the order received. The
  // comparison therefore covers the order too, not just the set of lines.
  const auto walk = [&](bool as_text) {
    std::vector<std::pair<std::string, std::string>> lines;
    const auto keep = [&](std::string_view table, std::string_view id, std::string text) {
      lines.emplace_back(std::string(table) + "/" + std::string(id), std::move(text));
      return sqlite::Result<void>();
    };
    const auto tombstone = [](std::string_view, std::string_view, model::lines::Tombstone&) {
      return sqlite::Result<void>();
    };
    auto walked =
        as_text ? store().each_line_text(
                      [&](std::string_view table, std::string_view id, std::string_view text) {
                        return keep(table, id, std::string(text));
                      },
                      tombstone)
                : store().each_line([&](std::string_view table, std::string_view id,
                                        json::Value& line) { return keep(table, id, json::canonical(line)); },
                                    tombstone);
    EXPECT_TRUE(walked);
    return lines;
  };
  const auto by_text = walk(true);
  EXPECT_EQ(by_text, walk(false));
  // Two cards, nine values, three items and two list members, so no row was passed over by both
  // walks.
  EXPECT_EQ(by_text.size(), 16u);

  // Written in order straight into one text, the same rows give the state's canonical text.
  std::string all;
  // Writes the whole state, which needs the lines in the order of the canonical text and not in
  // the order of the rows.
  ASSERT_TRUE(store().write_all_lines(all));
  EXPECT_EQ(all, store().all_lines()->canonical());
}

// Every line and tombstone written in order into one text gives the state's canonical text, whether the base
// is read card by card in id order or, where ids do not allow that, gathered first. The base of each case
// holds cards and fields numbered out of id order, ids that need escapes or order past the bytes' order,
// lines kept whole among the column lines (one under the key of a column row), several tables' tombstones.
TEST_F(Lines, WriteAllLinesGivesTheStatesCanonicalText) {
  struct Put {
    std::string table, id, line;
  };
  const std::string mark = R"("updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"mac-1")";
  const auto card = [&](std::string id) {
    return Put{"cards", id, R"({"familyId":"fam","createdAt":"2024-01-01T00:00:00.000Z",)" + mark + "}"};
  };
  // Writes ids as canonical JSON texts, because some of them hold a quote or a control character
  // and would break a line put together by hand.
  const auto quoted = [](std::string_view text) {
    std::string out;
    json::write_canonical_text(text, out);
    return out;
  };
  // The id is always card, dot, field, which agrees with the members, so these lines fit their
  // columns.
  const auto value = [&](std::string c, std::string f, std::string v) {
    return Put{
        "values", c + "." + f,
        R"({"cardId":)" + quoted(c) + R"(,"fieldId":)" + quoted(f) + R"(,"value":)" + v + "," + mark + "}"};
  };
  const auto member = [&](std::string l, std::string c) {
    return Put{"listMembers", l + "." + c,
               R"({"listId":)" + quoted(l) + R"(,"cardId":)" + quoted(c) + R"(,"rank":1,)" + mark + "}"};
  };
  // In UTF-8 bytes the first sorts before the second (EF before F0), in UTF-16 units after it
  // (FF21 after D83D). With both as card ids, a text sorted by the wrong rule is noticed.
  const std::string fullwidth = "\xEF\xBC\xA1", smile = "\xF0\x9F\x98\x80";
  // fB is written before fA and c2 before c1, so numbers do not follow ids. `c10`, `c1.fZ` and
  // `b.x` do not fit their columns and have to be merged between rows that do. One table is named
  // `tombstones`, the very member under which a state holds its tombstones.
  const std::vector<Put> common = {
      {"fields", "fB", "{" + mark + "}"},
      {"fields", "fA", "{" + mark + "}"},
      card("c2"),
      card("c1"),
      card("c3"),
      card("c\"q"),
      card(fullwidth),
      card(smile),
      {"cards", "c10", "{" + mark + "}"},
      value("c2", "fB", "1"),
      value("c2", "fA", R"(["a",{"b":null}])"),
      value("c1", "fB", R"("t\u0001")"),
      value("c1", "fA", "2.5"),
      value("c\"q", "fA", "true"),
      value(fullwidth, "fA", R"("w")"),
      value(smile, "fB", R"("s")"),
      {"values", "c1.fZ", R"({"cardId":"c1","fieldId":"fZ",)" + mark + "}"},
      {"values", "b.x", R"({"note":1,)" + mark + "}"},
      {"items", "c1.fA.p2", R"({"cardId":"c1","fieldId":"fA","text":"x","rank":2,)" + mark + "}"},
      {"items", "c1.fA.p1", R"({"cardId":"c1","fieldId":"fA","text":"y","extra":1,)" + mark + "}"},
      {"items", "c2.fB.p", R"({"cardId":"c2","fieldId":"fB","text":"z",)" + mark + "}"},
      member("lB", "c1"),
      member("lA", "c2"),
      member("lA", "c1"),
      {"views", "v", "{" + mark + "}"},
      {"zzz", "z", "{" + mark + "}"},
      {"tombstones", "t", "{" + mark + "}"},
  };
  struct Case {
    std::string name;
    std::vector<Put> puts;
  };
  // Keys are ordered as whole texts. `c10.fA` comes after `c1.fA`, as card c10 comes after c1, but
  // `c1-x.fA` comes before it, because the hyphen sorts before the dot. Card by card in id order
  // would then give the wrong order. The card `c1.fA` is harder still: its value `c1.fA.p1` lies
  // between the fA and fB of c1.
  const std::vector<Case> cases = {
      {"in order", {}},
      {"card ids that begin another with a digit or letter",
       {card("c10"), value("c10", "fA", "1"), card("c1a"), value("c1a", "fB", "2"), member("lA1", "c1")}},
      {"a card id that begins another", {card("c1-x"), value("c1-x", "fA", "1")}},
      {"a card id that holds a dot", {card("c1.fA"), value("c1.fA", "p1", "1")}},
      {"a value of a card without a card line", {value("c0", "fA", "1"), value("c9", "fA", "1")}},
      {"a list id that begins another", {member("lA.b", "c1"), member("lA-b", "c2")}},
      {"long ids with a byte to escape far in, or none",
       {card("card-long-id\\x-0001"), value("card-long-id\\x-0001", "fA", "1"),
        card(std::string("card-long-id") + '\x1f' + "-0002"),
        value(std::string("card-long-id") + '\x1f' + "-0002", "field-long-id-\"q\"", "2"),
        card("card-long-id-\xC3\xA9-plain-0003"), value("card-long-id-\xC3\xA9-plain-0003", "fB", "3")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a file of its own, since lines left by one case would change the order tested
    // in the next.
    auto opened = CollectionStore::open((dir_ / (c.name + ".quillex")).string(), false);
    ASSERT_TRUE(opened);
    CollectionStore& s = *opened;
    auto filled = s.in_one_transaction([&](CollectionStore& w) -> sqlite::Result<void> {
      for (const auto& puts : {common, c.puts}) {
        for (const Put& put : puts) {
          if (auto r = w.put_line(put.table, put.id, js(put.line)); !r) return r;
        }
      }
      // Table a-b sorts after a, yet the key `a-b/x` sorts before `a/y`, because the hyphen comes
      // before the slash. The pairs a with b/x and a/b with x join to the same key, `a/b/x`, one
      // final and one not, so both ways of reading must settle on the same tombstone.
      for (auto [table, id, final] : {std::tuple{"values", "c9.t", 0},
                                      {"lists", "gone", 1},
                                      {"a-b", "x", 0},
                                      {"a", "y", 1},
                                      {"a", "b/x", 0},
                                      {"a/b", "x", 1}}) {
        if (auto r = w.put_tombstone(table, id, model::lines::Tombstone{"2024", "mac-2", final == 1}); !r)
          return r;
      }
      // A line kept whole under the key of a column row gives way to the row.
      return w.db().run(
          "INSERT INTO line (tbl, id, body, at, by) VALUES ('values', 'c1.fA', '{\"x\":1}', 'a', 'b')");
    });
    ASSERT_TRUE(filled) << filled.error().message;
    // The bracket shows that the text is added after what is already there and does not replace
    // it.
    std::string all = "[";
    ASSERT_TRUE(s.write_all_lines(all));
    EXPECT_EQ(all, "[" + s.all_lines()->canonical());
  }
}

// Hundreds of cards are written in id order, whether their numbers follow the ids in long runs or in none:
// blocks of twenty in order, numbered backwards, every seventh card alone; or numbers at random, with values
// of a card that has no card line.
TEST_F(Lines, WriteAllLinesReadsManyCardsInOrder) {
  const std::string mark = R"("updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"mac-1")";
  for (const bool scattered : {false, true}) {
    SCOPED_TRACE(scattered ? "scattered" : "in runs");
    ASSERT_TRUE(write([&](CollectionStore& s) -> sqlite::Result<void> {
      for (int k = 0; k < 600; ++k) {
        // 7919 shares no factor with 600, so the scattered numbers visit each of the 600 cards
        // once: 0, 119, 238 and so on. In runs, k = 1 gives 581, the next block of twenty starts
        // at 560, and every seventh k jumps elsewhere. Such a jump can meet an id again: k = 7 and
        // k = 359 both give 259, and the later line replaces the earlier.
        const int i = scattered    ? (k * 7919) % 600
                      : k % 7 == 0 ? (k * 37) % 600
                                   : (29 - k / 20) * 20 + k % 20;
        // Adding 1000 gives each number four digits, so the ids sort as texts the way the numbers
        // do. The second round has its own prefix because the cards of the first are still in the
        // base.
        const std::string c = (scattered ? "other-" : "card-") + std::to_string(1000 + i);
        std::vector<std::tuple<std::string, std::string, std::string>> lines{
            {"values", c + ".f",
             R"({"cardId":")" + c + R"(","fieldId":"f","value":)" + std::to_string(i) + "," + mark + "}"},
            {"values", c + ".e", R"({"cardId":")" + c + R"(","fieldId":"e","value":"v",)" + mark + "}"}};
        // In the scattered round k = 300 leaves out the card line, so `other-1300` has values but
        // no card to be found through.
        if (!scattered || k != 300) lines.emplace_back("cards", c, R"({"familyId":"fam",)" + mark + "}");
        for (const auto& [table, id, line] : lines) {
          if (auto r = s.put_line(table, id, js(line)); !r) return r;
        }
      }
      return {};
    }));
    std::string all;
    ASSERT_TRUE(store().write_all_lines(all));
    EXPECT_EQ(all, store().all_lines()->canonical());
    // Read on several connections at once, the values in runs of card numbers, the state is the same, its
    // lines in the same order.
    const auto keys_of = [](const model::lines::LineState& state) {
      std::vector<std::string> keys;
      for (auto [table, lines] : state.tables) {
        for (auto [id, line] : lines) keys.push_back(model::lines::LineState::key(table, id));
      }
      return keys;
    };
    const auto alone = store().all_lines();
    // With a threshold of 0 even this small base is read on several connections.
    store().set_shared_reads_from(0);
    const auto shared = store().all_lines();
    // Sets the threshold out of reach again, so that the next round's first read is once more the
    // one on a single connection.
    store().set_shared_reads_from(std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(alone && shared);
    EXPECT_EQ(all, shared->canonical());
    EXPECT_EQ(keys_of(*shared), keys_of(*alone));
  }
}

// Cards and lists numbered at random are read whole and held until their turn: every kind of cell comes back
// as it was read, on cards, values, elements and list members alike, and a card whose rows outgrow the block
// they began in.
TEST_F(Lines, WriteAllLinesHoldsEveryKindOfCellOfScatteredRows) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    for (auto id : {"f1", "f2", "fam"}) {
      if (auto n = s.number(id); !n) return std::unexpected(n.error());
    }
    if (auto n = s.device_number("mac-1"); !n) return std::unexpected(n.error());
    const auto n = [&](std::string_view id) { return *s.known_number(id); };
    // Card and list numbers taken in an order unrelated to their ids'.
    std::vector<std::pair<std::int64_t, std::int64_t>> cards;  // card, list
    // As 7919 shares no factor with 300, each id comes up once, in scattered order. Cards and
    // lists take their numbers in turn, so neither kind has a run of numbers of its own.
    for (int k = 0; k < 300; ++k) {
      const std::string i = std::to_string(1000 + (k * 7919) % 300);
      auto card = s.number("card-" + i);
      auto list = s.number("list-" + i);
      if (!card || !list) return std::unexpected(card ? list.error() : card.error());
      cards.emplace_back(*card, *list);
    }
    // Thirteen kinds of cell, among them both ends of the 64-bit range, an infinity, bytes, NULL,
    // text that is not UTF-8 and a text of 300 characters. Each must be the same after being held
    // as it was when read.
    const std::vector<sqlite::Value> values = {std::string("Caf\u00e9 \"\\\x01"),
                                               std::int64_t{12},
                                               1.5e-7,
                                               std::string("{\"b\":1,\"a\":[true]}"),
                                               std::string("{not json"),
                                               sqlite::Null{},
                                               sqlite::UnreadableText{"a\xff"},
                                               sqlite::Bytes{0, 0xff},
                                               std::numeric_limits<double>::infinity(),
                                               std::int64_t{-5},
                                               std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max(),
                                               std::string(300, 'x')};
    for (std::size_t k = 0; k < cards.size(); ++k) {
      const auto [card, list] = cards[k];
      const sqlite::Value v = values[k % values.size()];
      // Only the fourth and fifth values, the JSON object and the broken one, are flagged as JSON.
      const std::int64_t j = k % values.size() == 3 || k % values.size() == 4 ? 1 : 0;
      // The conditions repeat every 13, 5, 3, 4 and 7 rows. These share no factor, so over the 300
      // cards each kind of value meets rows with and without `extra`, trash time, rank and known
      // device.
      const sqlite::Value extra =
          k % 5 == 0 ? sqlite::Value(std::string("{\"note\":\"n\"}")) : sqlite::Null{};
      const sqlite::Value trashed =
          k % 3 == 0 ? sqlite::Value(std::string("2024-02-01T00:00:00.000Z")) : sqlite::Null{};
      const sqlite::Value rank =
          k % 4 == 0 ? sqlite::Value(sqlite::Null{}) : sqlite::Value(0.5 * static_cast<double>(k));
      const sqlite::Value by = k % 7 == 0 ? sqlite::Value(std::int64_t{99}) : sqlite::Value(std::int64_t{1});
      // Card 150 gets a text of 5 MiB, far larger than the other rows. NULL becomes an empty text
      // for the item p0, which is inserted after p1 so that the fingerprints are out of order.
      // Each list holds its own card and the next one, and the last list wraps round to the first
      // card.
      for (const auto& [sql, params] : std::vector<std::pair<std::string, std::vector<sqlite::Value>>>{
               {"INSERT INTO card VALUES (?, ?, '2024-01-01T00:00:00.000Z', ?, ?, ?, ?)",
                {card, n("fam"), trashed, extra,
                 std::int64_t{1714557600000 + static_cast<std::int64_t>(k % 3)}, by}},
               {"INSERT INTO val VALUES (?, ?, ?, ?, ?, 7, ?)", {card, n("f1"), v, j, extra, by}},
               {"INSERT INTO val VALUES (?, ?, ?, 0, NULL, 7, 1)",
                {card, n("f2"), std::string(k == 150 ? std::string(5 << 20, 'y') : "second")}},
               {"INSERT INTO item VALUES (?, ?, 'p1', 'genre', ?, ?, 7, ?)",
                {card, n("f2"), rank, extra, by}},
               {"INSERT INTO item VALUES (?, ?, 'p0', COALESCE(?, ''), NULL, NULL, 7, 1)",
                {card, n("f2"), v}},
               {"INSERT INTO member VALUES (?, ?, ?, ?, 7, ?)", {list, card, rank, extra, by}},
               {"INSERT INTO member VALUES (?, ?, 1, NULL, 7, 1)",
                {list, cards[(k + 1) % cards.size()].first}},
           }) {
        if (auto r = s.db().run(sql, params); !r) return r;
      }
    }
    return {};
  }));
  std::string all;
  ASSERT_TRUE(store().write_all_lines(all));
  EXPECT_EQ(all, store().all_lines()->canonical());
  // Makes sure that the optional trash time really reached the text, since the comparison above
  // would also pass if both ways had dropped it.
  EXPECT_NE(all.find("\"trashedAt\""), std::string::npos);
  // The state gathered over several connections must give the same text as well.
  store().set_shared_reads_from(0);
  EXPECT_EQ(all, store().all_lines()->canonical());
}

// A row that cannot be read fails the walk with the store's error; nothing is gathered in its place.
TEST_F(Lines, WriteAllLinesFailsOnARowItCannotRead) {
  ASSERT_TRUE(
      put_line("cards", "c", R"({"familyId":"f","updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"d"})"));
  ASSERT_TRUE(put_line(
      "values", "c.f",
      R"({"cardId":"c","fieldId":"f","value":1,"updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"d"})"));
  // From here on reading `v` fails in this table. It has to come after the writes, which need the
  // table intact.
  spoil_reads("val", {"card", "field", "v", "j", "extra", "at", "by"}, "v", "1");
  // Text the caller already holds, to see whether a failed write touches it.
  std::string all = "kept";
  auto written = store().write_all_lines(all);
  ASSERT_FALSE(written);
  // The message of the database itself must come through, which shows that the walk failed on the
  // spoiled cell and not for some other reason.
  EXPECT_NE(written.error().message.find("overflow"), std::string::npos) << written.error().message;
  // The card before the spoiled value could be read, yet no part of it is left in the text: on
  // failure the caller's text is as it was.
  EXPECT_EQ(all, "kept");
}

}  // namespace
}  // namespace quillex::store
