/*
 * Tests the import of a Delicious Library 3 store from its smallest steps up to the whole source.
 * Cell values are turned into plain text, days, prices and lists. A JSON mapping says which column
 * feeds which field; the reader gathers media and shelves from SQLite under that mapping, and the
 * lines turn them into a model and cards. The source joins these steps: contents must run before
 * covers or parts can be asked for, since both depend on the copy it reads. Stores are written
 * with SQL in a fresh temporary folder for each test, while the tests of the lines mostly build
 * their media by hand.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>
#include <thread>
#include <unordered_set>
#include <vector>

#include "import/image_naming.hpp"
#include "import_support.hpp"
#include "library3/lines.hpp"
#include "library3/mapping.hpp"
#include "library3/read.hpp"
#include "library3/source.hpp"
#include "library3/values.hpp"
#include "library3_support.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::delicious {
namespace {

using quillex::testing::library3_sql;
using quillex::testing::library3_store;
using quillex::testing::merge_tables;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// Line breaks in the source text count as plain spaces, and breaks in the result come from tags: a
// closing block or a br, with three br in a row giving just one blank line. An opening div alone
// breaks nothing, so "x<div >y" becomes "xy". Entities are decoded once, so "&amp;lt;" ends as
// "&lt;" and not as "<". References that name no character stay as written: a surrogate, a number
// above 0x10FFFF, 4294967296, which would wrap to 0 in 32 bits, and a decimal reference holding a
// hex digit.
TEST(Library3Values, PlainTextOfHtml) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>One</p><p>Two &amp; three</p>", "One\nTwo & three"},
      {"Line\r\nnext", "Line next"},
      {"a<br>b<BR/>c<br />d<br/ >e", "a\nb\nc\nde"},
      {"<ul><li>x</li><li class='y'>z</li></ul>", "\u2022 x\n\u2022 z"},
      {"a < b", "a < b"},
      {"x &foo; y", "x &foo; y"},
      {"&#x41;&#66;&#x1F600;", "AB\U0001F600"},
      {"&#xD800; &#x110000; &#4294967296; &#1A;", "&#xD800; &#x110000; &#4294967296; &#1A;"},
      {"&amp;lt; &nbsp;&rsquo;&eacute;", "&lt; \u2019\u00E9"},
      {"A<br><br><br>B", "A\n\nB"},
      {"<br><br>  lead\t\t and  <b>bold</b>  ", "lead and bold"},
      {"<H1>T</H1>x<div >y", "T\nxy"},
      {"", ""},
  };
  for (const auto& [html, plain] : cases) EXPECT_EQ(values::plain_text(html), plain) << html;
}

// The second argument counts seconds from 2001-01-01, and the first is an offset in seconds added
// to it, so -3600 already falls on the day before. The year 2000 had 366 days, which is why going
// back 365 days lands on 2000-01-02 and not on the first.
TEST(Library3Values, DaysOfCoreDataDates) {
  EXPECT_EQ(values::day(0, 0), "2001-01-01");
  EXPECT_EQ(values::day(-3600, 0), "2000-12-31");
  EXPECT_EQ(values::day(0, 86399.9), "2001-01-01");
  EXPECT_EQ(values::day(0, -86400.0 * 365), "2000-01-02");
  // 1582-10-15 is the first Gregorian day; the day before it is the Julian 1582-10-04.
  const double gregorian_start = -152'750.0 * 86'400.0;
  EXPECT_EQ(values::day(0, gregorian_start), "1582-10-15");
  EXPECT_EQ(values::day(0, gregorian_start - 86'400), "1582-10-04");
  // Dates out of range are clamped, not refused: far below gives the first day of the Julian day
  // count, far above gives the same day as 15,927,175,497,600 seconds. NaN has no order to clamp
  // by and is taken as zero.
  EXPECT_EQ(values::day(0, -1e300), "-4712-01-01");
  EXPECT_EQ(values::day(0, 1e300), values::day(0, 15'927'175'497'600.0));
  EXPECT_EQ(values::day(0, std::nan("")), "2001-01-01");
}

// Comma and point can each be the decimal mark or group thousands. When both occur, the last one
// is the decimal mark. A single one followed by three digits groups thousands, so "1,234" is 1234,
// but "0,750" is 0.75 because no group of thousands starts with a lone zero. Repeated marks must
// part groups of three: "1.234.567" passes, "12.5.3" and "1,2,3" give nothing. Digits of other
// scripts are not read.
TEST(Library3Values, Prices) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"12,50 €", 12.5}, {"1,234", 1234},        {"0,750", 0.75},       {"1.234.567", 1234567},
      {"1.234", 1234},   {"1.234,56", 1234.56},  {"1,234.56", 1234.56}, {"12.5.3", std::nullopt},
      {"-5", -5},        {"free", std::nullopt}, {"$ 19.99", 19.99},    {"-0,5", -0.5},
      {",5", 0.5},       {"", std::nullopt},     {"١٢", std::nullopt},  {"1,2,3", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(values::price(text), number) << text;
}

TEST(Library3Values, ElementsAndNumbers) {
  // Elements are trimmed before they are compared, so " a " repeats "a" and is dropped, as are
  // blank lines. The first occurrence keeps its place.
  EXPECT_EQ(values::elements("a\nb\r\n\n a \nc"), (std::vector<std::string>{"a", "b", "c"}));
  // An e with a combining accent and the single accented letter are the same element, although
  // their bytes differ, and the spelling met first is kept. The line and paragraph separators,
  // U+0085 and the vertical tab part elements just as a newline does.
  EXPECT_EQ(values::elements("e\u0301\u2028\u00E9\u2029f\u0085g\vh"),
            (std::vector<std::string>{"e\u0301", "f", "g", "h"}));
  EXPECT_TRUE(values::elements(" \n ").empty());
  // This conversion takes numeric cells alone: the text "3" gives nothing here, while a field of
  // type number does parse text, as the tests of the lines show. Infinity is turned away too,
  // since JSON has no way to write it.
  EXPECT_EQ(read::number(std::int64_t{3}), 3.0);
  EXPECT_EQ(read::number(2.5), 2.5);
  EXPECT_EQ(read::number(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(read::number(std::string("3")), std::nullopt);
  EXPECT_EQ(read::number(std::monostate{}), std::nullopt);
}

// A valid table with the slack the parser must bear: an unknown key in the kind, nulls for
// optional keys, and a byKind label in a single language. Several later tests build on it through
// test_mapping, so a change here moves their expected fields and names.
constexpr const char* small_mapping = R"({
  "kinds": [{"type": "Book", "id": "books", "name": {"fr": "Livres", "en": "Books"}, "icon": "book", "extra": 1}],
  "other": {"icon": "box"},
  "fields": [
    {"code": "title", "from": "ZTITLE", "type": "text", "label": {"en": "Title"}, "role": null},
    {"code": "n", "from": "ZPAGES", "type": "number", "label": {"en": "N"}, "empty": [0, -1], "always": null,
     "byKind": {"Book": {"de": "Seiten"}}}
  ]})";

TEST(Library3Mapping, ReadsTheTableAndRefusesOtherShapes) {
  auto mapping = mapping::Mapping::parse(small_mapping);
  ASSERT_TRUE(mapping);
  EXPECT_EQ(mapping->kinds.at(0).icon, "book");
  EXPECT_EQ(mapping::text_in(mapping->kinds[0].name, "en"), "Books");
  // A language the name lacks falls back to another one instead of failing: "de" gets the French
  // name, which also stands first, and below "fr" gets the German label, the only one there.
  EXPECT_EQ(mapping::text_in(mapping->kinds[0].name, "de"), "Livres");
  EXPECT_EQ(mapping->fields.at(0).role, std::nullopt);
  EXPECT_EQ(mapping->fields[1].empty, (std::vector<double>{0, -1}));
  EXPECT_EQ(mapping::text_in(*mapping->fields[1].by_kind->get("Book"), "fr"), "Seiten");
  // The table may also hold its fields inside "other".
  EXPECT_TRUE(mapping::Mapping::parse(R"({"kinds": [], "other": {"icon": "x", "fields": []}})"));

  // The entries are refused for different faults: a kind without an icon, no fields anywhere, an
  // icon that is a number, a label that is no text, empty values given as text, an always that is
  // no boolean, a root that is an array, and JSON cut short. The first entry is used again below
  // as the content of a file, so it has to stay a refused one.
  const char* refused[] = {
      R"({"kinds": [{"type": "Book", "id": "books", "name": {}}], "other": {"icon": "x"}, "fields": []})",
      R"({"kinds": [], "other": {"icon": "x"}})",
      R"({"kinds": [], "other": {"icon": 3}, "fields": []})",
      R"({"kinds": [], "other": {"icon": "x"}, "fields": [{"code": "a", "from": "b", "type": "text",
          "label": {"en": 1}}]})",
      R"({"kinds": [], "other": {"icon": "x"}, "fields": [{"code": "a", "from": "b", "type": "text",
          "label": {}, "empty": ["0"]}]})",
      R"({"kinds": [], "other": {"icon": "x"}, "fields": [{"code": "a", "from": "b", "type": "text",
          "label": {}, "always": "yes"}]})",
      "[]",
      "{",
  };
  for (const char* text : refused) EXPECT_FALSE(mapping::Mapping::parse(text)) << text;

  TempDir dir;
  put_bytes(dir / "bad.json", refused[0]);
  // A file that can be read but has the wrong shape is reported as an Io problem carrying its
  // path, so the message tells which file is at fault. A missing file has the same kind.
  EXPECT_EQ(mapping::Mapping::read(dir / "bad.json").error(),
            ImportProblem::io((dir / "bad.json").string() + ": not the table of Delicious Library 3"));
  EXPECT_EQ(mapping::Mapping::read(dir / "missing.json").error().kind, ImportProblem::Kind::Io);
}

TEST(Library3Source, RecognisesStoresAndNamesTheirCollections) {
  TempDir dir;
  library3_store(dir / "store.sqlite", "");
  // The entity name holds a zero character after "Physical", so it must not pass for
  // PhysicalMedium. With AbstractMedium alone, the file is no store.
  library3_sql(dir / "abstract.sqlite",
               "CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME); INSERT INTO Z_PRIMARYKEY "
               "VALUES (1, 'AbstractMedium'), (2, 'Physical' || char(0) || 'Medium');");
  library3_sql(dir / "other.sqlite", "CREATE TABLE T (a);");
  put_bytes(dir / "short.sqlite", "SQLite format");
  std::filesystem::create_directories(dir / "folder.deliciouslibrary3");
  std::filesystem::create_symlink(dir / "store.sqlite", dir / "link.sqlite");
  EXPECT_TRUE(DeliciousLibrary3Source::recognizes(dir / "store.sqlite"));
  EXPECT_TRUE(DeliciousLibrary3Source::recognizes(dir / "link.sqlite"));
  for (const char* name :
       {"abstract.sqlite", "other.sqlite", "short.sqlite", "folder.deliciouslibrary3", "none"}) {
    EXPECT_FALSE(DeliciousLibrary3Source::recognizes(dir / name)) << name;
  }
  // The " Items" ending goes only together with the extension, whose case does not matter, and
  // only if something is left: " Items.deliciouslibrary3" keeps " Items" instead of becoming
  // empty. Other extensions stay part of the name, and a path ending in a slash has no file name
  // to use.
  const std::pair<const char*, const char*> names[] = {
      {"/a/Books Items.deliciouslibrary3", "Books"},
      {"/a/ Items.deliciouslibrary3", " Items"},
      {"/a/Books Items.DELICIOUSLIBRARY3", "Books"},
      {"/a/Library.sqlite", "Library.sqlite"},
      {"/a/b/", ""},
  };
  for (const auto& [path, name] : names)
    EXPECT_EQ(DeliciousLibrary3Source::collection_name(path), name) << path;

  // The kind of file is judged before the resources are: the wrong database is NotAnArchive even
  // with a useless resource folder. A real store with a folder that lacks the mapping fails as Io
  // instead.
  auto refused = DeliciousLibrary3Source::open(dir / "other.sqlite", "/nowhere", "fr");
  EXPECT_EQ(refused.error(), ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  EXPECT_EQ(DeliciousLibrary3Source::open(dir / "store.sqlite", dir.path(), "fr").error().kind,
            ImportProblem::Kind::Io);
}

// While its program holds the store locked, it is in use, not some other kind of file.
TEST(Library3Source, AStoreItsProgramKeepsLockedIsInUse) {
  TempDir dir;
  library3_store(dir / "store.sqlite", "");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "store.sqlite").c_str(), &holder), SQLITE_OK);
  // The exclusive transaction keeps other connections from reading the store, and the DELETE
  // matches no row, so its content stays as it was. Recognition then cannot look at the entities
  // and has to tell "locked" apart from "not a store".
  ASSERT_EQ(
      sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM Z_PRIMARYKEY WHERE 0", nullptr, nullptr, nullptr),
      SQLITE_OK);
  EXPECT_EQ(DeliciousLibrary3Source::recognition(dir / "store.sqlite"),
            DeliciousLibrary3Source::Recognition::InUse);
  EXPECT_EQ(DeliciousLibrary3Source::open(dir / "store.sqlite", dir.path(), "fr").error(),
            ImportProblem::of(ImportProblem::Kind::InUse));
  // Once the lock is gone the same path is recognised again, so the earlier answer was not
  // remembered.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_TRUE(DeliciousLibrary3Source::recognizes(dir / "store.sqlite"));
}

// Each call parses afresh, so a test may append fields to its own copy. The result is dereferenced
// unchecked, which relies on small_mapping being valid, as the mapping test asserts.
mapping::Mapping test_mapping() { return *mapping::Mapping::parse(small_mapping); }

// An odd cell costs its own value and not the whole item. The type 7 and the date 'soon' become
// absent while their medium stays. A key that is no integer is different: without it the item
// cannot be named, so the row is left out and reported. The wishlist entity is numbered by the
// text '3', which does not count, so the row of entity 3 is passed over without a report.
TEST(Library3Read, ReadsWhatThereIsAndPassesOverCellsOfOtherTypes) {
  TempDir dir;
  // No wishlist entity, no synopses, loans or shelves, no cover column; keys and kinds of odd types.
  library3_sql(dir / "s.sqlite", R"(
    CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME);
    INSERT INTO Z_PRIMARYKEY VALUES (1, 'AbstractMedium'), (2, 'PhysicalMedium'), ('3', 'WishlistMedium');
    CREATE TABLE ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCREATIONDATE, ZTITLE, ZPAGES, ZOTHER);
    INSERT INTO ZABSTRACTMEDIUM VALUES (2, 2, 'Book', 1.5, x'0102', 'ab' || char(0) || 'cd', 1),
      (1, 2, 7, 'soon', 'T', 3, 1), ('x', 2, 'Book', NULL, NULL, NULL, NULL), (3, 3, 'Book', NULL, 'W', NULL, NULL);
  )");
  auto mapping = test_mapping();
  // Neither of these two fields names a column of the table. They must not break the query, and
  // the media then hold values for the two existing columns alone, ZTITLE and ZPAGES.
  mapping.fields.push_back({"o", "other", "text", {}, {}, {}, {}, {}});
  mapping.fields.push_back({"m", "ZMISSING", "text", {}, {}, {}, {}, {}});
  auto library = read::Read::of(dir / "s.sqlite", mapping);
  ASSERT_TRUE(library) << library.error().text();
  ASSERT_EQ(library->media.size(), 2u);
  const read::Medium& first = library->media[0];
  EXPECT_EQ(first.pk, 1);
  EXPECT_EQ(first.type, std::nullopt);
  EXPECT_EQ(first.created, std::nullopt);
  EXPECT_EQ(first.cover, std::nullopt);
  EXPECT_EQ(first.values.size(), 2u);
  const read::Medium& second = library->media[1];
  EXPECT_EQ(second.created, 1.5);
  // The blob in the title reads as an empty cell, yet its column still has an entry. Text ends at
  // its first zero character, so 'ab', zero, 'cd' reads as "ab".
  EXPECT_EQ(*second.values.get("ZTITLE"), read::SqlValue());
  EXPECT_EQ(*second.values.get("ZPAGES"), read::SqlValue(std::string("ab")));
  EXPECT_EQ(library->refusals, (std::vector<std::string>{"ZABSTRACTMEDIUM: an item without a key"}));
  EXPECT_TRUE(library->shelves.empty());
}

// A store of many keys is read in halves of its keys side by side: the media still come in the order of
// their keys, and a row whose key is none or no whole number is still refused once.
TEST(Library3Read, ReadsAStoreOfManyKeysInTheOrderOfItsKeys) {
  TempDir dir;
  // The rows are inserted out of order, and 4500 and 4501 lie on either side of 4500.5, the middle
  // between the keys 1 and 9000, where a split could lose or repeat a row. Z_PK is declared
  // without a type or primary key so that NULL and 2.5 can be stored; these two make the two
  // refusals. Key 7 belongs to entity 9, neither physical nor wishlist, and is passed over
  // silently.
  library3_sql(dir / "s.sqlite", R"(
    CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME);
    INSERT INTO Z_PRIMARYKEY VALUES (2, 'PhysicalMedium'), (3, 'WishlistMedium');
    CREATE TABLE ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZTITLE);
    INSERT INTO ZABSTRACTMEDIUM VALUES (9000, 2, 'Book', 'i'), (2, 3, 'Book', 'b'), (NULL, 2, 'Book', 'n'),
      (4500, 2, 'Book', 'h'), (1, 2, 'Book', 'a'), (2.5, 2, 'Book', 'r'), (4501, 3, 'Book', 'j'), (7, 9, 'Book', 'o');
  )");
  auto library = read::Read::of(dir / "s.sqlite", test_mapping());
  ASSERT_TRUE(library) << library.error().text();
  std::vector<std::tuple<std::int64_t, bool, read::SqlValue>> media;
  for (const read::Medium& medium : library->media)
    media.emplace_back(medium.pk, medium.wishlist, *medium.values.get("ZTITLE"));
  using M = std::tuple<std::int64_t, bool, read::SqlValue>;
  EXPECT_EQ(media, (std::vector<M>{M{1, false, std::string("a")}, M{2, true, std::string("b")},
                                   M{4500, false, std::string("h")}, M{4501, true, std::string("j")},
                                   M{9000, false, std::string("i")}}));
  EXPECT_EQ(library->refusals, (std::vector<std::string>(2, "ZABSTRACTMEDIUM: an item without a key")));
}

// The first three stores each lack one thing the reader cannot do without: the PhysicalMedium
// entity, the ZTYPE column or the media table. A text file and a missing path get the same
// DamagedStructure, so a caller cannot tell these cases apart by the problem.
TEST(Library3Read, RefusesWhatIsNoStore) {
  TempDir dir;
  library3_sql(
      dir / "no-physical.sqlite",
      "CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME); INSERT INTO Z_PRIMARYKEY VALUES (1, 'AbstractMedium');"
      "CREATE TABLE ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE);");
  library3_sql(
      dir / "no-type.sqlite",
      "CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME); INSERT INTO Z_PRIMARYKEY VALUES (2, 'PhysicalMedium');"
      "CREATE TABLE ZABSTRACTMEDIUM (Z_PK, Z_ENT);");
  library3_sql(
      dir / "no-media.sqlite",
      "CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME); INSERT INTO Z_PRIMARYKEY VALUES (2, 'PhysicalMedium');");
  put_bytes(dir / "text.sqlite", "not a base at all, only some text that is long enough");
  for (const char* name :
       {"no-physical.sqlite", "no-type.sqlite", "no-media.sqlite", "text.sqlite", "none"}) {
    EXPECT_EQ(read::Read::of(dir / name, test_mapping()).error(),
              ImportProblem::of(ImportProblem::Kind::DamagedStructure))
        << name;
  }
}

// A medium of the given kind and values, as the lines see it.
read::Medium medium(std::int64_t pk, std::optional<std::string> type,
                    std::initializer_list<std::pair<const char*, read::SqlValue>> values = {}) {
  // Whatever is not set here keeps its default. No store checks the keys, so tests can give two
  // media the same one on purpose.
  read::Medium out;
  out.pk = pk;
  out.type = std::move(type);
  for (const auto& [column, value] : values) out.values.insert(column, value);
  return out;
}

TEST(Library3Lines, ConvertsColumnsByTheFieldsType) {
  // Passes one cell through value_of under a field of the given type. Leaving out the list of
  // empty values differs from giving an empty list: without a list a stored 0 counts as no value,
  // while with an empty list nothing counts as empty and 0 is kept.
  const auto value = [](const char* type, read::SqlValue cell,
                        std::optional<std::vector<double>> empty = {}) {
    mapping::Field field{"f", "ZCELL", type, {}, {}, {}, std::move(empty), {}};
    return lines::value_of(medium(1, "Book", {{"ZCELL", std::move(cell)}}), field, {}, 0);
  };
  using V = read::SqlValue;
  EXPECT_EQ(value("text", V(std::string("  a  "))), json::Value("a"));
  EXPECT_EQ(value("text", V(std::string(" "))), std::nullopt);
  EXPECT_EQ(value("text", V(std::int64_t{3})), std::nullopt);
  EXPECT_EQ(value("longText", V()), std::nullopt);
  EXPECT_EQ(value("tags", V(std::string("x\ny\nx"))), json::array({"x", "y"}));
  EXPECT_EQ(value("tags", V(std::int64_t{1})), std::nullopt);
  EXPECT_EQ(value("number", V(std::string(" 2.5 "))), json::Value(2.5));
  EXPECT_EQ(value("number", V(std::int64_t{0})), std::nullopt);
  EXPECT_EQ(value("number", V(std::int64_t{0}), std::vector<double>{}), json::Value(0));
  // The text is a well-formed number but too large for a double, so it gives no value, like a
  // stored infinity on the next line.
  EXPECT_EQ(value("number", V(std::string("1e999"))), std::nullopt);
  EXPECT_EQ(value("number", V(std::numeric_limits<double>::infinity())), std::nullopt);
  EXPECT_EQ(value("price", V(std::string("12,50 €"))), json::Value(12.5));
  EXPECT_EQ(value("price", V(std::int64_t{0})), std::nullopt);
  EXPECT_EQ(value("date", V(86400.0)), json::Value("2001-01-02"));
  EXPECT_EQ(value("date", V(std::string("2001-01-02"))), std::nullopt);
  EXPECT_EQ(value("checkbox", V(std::int64_t{2})), json::Value(true));
  EXPECT_EQ(value("checkbox", V(std::int64_t{0})), std::nullopt);
  // Stars are clamped to 0 to 5, so 7 becomes 5 and -1 becomes 0. A stored 0 means unrated and
  // gives no value, so emptiness is judged on the stored number and not on the clamped one: -1
  // still yields 0.
  EXPECT_EQ(value("stars", V(std::int64_t{7})), json::Value(5));
  EXPECT_EQ(value("stars", V(-1.0)), json::Value(0));
  EXPECT_EQ(value("stars", V(std::int64_t{0})), std::nullopt);
  EXPECT_EQ(value("choice", V(std::string("a"))), std::nullopt);
  // The id keeps letters and digits, in lower case, and drops spaces and punctuation. Accented
  // letters count as letters, so they stay.
  EXPECT_EQ(lines::other_family_id("Board Game!"), "type-boardgame");
  EXPECT_EQ(lines::other_family_id("Été 2"), "type-été2");
}

TEST(Library3Lines, SortsUnnamedKindsAndKeepsShelfRanksThroughGaps) {
  read::Read library;
  library.media.push_back(medium(1, "Beta"));
  library.media.push_back(medium(2, "Alpha"));
  library.media.push_back(medium(3, "Book", {{"ZTITLE", std::string("T")}}));
  library.shelves.push_back({5, "", {}});
  // No medium has the key 99, so it makes no member, but its place still counts: medium 3 gets
  // rank 1 and medium 1 gets rank 3. Closing the gap would change ranks that follow the order in
  // the store.
  library.shelves.push_back({6, "S", {3, 99, 1}});
  const auto made = lines::lines(library, test_mapping(), {}, "en", 0, "2026-01-01T00:00:00.000Z", "d");
  const auto& families = *made.model.find("families")->second.as_object();
  // The kind named by the mapping comes first. The others follow sorted by name, so Alpha precedes
  // Beta although Beta was read first, and they take the icon of the mapping's "other" part.
  EXPECT_EQ(families.find("books")->second.find("rank")->as_i64(), 1);
  EXPECT_EQ(families.find("type-alpha")->second.find("rank")->as_i64(), 2);
  EXPECT_EQ(families.find("type-beta")->second.find("rank")->as_i64(), 3);
  EXPECT_EQ(families.find("type-beta")->second.find("icon")->as_string()[0], "box");
  // Only the family whose media fill a field gets it.
  const auto& fields = *made.model.find("fields")->second.as_object();
  EXPECT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields.contains("books.title"));
  EXPECT_EQ(made.model.find("lists")->second.find("list.shelf-5")->find("name")->as_string()[0],
            "Delicious Library");
  const auto& members = *made.cards.find("listMembers")->second.as_object();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members.find("list.shelf-6.sample-books-3")->second.find("rank")->as_i64(), 1);
  EXPECT_EQ(members.find("list.shelf-6.sample-type-beta-1")->second.find("rank")->as_i64(), 3);
  EXPECT_EQ(*members.find("list.shelf-6.sample-type-beta-1")->second.find("updatedBy"), json::Value("d"));
}

// The cards are made in runs of media at once: the lines are those of one run over every medium, a title
// filled only in the last run giving its field, a key met again in a later run its first family and its last
// values.
TEST(Library3Lines, CardsMadeInRunsAreThoseOfOneRun) {
  auto mapping = test_mapping();
  mapping.fields.push_back({"w", "ZCREATORSCOMPOSITESTRING", "tags", {}, {}, {}, {}, {}});
  read::Read library;
  // Keys 7, 14, 21, 28 and 35 are replaced by 3, so that key returns in later runs, sometimes as a
  // Book and sometimes as a Movie. Every fourth key repeats "A0" within its own tags.
  for (std::int64_t pk = 1; pk <= 40; ++pk)
    library.media.push_back(
        medium(pk % 7 == 0 ? 3 : pk, pk % 3 ? "Book" : "Movie",
               {{"ZCREATORSCOMPOSITESTRING", "A" + std::to_string(pk % 4) + "\nB\nA0"}, {"ZPAGES", pk}}));
  // The only title sits in the 41st medium, so with runs of nine it appears in the fifth and last
  // one. The field books.title then exists only if the runs pool what they found before the model
  // is made.
  library.media.push_back(medium(40, "Book", {{"ZTITLE", std::string("Last")}}));
  library.shelves.push_back({6, "S", {3, 40, 1, 7}});
  const auto made = [&](std::size_t run_media) {
    return lines::lines(library, mapping, {}, "en", 0, "2026-01-01T00:00:00.000Z", "d", run_media);
  };
  // A run of 1000 takes all 41 media at once and is the yardstick for the runs of nine. The check
  // on books.title makes sure the comparison covers that field.
  const SourceLines whole = made(1000);
  ASSERT_TRUE(whole.model.find("fields")->second.as_object()->contains("books.title"));
  const SourceLines in_runs = made(9);
  EXPECT_EQ(in_runs.model, whole.model);
  EXPECT_EQ(in_runs.cards, whole.cards);
}

// The lines in parts (the cards of a few hundred media at a time, then the model and the shelves' members)
// are those of the whole lines, line for line, on a store of every kind of cell, covers, synopses, loans,
// shelves and kinds the mapping does not name; a card part holds each card's values and items; a taker's
// refusal ends the parts.
TEST(Library3Source, GivesItsLinesInPartsThatMakeTheWhole) {
  TempDir dir;
  const auto store = dir / "store.deliciouslibrary3";
  // The remainders spread the special cases over 700 rows so that they meet in many combinations:
  // every 17th is a wishlist item, every 10th names a cover, every 13th has no title, every 5th
  // has text in place of a page count. The cover table stays empty, since names alone are needed
  // here and no image is read.
  library3_store(store, R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)
    INSERT INTO ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCREATIONDATE, ZCOVERIMAGEDATAHOLDER, ZUSERSYNOPSIS, ZTITLE,
      ZCREATORSCOMPOSITESTRING, ZGENRESCOMPOSITESTRING, ZPUBLISHDATE, ZPAGES, ZEAN, ZRATING, ZPRICE, ZSIGNED,
      ZNOTES, ZPLATFORMSCOMPOSITESTRING)
    SELECT i, CASE WHEN i % 17 = 0 THEN 3 ELSE 2 END,
      CASE i % 6 WHEN 0 THEN 'Book' WHEN 1 THEN 'Movie' WHEN 2 THEN 'Music' WHEN 3 THEN 'Board Game'
        WHEN 4 THEN NULL ELSE 'VideoGame' END,
      CASE WHEN i % 9 THEN i * 3600.25 END, CASE WHEN i % 10 = 0 THEN i END, CASE WHEN i % 50 = 0 THEN 1 END,
      CASE WHEN i % 13 THEN ' Title ' || i END, 'A' || (i % 7) || char(10) || 'B' || char(10) || 'A' || (i % 7),
      CASE WHEN i % 4 THEN 'G' || (i % 3) END, i * 86400.0 - 6e8, CASE WHEN i % 5 THEN i % 300 ELSE 'many' END,
      printf('978%010d', i), i % 7, printf('%d,%02d €', i % 80, i % 100), i % 2, CASE WHEN i % 8 = 0 THEN '' END,
      CASE WHEN i % 6 = 5 THEN 'PC' || char(10) || 'Mac' END
    FROM n;
    INSERT INTO ZABSTRACTSYNOPSIS VALUES (1, 6, NULL, 1, '<p>Mine &amp; yours</p>');
    WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
    INSERT INTO ZABSTRACTSYNOPSIS SELECT i, 5, i * 2, i % 3, '<p>Story ' || i || '</p><p>Second</p>' FROM n;
    INSERT INTO ZSHELF VALUES (1, 8, 'Shelf one', NULL, NULL, NULL, 2), (2, 8, '', NULL, NULL, NULL, 1),
      (3, 9, 'Smart', NULL, NULL, 'title = 1', 3), (4, 10, NULL, 'Ann', 'Lee', NULL, 0);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
    INSERT INTO ZLOAN SELECT i, 11, i * 11, 4, CASE WHEN i % 2 THEN i * 86400.0 END FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)
    INSERT INTO Z_2INCLUDEDSHELVES SELECT i, 1 + i % 3 FROM n WHERE i % 3 != 2;
  )");
  auto opened = DeliciousLibrary3Source::open(
      store, std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "app", "fr");
  ASSERT_TRUE(opened) << opened.error().text();
  const auto& source = **opened;
  const LinePartTaker takes_nothing = [](SourceLines) { return ImportResult<void>(); };
  // Before contents has read the store there is nothing to part, and the result is empty, which is
  // not the same as a failure.
  EXPECT_FALSE(source.lines_in_parts({}, takes_nothing, Parting::keeping));
  auto contents = source.contents((dir / "scratch").string(), "2026-01-01T00:00:00.000Z", "d");
  ASSERT_TRUE(contents) << contents.error().text();
  ImageNames names;
  for (const SourceImage& image : contents->first.images)
    if (image.entry % 20 == 0) names.emplace(image.entry, "c" + std::to_string(image.entry) + ".jpg");
  const auto whole = contents->second(names);
  ASSERT_TRUE(whole);

  json::Object model, cards;
  std::size_t parts = 0;
  const auto parted = source.lines_in_parts(
      names,
      [&](SourceLines part) {
        json::Object part_cards = part.take_cards();
        // The part with a model is the closing one and holds no cards table. This has to be
        // settled before the model is moved out of the part further down.
        const bool last = !part.model.empty();
        EXPECT_EQ(last, !part_cards.contains("cards"));
        if (!last) {
          const json::Object& made = *part_cards.find("cards")->second.as_object();
          for (const char* table : {"values", "items"})
            for (const auto& [id, line] : *part_cards.find(table)->second.as_object())
              EXPECT_TRUE(made.contains(*line.as_object()->find("cardId")->second.as_string())) << id;
        }
        merge_tables(model, std::move(part.model));
        merge_tables(cards, std::move(part_cards));
        ++parts;
        return ImportResult<void>();
      },
      Parting::keeping);
  ASSERT_TRUE(parted && *parted);
  EXPECT_EQ(parts, 4u);  // 700 media by 256, then the model
  ASSERT_TRUE(model.contains("fields"));
  ASSERT_TRUE(cards.contains("listMembers"));
  EXPECT_EQ(model, whole->model);
  EXPECT_EQ(cards, whole->cards);

  parts = 0;
  const auto stopped = source.lines_in_parts(
      names,
      [&](SourceLines) {
        ++parts;
        return ImportResult<void>(std::unexpected(ImportProblem::of(ImportProblem::Kind::Io)));
      },
      Parting::keeping);
  // The outer result is filled because parting did begin; the inner one carries the taker's own
  // problem. One part was handed over and no second followed.
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->error().kind, ImportProblem::Kind::Io);
  EXPECT_EQ(parts, 1u);

  // The names given from another thread after the parts began, as an import's covers are written: each part
  // waits for its own covers, and the parts still make the whole.
  std::unordered_set<std::uint64_t> expected;
  for (const SourceImage& image : contents->first.images) expected.insert(image.entry);
  ASSERT_GT(expected.size(), names.size());
  {
    // Must be declared before the writer thread: locals are destroyed in reverse order, so the
    // thread is joined while the naming it uses still exists.
    ImageNaming naming(expected);
    json::Object named_model, named_cards;
    std::jthread writer([&] {
      // The delay lets the parts begin first, so that they really have to wait for names.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const SourceImage& image : contents->first.images) {
        const auto name = names.find(image.entry);
        if (name != names.end())
          naming.give({*name}, {});
        else
          naming.give({}, std::vector{image.entry});
      }
    });
    const auto as_named = source.lines_in_parts_as_named(
        [&](std::span<const std::uint64_t> entries) { return naming.of(entries, {}); },
        [&](SourceLines part) {
          merge_tables(named_model, std::move(part.model));
          merge_tables(named_cards, part.take_cards());
          return ImportResult<void>();
        });
    ASSERT_TRUE(as_named && *as_named);
    EXPECT_EQ(named_model, whole->model);
    EXPECT_EQ(named_cards, whole->cards);
  }
  // A cover never named: the stop ends the wait, the parts end unfinished, never as a success.
  ImageNaming never(expected);
  std::atomic<bool> stop = false;
  // Declared after the flag it sets, so it is joined before the flag goes away. The short sleep
  // lets the wait begin before it is stopped.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
  });
  parts = 0;
  const auto unnamed = source.lines_in_parts_as_named(
      [&](std::span<const std::uint64_t> entries) { return never.of(entries, [&] { return stop.load(); }); },
      [&](SourceLines) { return ++parts, ImportResult<void>(); });
  // The result is filled but holds a failure, so a stopped import cannot be taken for one that was
  // not parted. No part came out, because the first 256 media already include covers to wait for.
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(*unnamed);
  EXPECT_EQ(parts, 0u);
}

// Two media of one key and kind make one card in the whole lines, the later one's; the parts, which would
// write it twice, are not made, and the whole lines serve.
TEST(Library3Lines, MediaOfOneCardAreLeftToTheWholeLines) {
  read::Read library;
  library.media.push_back(medium(1, "Book", {{"ZTITLE", std::string("One")}}));
  library.media.push_back(medium(2, "Movie"));
  library.media.push_back(medium(1, "Book", {{"ZTITLE", std::string("Again")}}));
  std::size_t parts = 0;
  const auto parted = lines::lines_in_parts(library, test_mapping(), {}, "en", 0, "2026-01-01T00:00:00.000Z",
                                            "d", [&](SourceLines&&) { return ++parts, true; });
  // An empty result means "not parted, use the whole lines". No part had been handed over by then,
  // so the caller has nothing to undo.
  EXPECT_FALSE(parted);
  EXPECT_EQ(parts, 0u);
  // Without the repeated key the same library is parted: one part with the cards of both media,
  // then one with the model.
  library.media.pop_back();
  EXPECT_EQ(lines::lines_in_parts(library, test_mapping(), {}, "en", 0, "2026-01-01T00:00:00.000Z", "d",
                                  [&](SourceLines&&) { return ++parts, true; }),
            std::optional<bool>(true));
  EXPECT_EQ(parts, 2u);
}

// Gives each test an open source on a store of five books. One cover has bytes; the others are
// NULL, an empty blob and text, and the fourth book names no cover at all. The order of the fields
// matters: store is built from dir, and source, declared last, is destroyed before the folder. If
// SetUp fails an assertion, the test body does not run, so source is never used while null.
class Library3Covers : public ::testing::Test {
 protected:
  void SetUp() override {
    library3_store(store, R"(
      INSERT INTO ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCOVERIMAGEDATAHOLDER) VALUES (1, 2, 'Book', 12),
        (2, 2, 'Book', 13), (3, 2, 'Book', 14), (4, 2, 'Book', NULL), (5, 2, 'Book', 15);
      INSERT INTO ZCOVERIMAGEDATAHOLDER VALUES (12, 1, x'0A0B'), (13, 1, NULL), (14, 1, x''), (15, 1, 'text');
    )");
    auto opened = DeliciousLibrary3Source::open(store, resources, "fr");
    ASSERT_TRUE(opened) << opened.error().text();
    source = std::move(*opened);
  }

  TempDir dir;
  std::filesystem::path store = dir / "store.deliciouslibrary3";
  std::filesystem::path resources = std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "app";
  std::unique_ptr<DeliciousLibrary3Source> source;
};

TEST_F(Library3Covers, ReadsCoversAsStoredFromTheLatestCopy) {
  // Covers come from the copy that contents makes, so before the first call even a good entry is
  // Damaged.
  EXPECT_EQ(source->read(1).error(), ImportProblem::of(ImportProblem::Kind::Damaged));
  auto contents = source->contents((dir / "one").string(), "2026-01-01T00:00:00.000Z", "d");
  ASSERT_TRUE(contents) << contents.error().text();
  // An image is listed for each medium that names a cover, whether or not bytes stand behind it.
  // That gives four for five media, and the unusable ones show up only when they are read.
  ASSERT_EQ(contents->first.images.size(), 4u);
  EXPECT_EQ(contents->first.images[0].label, "ZCOVERIMAGEDATAHOLDER/12");
  EXPECT_EQ(source->read(1), std::string("\x0A\x0B"));
  for (std::uint64_t entry : {2, 3, 4, 5, 99}) {
    EXPECT_EQ(source->read(entry).error(), ImportProblem::of(ImportProblem::Kind::Damaged)) << entry;
  }

  // A second contents reads the store as it is now; covers come from its copy.
  library3_sql(store, "UPDATE ZCOVERIMAGEDATAHOLDER SET ZCOMPRESSEDIMAGEDATA = x'0C' WHERE Z_PK = 12;");
  ASSERT_TRUE(source->contents((dir / "two").string(), "2026-01-01T00:00:00.000Z", "d"));
  EXPECT_EQ(source->read(1), std::string("\x0C"));
  // Removing the first copy changes nothing, so no cover is still read from it. Once the second is
  // gone too, the problem is Io and no longer Damaged: the copy cannot be reached, which says
  // nothing about the image.
  std::filesystem::remove_all(dir / "one");
  EXPECT_EQ(source->read(1), std::string("\x0C"));
  std::filesystem::remove_all(dir / "two");
  EXPECT_EQ(source->read(1).error().kind, ImportProblem::Kind::Io);
}

TEST_F(Library3Covers, PreviewLeavesNoFolderBehind) {
  const auto temporary = dir / "tmp";
  std::optional<quillex::testing::PrivateTemporaryFolder> private_temporary(std::in_place, temporary);
  auto preview = source->preview();
  // A successful preview keeps its copy for an import to take over. With the store gone, the
  // second preview fails, and it must leave neither the earlier copy nor a half-made one of its
  // own.
  std::filesystem::remove(store);
  auto failed = source->preview();
  private_temporary.reset();

  ASSERT_TRUE(preview) << preview.error().text();
  EXPECT_EQ(preview->cards, 5u);
  EXPECT_EQ(preview->images, 4u);
  EXPECT_EQ(preview->trashed_cards, 0u);
  EXPECT_EQ(failed.error(), ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST_F(Library3Covers, AnImportTakesOverItsPreviewWhileTheStoreIsUnchanged) {
  const auto temporary = dir / "tmp";
  std::optional<quillex::testing::PrivateTemporaryFolder> private_temporary(std::in_place, temporary);
  const std::string at = "2026-01-01T00:00:00.000Z";

  ASSERT_TRUE(source->preview());
  EXPECT_FALSE(std::filesystem::is_empty(temporary));
  // Held by its program the store cannot be copied again: only the preview's copy gives these contents.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM Z_PRIMARYKEY WHERE 0", nullptr, nullptr, nullptr),
      SQLITE_OK);
  auto taken = source->contents((dir / "one").string(), at, "d");
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_EQ(taken->first.images.size(), 4u);
  EXPECT_EQ(source->read(1), std::string("\x0A\x0B"));
  // The preview's copy is no longer in the temporary folder after contents took it over, though
  // its covers can still be read.
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  // The lock has to end here, or the UPDATE below could not write to the store.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // A store written since its preview, even at once and to the same size, is read again.
  ASSERT_TRUE(source->preview());
  // The new cover has two bytes like the old one, and the time of the last write is put back
  // afterwards. Neither size nor time can then show the change, and taking over the preview would
  // return the old bytes 0A 0B.
  const auto previewed_at = std::filesystem::last_write_time(store);
  library3_sql(store, "UPDATE ZCOVERIMAGEDATAHOLDER SET ZCOMPRESSEDIMAGEDATA = x'0C0D' WHERE Z_PK = 12;");
  std::filesystem::last_write_time(store, previewed_at);  // as within one tick of a coarse clock
  ASSERT_TRUE(source->contents((dir / "three").string(), at, "d"));
  EXPECT_EQ(source->read(1), std::string("\x0C\x0D"));
  // The outdated copy of the preview is removed as well, although contents did not use it.
  EXPECT_TRUE(std::filesystem::is_empty(temporary));

  // A source dropped after its preview leaves no copy behind.
  ASSERT_TRUE(source->preview());
  // The source is dropped while the private temporary folder is still in force, so its clean-up is
  // what empties the folder.
  source.reset();
  private_temporary.reset();
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

}  // namespace
}  // namespace quillex::import::delicious
