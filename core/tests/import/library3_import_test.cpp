/*
 * Imports one small library, built from SQL rows, and compares the collection it yields line by
 * line with an expected JSON text. The data goes from the store file through ImportSource into a
 * Staging folder: contents lists the covers, read fetches them, lines makes the text from the
 * names they were stored under, and the result is read back from the base. Cover names and list
 * item ids are computed from content, so the expected text holds placeholders that the test
 * resolves before or while it compares.
 */
#include <gtest/gtest.h>

#include <map>

#include "fingerprint/fingerprint.hpp"
#include "images/names.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "import_support.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "library3/source.hpp"
#include "library3_support.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "support/system_zone.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

using quillex::testing::Imported;
using quillex::testing::library3_store;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// The source folder is compiled in, so the labels are looked for in the source tree and not beside
// the test program.
const std::filesystem::path resources = std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "app";
const Format library3_formats[] = {delicious::DeliciousLibrary3Source::format()};

// Books, a film, a wished-for album, a game whose cover is empty, a kind the table does not name and a
// medium without a kind; synopses, a review, people, loans, simple and smart shelves, and rows that point
// nowhere.
constexpr const char* library_rows = R"(
INSERT INTO ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCREATIONDATE, ZCOVERIMAGEDATAHOLDER, ZUSERSYNOPSIS, ZTITLE,
  ZCREATORSCOMPOSITESTRING, ZPUBLISHDATE, ZPAGES, ZEAN, ZISBN, ZRATING, ZPRICE, ZSIGNED, ZMINUTES,
  ZPLATFORMSCOMPOSITESTRING) VALUES
  (1, 2, 'Book', 86400.5, 1, 12, ' Dune ', 'Frank Herbert' || char(10) || 'Frank Herbert' || char(13, 10) ||
     ' Brian Herbert ', 0, 412, '9780441013593', '0441013597', 4, '12,50 €', 1, NULL, NULL),
  (2, 2, 'Movie', NULL, 2, NULL, 'Alien', 'Ridley Scott', NULL, NULL, NULL, NULL, 0, '0', NULL, 117, NULL),
  (3, 3, 'Music', NULL, NULL, NULL, 'Kind of Blue', 'Miles Davis', NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL),
  (4, 2, 'VideoGame', NULL, 3, NULL, 'Zelda', NULL, NULL, NULL, NULL, NULL, 7, NULL, NULL, NULL,
     'Switch' || char(10) || 'PC'),
  (5, 2, 'Board Game!', NULL, NULL, NULL, 'Catan', NULL, NULL, NULL, NULL, NULL, -1, NULL, NULL, NULL, NULL),
  (6, 2, NULL, NULL, NULL, NULL, 'Mystery', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (7, 1, 'Book', NULL, NULL, NULL, 'Abstract', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO ZCOVERIMAGEDATAHOLDER VALUES (1, 1, x'FFD8FF01'), (2, 1, x'FFD8FF02'), (3, 1, x'');
INSERT INTO ZABSTRACTSYNOPSIS VALUES (10, 5, 1, 1, '<p>A desert<br>planet.</p>'), (11, 5, 1, 2, '<p> </p>'),
  (12, 6, 1, 3, 'Great &amp; long');
INSERT INTO ZSHELF VALUES (20, 8, 'Favourites', NULL, NULL, NULL, 1), (21, 8, NULL, NULL, NULL, NULL, 2),
  (22, 8, 'Smart', NULL, NULL, 'ZTITLE CONTAINS "a"', 3), (30, 10, NULL, ' Ann ', 'Lee', NULL, 0),
  (31, 10, NULL, NULL, NULL, NULL, 0);
INSERT INTO ZLOAN VALUES (40, 11, 1, 30, 864000), (41, 11, 2, 31, NULL), (42, 11, 99, 30, NULL);
INSERT INTO Z_2INCLUDEDSHELVES VALUES (1, 20), (2, 20), (99, 20), (4, 21), (1, 22);
)";

// The lines the import must give, without their marks.
constexpr const char* expected_lines = R"json({
 "families": {
  "books": {"name": "Livres", "rank": 1, "icon": "book"},
  "movies": {"name": "Films", "rank": 2, "icon": "film"},
  "music": {"name": "Musique", "rank": 3, "icon": "music"},
  "games": {"name": "Jeux vidéo", "rank": 4, "icon": "gamecontroller"},
  "type-": {"name": "Delicious Library", "rank": 5, "icon": "shippingbox"},
  "type-boardgame": {"name": "Board Game!", "rank": 6, "icon": "shippingbox"}},
 "fields": {
  "books.cover": {"familyId": "books", "label": "Couverture", "type": "image", "rank": 1, "role": "mainImage"},
  "books.title": {"familyId": "books", "label": "Titre", "type": "text", "rank": 2, "role": "title"},
  "books.creators": {"familyId": "books", "label": "Auteurs", "type": "tags", "rank": 3, "role": "people"},
  "books.published": {"familyId": "books", "label": "Parution", "type": "date", "rank": 4, "role": "releaseDate"},
  "books.pages": {"familyId": "books", "label": "Pages", "type": "number", "rank": 5, "role": "pages"},
  "books.barcode": {"familyId": "books", "label": "Code-barres", "type": "text", "rank": 6, "role": "barcode"},
  "books.isbn": {"familyId": "books", "label": "ISBN", "type": "text", "rank": 7},
  "books.rating": {"familyId": "books", "label": "Note", "type": "stars", "rank": 8},
  "books.price": {"familyId": "books", "label": "Prix", "type": "price", "rank": 9, "role": "purchasePrice"},
  "books.signed": {"familyId": "books", "label": "Dédicacé", "type": "checkbox", "rank": 10},
  "books.synopsis": {"familyId": "books", "label": "Résumé", "type": "longText", "rank": 11, "role": "summary"},
  "books.review": {"familyId": "books", "label": "Mon avis", "type": "longText", "rank": 12},
  "books.loan": {"familyId": "books", "label": "Prêt", "type": "loan", "rank": 13},
  "movies.cover": {"familyId": "movies", "label": "Couverture", "type": "image", "rank": 1, "role": "mainImage"},
  "movies.title": {"familyId": "movies", "label": "Titre", "type": "text", "rank": 2, "role": "title"},
  "movies.creators": {"familyId": "movies", "label": "Réalisateurs", "type": "tags", "rank": 3, "role": "people"},
  "movies.minutes": {"familyId": "movies", "label": "Durée (min)", "type": "number", "rank": 4, "role": "duration"},
  "movies.loan": {"familyId": "movies", "label": "Prêt", "type": "loan", "rank": 5},
  "music.cover": {"familyId": "music", "label": "Couverture", "type": "image", "rank": 1, "role": "mainImage"},
  "music.title": {"familyId": "music", "label": "Titre", "type": "text", "rank": 2, "role": "title"},
  "music.creators": {"familyId": "music", "label": "Artistes", "type": "tags", "rank": 3, "role": "people"},
  "music.wish": {"familyId": "music", "label": "Souhaité", "type": "checkbox", "rank": 4, "role": "wish"},
  "games.cover": {"familyId": "games", "label": "Couverture", "type": "image", "rank": 1, "role": "mainImage"},
  "games.title": {"familyId": "games", "label": "Titre", "type": "text", "rank": 2, "role": "title"},
  "games.platform": {"familyId": "games", "label": "Plateformes", "type": "tags", "rank": 3},
  "games.rating": {"familyId": "games", "label": "Note", "type": "stars", "rank": 4},
  "type-.cover": {"familyId": "type-", "label": "Couverture", "type": "image", "rank": 1, "role": "mainImage"},
  "type-.title": {"familyId": "type-", "label": "Titre", "type": "text", "rank": 2, "role": "title"},
  "type-boardgame.cover": {"familyId": "type-boardgame", "label": "Couverture", "type": "image", "rank": 1,
                           "role": "mainImage"},
  "type-boardgame.title": {"familyId": "type-boardgame", "label": "Titre", "type": "text", "rank": 2,
                           "role": "title"},
  "type-boardgame.rating": {"familyId": "type-boardgame", "label": "Note", "type": "stars", "rank": 3}},
 "lists": {
  "list.shelf-20": {"name": "Favourites", "kind": "simple", "match": "all", "rank": 1, "conditions": []},
  "list.shelf-21": {"name": "Delicious Library", "kind": "simple", "match": "all", "rank": 2, "conditions": []}},
 "cards": {
  "sample-books-1": {"familyId": "books", "createdAt": "2001-01-02T00:00:00.500Z"},
  "sample-movies-2": {"familyId": "movies"},
  "sample-music-3": {"familyId": "music"},
  "sample-games-4": {"familyId": "games"},
  "sample-type-boardgame-5": {"familyId": "type-boardgame"},
  "sample-type--6": {"familyId": "type-"}},
 "values": {
  "sample-books-1|books.cover": {"cardId": "sample-books-1", "fieldId": "books.cover", "value": "COVER1"},
  "sample-books-1|books.title": {"cardId": "sample-books-1", "fieldId": "books.title", "value": "Dune"},
  "sample-books-1|books.published": {"cardId": "sample-books-1", "fieldId": "books.published",
                                     "value": "2001-01-01"},
  "sample-books-1|books.pages": {"cardId": "sample-books-1", "fieldId": "books.pages", "value": 412},
  "sample-books-1|books.barcode": {"cardId": "sample-books-1", "fieldId": "books.barcode",
                                   "value": "9780441013593"},
  "sample-books-1|books.isbn": {"cardId": "sample-books-1", "fieldId": "books.isbn", "value": "0441013597"},
  "sample-books-1|books.rating": {"cardId": "sample-books-1", "fieldId": "books.rating", "value": 4},
  "sample-books-1|books.price": {"cardId": "sample-books-1", "fieldId": "books.price", "value": 12.5},
  "sample-books-1|books.signed": {"cardId": "sample-books-1", "fieldId": "books.signed", "value": true},
  "sample-books-1|books.synopsis": {"cardId": "sample-books-1", "fieldId": "books.synopsis",
                                    "value": "A desert\nplanet."},
  "sample-books-1|books.review": {"cardId": "sample-books-1", "fieldId": "books.review", "value": "Great & long"},
  "sample-books-1|books.loan": {"cardId": "sample-books-1", "fieldId": "books.loan",
                                "value": {"borrower": "Ann Lee", "returnDate": "2001-01-11"}},
  "sample-movies-2|movies.cover": {"cardId": "sample-movies-2", "fieldId": "movies.cover", "value": "COVER2"},
  "sample-movies-2|movies.title": {"cardId": "sample-movies-2", "fieldId": "movies.title", "value": "Alien"},
  "sample-movies-2|movies.minutes": {"cardId": "sample-movies-2", "fieldId": "movies.minutes", "value": 117},
  "sample-movies-2|movies.loan": {"cardId": "sample-movies-2", "fieldId": "movies.loan",
                                  "value": {"borrower": "?"}},
  "sample-music-3|music.title": {"cardId": "sample-music-3", "fieldId": "music.title", "value": "Kind of Blue"},
  "sample-music-3|music.wish": {"cardId": "sample-music-3", "fieldId": "music.wish", "value": true},
  "sample-games-4|games.title": {"cardId": "sample-games-4", "fieldId": "games.title", "value": "Zelda"},
  "sample-games-4|games.rating": {"cardId": "sample-games-4", "fieldId": "games.rating", "value": 5},
  "sample-type-boardgame-5|type-boardgame.title": {"cardId": "sample-type-boardgame-5",
                                                   "fieldId": "type-boardgame.title", "value": "Catan"},
  "sample-type-boardgame-5|type-boardgame.rating": {"cardId": "sample-type-boardgame-5",
                                                    "fieldId": "type-boardgame.rating", "value": 0},
  "sample-type--6|type-.title": {"cardId": "sample-type--6", "fieldId": "type-.title", "value": "Mystery"}},
 "items": {
  "ITEM:sample-books-1|books.creators|Frank Herbert": {"cardId": "sample-books-1", "fieldId": "books.creators",
                                                       "text": "Frank Herbert", "rank": 1},
  "ITEM:sample-books-1|books.creators|Brian Herbert": {"cardId": "sample-books-1", "fieldId": "books.creators",
                                                       "text": "Brian Herbert", "rank": 2},
  "ITEM:sample-movies-2|movies.creators|Ridley Scott": {"cardId": "sample-movies-2", "fieldId": "movies.creators",
                                                        "text": "Ridley Scott", "rank": 1},
  "ITEM:sample-music-3|music.creators|Miles Davis": {"cardId": "sample-music-3", "fieldId": "music.creators",
                                                     "text": "Miles Davis", "rank": 1},
  "ITEM:sample-games-4|games.platform|Switch": {"cardId": "sample-games-4", "fieldId": "games.platform",
                                                "text": "Switch", "rank": 1},
  "ITEM:sample-games-4|games.platform|PC": {"cardId": "sample-games-4", "fieldId": "games.platform",
                                            "text": "PC", "rank": 2}},
 "listMembers": {
  "list.shelf-20.sample-books-1": {"listId": "list.shelf-20", "cardId": "sample-books-1", "rank": 1},
  "list.shelf-20.sample-movies-2": {"listId": "list.shelf-20", "cardId": "sample-movies-2", "rank": 2},
  "list.shelf-21.sample-games-4": {"listId": "list.shelf-21", "cardId": "sample-games-4", "rank": 1}}
})json";

// The application's part of an import, in short: covers stored by their own name (a cover that does not
// read is left out), the lines written in one transaction into the staging's base.
Imported import_and_read_back(ImportSource& source, const Staging& staging) {
  // The checks below are EXPECT ones because GoogleTest's ASSERT macros return without a value and
  // so do not compile in a function that returns one.
  Imported out;
  auto contents = source.contents(staging.scratch().string(), "2026-03-04T05:06:07.890Z", "importer");
  EXPECT_TRUE(contents) << contents.error().text();
  out.contents = *contents;
  for (const SourceImage& image : contents->images) {
    auto bytes = source.read(image.entry);
    // A cover skipped here has no entry in the names, so its card gets no image value. The
    // sample's game shows it: its cover has no bytes, and the expected lines have a games.cover
    // field but no value for it.
    if (!bytes) continue;
    const std::string name = images::name_of(*bytes);
    put_bytes(staging.images() / name, *bytes);
    // The lines are made from entry numbers, so this map is what puts the stored file name into a
    // card's image value. It must be complete before lines is called.
    out.names[image.entry] = name;
  }
  auto text = source.lines(out.names);
  EXPECT_TRUE(text);
  auto whole = json::decode(*text);
  model::lines::LineState state;
  // The text has two halves, each an object of tables, and each table is an object of lines by id.
  // Both halves go into one state, because the base keeps its tables side by side.
  for (const char* half : {"model", "cards"}) {
    for (const auto& [table, lines] : *json::field(*whole, half)->as_object()) {
      for (const auto& [id, line] : *lines.as_object()) state.put(table, id, line);
    }
  }
  auto store = store::CollectionStore::open(staging.base().string(), false);
  // The whole state goes in as one transaction, so the lines are stored together or not at all.
  EXPECT_TRUE(store->in_one_transaction([&](store::CollectionStore& s) { return s.put(state); }));
  // Read from the base and not taken from the state above, so the test compares what storage gave
  // back.
  out.lines = *store->all_lines();
  return out;
}

class Library3Import : public quillex::testing::SystemZone {};

TEST_F(Library3Import, BringsMediaCoversShelvesAndLoansIntoANewCollection) {
  // Some times become calendar days, and one instant can fall on different days in different
  // zones: the publish date 0 is 2001-01-01 in UTC but still 2000-12-31 further west. A fixed zone
  // keeps the expected days the same on every machine.
  use("UTC");
  TempDir dir;
  const auto path = dir / "Home Items.deliciouslibrary3";
  // Times in the rows are seconds since the start of 2001 in UTC. The creation time 86400.5
  // becomes 2001-01-02T00:00:00.500Z, and the loan's 864000 seconds, ten days, become 2001-01-11.
  library3_store(path, library_rows);
  auto source = ImportSource::open(library3_formats, "deliciouslibrary3",
                                   {path.string(), (resources / "labels.json").string(), "fr", nullptr});
  ASSERT_TRUE(source) << source.error().text();

  auto preview = (*source)->preview();
  ASSERT_TRUE(preview) << preview.error().text();
  // Both the extension and the word Items fall away from "Home Items.deliciouslibrary3".
  EXPECT_EQ(preview->name, "Home");
  EXPECT_EQ(preview->platform, "deliciouslibrary3");
  // Seven media rows make six cards: row 7 has Z_ENT 1 and is not counted, while row 6, which has
  // no kind, is counted and goes to the family "type-".
  EXPECT_EQ(preview->cards, 6u);
  // The game's empty cover counts here and in the contents; it drops out only when it is read.
  EXPECT_EQ(preview->images, 3u);

  auto staging = Staging::begin(dir / "data");
  ASSERT_TRUE(staging);
  // The rows try the conversions at their edges. Ratings are held between 0 and 5, so 7 gives 5
  // and -1 gives 0, but the film's 0 gives no rating at all. The price '12,50 €' becomes 12.5, and
  // the film's '0' gives none. Creators are split at line ends, trimmed and kept once: Frank
  // Herbert twice and Brian Herbert make two items, ranked 1 and 2.
  const Imported imported = import_and_read_back(**source, *staging);
  EXPECT_EQ(imported.contents.images.size(), 3u);
  EXPECT_EQ(imported.contents.images[2].label, "ZCOVERIMAGEDATAHOLDER/3");
  // Rows that point to the absent item 99 are reported, and the other loans and shelf entries
  // still come in. The smart shelf 22 makes no list and is not reported, and loan 41, whose person
  // has no name, is kept with the borrower "?".
  EXPECT_EQ(imported.contents.unread,
            (std::vector<std::string>{"ZLOAN: item 99 not found",
                                      "Z_2INCLUDEDSHELVES: item 99 on shelf 20 not found"}));
  // A fatal check, since at() below throws for an entry that is not in the map. Of the three
  // covers listed, only the empty one has no name.
  ASSERT_EQ(imported.names.size(), 2u);
  EXPECT_EQ(quillex::testing::file_bytes(staging->images() / imported.names.at(1)), "\xFF\xD8\xFF\x01");

  // The expected lines name covers and list items by what only the run knows.
  std::string text = expected_lines;
  // Searches from the start again after each change until nothing is found, so it ends only if the
  // new text does not contain the old one: a stored cover name must not contain its own
  // placeholder.
  const auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  };
  replace("COVER1", imported.names.at(1));
  replace("COVER2", imported.names.at(2));
  auto expected = json::decode(text);
  ASSERT_TRUE(expected);
  std::size_t expected_count = 0;
  // In the expected lines a family has its cover and title fields even when no card fills them,
  // and other fields only where a card has something for them. So music.cover stands without a
  // value, while movies has no rating field.
  for (const auto& [table, lines] : *expected->as_object()) {
    const auto* stored = imported.lines.table(table);
    ASSERT_TRUE(stored) << table;
    // Equal sizes, together with each expected id being found below, mean that the table holds no
    // extra line. Only tables named in the expected text are compared, so a new table needs its
    // own entry there.
    EXPECT_EQ(stored->size(), lines.as_object()->size()) << table;
    for (const auto& [written_id, line] : *lines.as_object()) {
      std::string id = written_id;
      if (id.starts_with("ITEM:")) {
        // The stored id ends with a fingerprint of the item's text instead of the text. In
        // "ITEM:sample-books-1|books.creators|Frank Herbert" the last bar is at 34, so substr(5,
        // 30) skips the prefix and keeps "sample-books-1|books.creators|" with its final bar, and
        // the fingerprint of "Frank Herbert" follows.
        const std::size_t last = id.rfind('|');
        id = id.substr(5, last - 4) + fingerprint::of(id.substr(last + 1));
      }
      const json::Value* got = imported.lines.get(table, id);
      ASSERT_TRUE(got) << table << " " << id;
      json::Value without_marks = *got;
      // Must come before the erasing below. The value is the "importer" given to contents, whereas
      // updatedAt is dropped without being compared.
      EXPECT_EQ(without_marks.as_object()->find("updatedBy")->second, json::Value("importer")) << id;
      without_marks.as_object()->erase("updatedAt");
      without_marks.as_object()->erase("updatedBy");
      EXPECT_EQ(without_marks, line) << table << " " << id << ": " << json::canonical(*got);
      ++expected_count;
    }
  }
  // An expected text cut down to a few tables would pass the checks above with little compared,
  // and this floor catches that. The text now holds 77 lines: 6 families, 31 fields, 2 lists, 6
  // cards, 23 values, 6 items and 3 list members.
  EXPECT_GT(expected_count, 60u);
}

}  // namespace
}  // namespace quillex::import
