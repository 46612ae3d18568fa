/*
 * Imports a small fourth-edition collection from end to end and checks what arrives in the store.
 * collection() writes the project XML, the SQLite base and the attached files to a temporary
 * folder, which the tests open directly or pack into an archive. import_all drives a source in the
 * order it needs: contents, then a name for each image, then the lines that use those names, which
 * pass through a store and are read back. The expected values come from the literals here, so a
 * change to the XML or SQL moves several expectations at once.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "editions/fourth_base.hpp"
#include "editions/fourth_source.hpp"
#include "fingerprint/fingerprint.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "import_support.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "library3_support.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "support/json_text.hpp"
#include "support/system_zone.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

namespace fs = std::filesystem;
using quillex::testing::Imported;
using quillex::testing::parsed;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

const Format quillex4_formats[] = {quillex4::Quillex4Source::format()};

// Names ending in ".jpg" are images.
class JpegPlatform : public boundary::ImportPlatform {
 public:
  bool may_be_an_image(std::string_view name) override { return name.ends_with(".jpg"); }
};

// One family whose items carry the ranks checked later. The eight known kinds come first, the
// unknown kind of "odd" takes no rank, and so the added wished checkbox lands on 9 and the gallery
// on 10. The value map names a label for sf only, which leaves pol to serve as its own label.
constexpr const char* project_xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<project>
 <mask_data_set><masks>
  <ITEM class="MaskData"><name val="book"/><items>
   <ITEM class="MaskItem_String_Data"><db_name val="title"/></ITEM>
   <ITEM class="MaskItem_String_Data"><db_name val="authors"/><type_string_field val="1"/></ITEM>
   <ITEM class="MaskItem_String_Data"><db_name val="genre"/><type_string_field val="2"/><list_values val="[sf, pol]"/>
    <list_values_map><ITEM><KEY val="sf"/><VAL val="Science-fiction"/></ITEM></list_values_map></ITEM>
   <ITEM class="MaskItem_Price_Data"><db_name val="buy_price"/></ITEM>
   <ITEM class="MaskItem_Date_Data"><db_name val="buy_date"/></ITEM>
   <ITEM class="MaskItem_Image_Data"><db_name val="cover"/></ITEM>
   <ITEM class="MaskItem_Loan_Data"><db_name val="loan"/></ITEM>
   <ITEM class="MaskItem_Star_Data"><db_name val="rating"/></ITEM>
   <ITEM class="MaskItem_Unknown_Data"><db_name val="odd"/></ITEM>
  </items>
  <N3_MaskLayout_Sheets><ITEM><rows><ITEM><cols><ITEM><fields>
   <ITEM><meta_datas><databaseCode val="title"/></meta_datas></ITEM>
   <ITEM><meta_datas><databaseCode val="odd"/></meta_datas></ITEM>
  </fields></ITEM></cols></ITEM></rows></ITEM></N3_MaskLayout_Sheets>
  </ITEM>
 </masks></mask_data_set>
 <panel_filters><filters>
  <ITEM class="ItemFolderData"><item_unid val="{F1}"/><display_name val="Mine"/><items>
   <ITEM class="ItemFilterData"><filter_settings><filter_item_unid val="{L-1}"/><display_name val="Favourites"/>
    <filter><type_filter val="2"/></filter></filter_settings></ITEM>
  </items></ITEM>
  <ITEM class="ItemFilterData"><filter_settings><filter_item_unid val="{L2}"/><display_name val="Lent"/>
   <filter><type_filter val="1"/><entries><ITEM><operator val="10"/><field><name val="@loan"/></field></ITEM></entries></filter>
  </filter_settings></ITEM>
  <ITEM class="ItemFilterData"><filter_settings><filter_item_unid val="{W}"/><display_name val="@wishlist"/>
   <filter><entries><ITEM><operator val="13"/><field><name val=""/></field></ITEM></entries></filter>
  </filter_settings></ITEM>
 </filters></panel_filters>
</project>
)";

// Card 1 fills its columns while card 2 holds the blanks: the authors text null, a zero price, a
// zero rating, a loan date without a borrower. A loan spreads over three columns: borrower, loan
// date and return date. The trash tag of card 2 is written as text, which SQLite turns into the
// integer 1 because the column is declared INTEGER.
constexpr const char* base_sql = R"(
CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, authors TEXT, genre TEXT, buy_price TEXT, buy_date INTEGER,
  loan TEXT, loan___2 INTEGER, loan___3 INTEGER, rating INTEGER, reserved_trash_tag INTEGER,
  reserved_date_creation INTEGER, reserved_sl_l_1 INTEGER);
INSERT INTO book VALUES (1, 'Dune', 'Herbert; Frank;;Herbert', 'sf', '12,5', 2460000, 'Ann', 2460000, 2460010, 80,
  0, 86400, 1);
INSERT INTO book VALUES (2, 'Gone', 'null', 'pol', '0', 0, '', 2460000, NULL, 0, '1', 0, 0);
)";

// Names c.jpg before b.jpg and leaves out a.jpg, so the expected gallery order c, b, a differs
// from the alphabetical one.
constexpr const char* card_index = R"(<?xml version="1.0"?>
<root><entries><ITEM><name_file val="c.jpg"/></ITEM><ITEM><name_file val="b.jpg"/></ITEM></entries></root>)";

// A fourth-edition collection folder: two cards, a cover, three attached photos in the card's own order, a
// document, a system file and an entry whose card is no number.
fs::path collection(const fs::path& dir) {
  const fs::path root = dir / "Books";
  put_bytes(root / "quillex_project.xml", project_xml);
  fs::create_directories(root / "datas");
  quillex::testing::library3_sql(root / "datas" / "db.sqlite3", base_sql);
  put_bytes(root / "datas" / "book" / "1" / "cover", "\xFF\xD8\xFF\x01");
  // No row of the base has id 9, so this cover must not be counted: the preview expects four
  // images, the cover of card 1 and its three photos.
  put_bytes(root / "datas" / "book" / "9" / "cover", "\xFF\xD8\xFF\x09");
  // Each photo holds its own name as bytes, which gives the three different hashes. With equal
  // bytes their stored names, and so their item ids, would coincide.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    put_bytes(root / "datas_files" / "book" / "1" / name, name);
  put_bytes(root / "datas_files" / "book" / "1" / "$card_file_entries.xml", card_index);
  put_bytes(root / "datas_files" / "book" / "1" / "notes.pdf", "%PDF");
  put_bytes(root / "datas_files" / "book" / "1" / ".DS_Store", "x");
  put_bytes(root / "datas_files" / "book" / "x" / "bad.txt", "x");
  return root;
}

fs::path labels_file(const fs::path& dir) {
  put_bytes(dir / "labels.json", R"({"fr": {"wished label": "Souhaité"}, "en": {"wished label": "Wished"}})");
  return dir / "labels.json";
}

// The name the test stores an image under.
std::string named(std::string_view bytes) { return "img-" + fingerprint::sha256(bytes).substr(0, 12); }

// Returns the contents, the image names and the lines as the store gives them back. A failure in
// contents() or lines() is recorded and ends the import early, leaving the later members of the
// result at their defaults.
Imported import_all(ImportSource& source, const fs::path& dir) {
  Imported out;
  auto staging = Staging::begin(dir / "data");
  EXPECT_TRUE(staging);
  auto contents = source.contents(staging->scratch().string(), "2026-03-04T05:06:07.890Z", "importer");
  if (!contents) {
    ADD_FAILURE() << contents.error().text();
    return out;
  }
  out.contents = *contents;
  // The lines refer to images by stored name, so each entry needs its name in this map before
  // lines() is called.
  for (const SourceImage& image : contents->images) {
    auto bytes = source.read(image.entry);
    EXPECT_TRUE(bytes);
    out.names[image.entry] = named(*bytes);
  }
  auto text = source.lines(out.names);
  if (!text) {
    ADD_FAILURE() << text.error().text();
    return out;
  }
  auto whole = json::decode(*text);
  model::lines::LineState state;
  // The decoded text has two halves, each mapping a table name to its lines by id. Both go into
  // one state, so the store receives the whole collection in a single put.
  for (const char* half : {"model", "cards"}) {
    for (const auto& [table, lines] : *json::field(*whole, half)->as_object()) {
      for (const auto& [id, line] : *lines.as_object()) state.put(table, id, line);
    }
  }
  auto store = store::CollectionStore::open(staging->base().string(), false);
  EXPECT_TRUE(store);
  auto put = store->in_one_transaction([&](store::CollectionStore& s) { return s.put(state); });
  EXPECT_TRUE(put) << put.error().message;
  out.lines = *store->all_lines();
  return out;
}

// Drops the two update stamps so that the expected JSON need not list them. It edits a copy, which
// leaves the imported lines intact. A missing line comes back as a default Value, which makes a
// comparison with an expected object fail.
json::Value stored(const Imported& imported, std::string_view table, std::string_view id) {
  const json::Value* line = imported.lines.get(table, id);
  if (!line) return json::Value();
  json::Value out = *line;
  out.as_object()->erase("updatedAt");
  out.as_object()->erase("updatedBy");
  return out;
}

// Each test calls use("UTC") first, because backup stamps and ZIP entry times carry no zone and
// the expected times are those of UTC.
class Quillex4Import : public quillex::testing::SystemZone {};

TEST_F(Quillex4Import, BringsAFolderWithItsFamilyListsCardsImagesAndFiles) {
  use("UTC");
  TempDir dir;
  const fs::path root = collection(dir.path());
  auto source = ImportSource::open(
      quillex4_formats, "quillex4",
      {root.string(), labels_file(dir.path()).string(), "en", std::make_shared<JpegPlatform>()});
  ASSERT_TRUE(source) << source.error().text();

  auto preview = (*source)->preview();
  ASSERT_TRUE(preview) << preview.error().text();
  EXPECT_EQ(preview->name, "Books");
  EXPECT_EQ(preview->platform, "qlx");
  EXPECT_EQ(preview->cards, 2u);
  EXPECT_EQ(preview->trashed_cards, 1u);
  EXPECT_EQ(preview->images, 4u);

  const Imported imported = import_all(**source, dir.path());
  ASSERT_EQ(imported.contents.images.size(), 4u);
  EXPECT_EQ(imported.contents.images[0].label, "datas/book/1/cover");
  EXPECT_EQ(imported.contents.images[0].kind, ImageKind::Field);
  // In the folder of card 1 the photos count as images, and the index and the system file are left
  // out, so notes.pdf is the one file.
  ASSERT_EQ(imported.contents.files.size(), 1u);
  EXPECT_EQ(imported.contents.files[0].name, "notes.pdf");
  EXPECT_EQ(imported.contents.files[0].card, "sample-book-1");
  EXPECT_EQ(imported.contents.unread, std::vector<std::string>{"datas_files/book/x/bad.txt"});

  EXPECT_EQ(stored(imported, "families", "book"),
            parsed(R"({"name":"Book","rank":1,"icon":"book","category":"book"})"));
  EXPECT_EQ(stored(imported, "fields", "book.title"),
            parsed(R"({"familyId":"book","label":"title","type":"text","rank":1,"role":"title"})"));
  // Choices are labels, not codes: sf becomes Science-fiction through the value map, while pol has
  // no entry there and stays as it is.
  EXPECT_EQ(stored(imported, "fields", "book.genre"),
            parsed(R"({"familyId":"book","label":"genre","type":"choice","rank":3,"role":"genre",
                       "choices":["Science-fiction","pol"]})"));
  EXPECT_EQ(stored(imported, "fields", "book.wished"),
            parsed(R"({"familyId":"book","label":"Wished","type":"checkbox","rank":9})"));
  EXPECT_EQ(stored(imported, "fields", "book.attached_images"),
            parsed(R"({"familyId":"book","label":"Gallery","type":"gallery","rank":10})"));
  EXPECT_TRUE(imported.lines.get("layouts", "book"));

  EXPECT_EQ(stored(imported, "folders", "folder.F1"), parsed(R"({"name":"Mine","rank":1})"));
  const json::Value favourites = stored(imported, "lists", "list.L-1");
  EXPECT_EQ(json::text_at(favourites, "kind"), "simple");
  EXPECT_EQ(json::text_at(favourites, "folderId"), "folder.F1");
  // Membership comes from the column reserved_sl_l_1, which is the list id {L-1} in lower case
  // with an underscore for the dash. Card 1 has 1 there and joins; card 2 has 0 and does not.
  EXPECT_EQ(stored(imported, "listMembers", "list.L-1.sample-book-1"),
            parsed(R"({"listId":"list.L-1","cardId":"sample-book-1","rank":1})"));
  EXPECT_FALSE(imported.lines.get("listMembers", "list.L-1.sample-book-2"));
  EXPECT_EQ(*json::field(stored(imported, "lists", "list.L2"), "conditions"),
            parsed(R"([{"field":"book.loan","op":"lent"}])"));
  EXPECT_EQ(*json::field(stored(imported, "lists", "list.W"), "conditions"),
            parsed(R"([{"field":"book.wished","op":"checked"}])"));

  // The creation column counts seconds since 1970: 86400 is one day, hence January 2nd. Card 2 has
  // 0 there and gets no createdAt; its trash time is the time that import_all hands to contents().
  EXPECT_EQ(stored(imported, "cards", "sample-book-1"),
            parsed(R"({"familyId":"book","createdAt":"1970-01-02T00:00:00.000Z"})"));
  EXPECT_EQ(stored(imported, "cards", "sample-book-2"),
            parsed(R"({"familyId":"book","trashedAt":"2026-03-04T05:06:07.890Z"})"));
  // Looks up one value under the id card|book.field and gives nullopt when the line or its value
  // is absent, so that EXPECT_FALSE can state that nothing was stored.
  const auto value = [&](std::string_view card, std::string_view field) -> std::optional<json::Value> {
    const json::Value line = stored(imported, "values", std::string(card) + "|book." + std::string(field));
    const json::Value* found = json::field(line, "value");
    return found ? std::optional<json::Value>(*found) : std::nullopt;
  };
  EXPECT_EQ(*value("sample-book-1", "genre"), json::Value("Science-fiction"));
  EXPECT_EQ(*value("sample-book-1", "buy_price"), json::Value(12.5));
  // The base holds Julian day numbers: 2460000 is 2023-02-24, and the return date 2460010 of the
  // loan falls ten days later, on March 6th.
  EXPECT_EQ(*value("sample-book-1", "buy_date"), json::Value("2023-02-24"));
  // Twenty stored points make one unit of the rating: 80 / 20 = 4.
  EXPECT_EQ(*value("sample-book-1", "rating"), json::Value(4.0));
  EXPECT_EQ(*value("sample-book-1", "cover"), json::Value(named("\xFF\xD8\xFF\x01")));
  EXPECT_EQ(*value("sample-book-1", "loan"),
            parsed(R"({"borrower":"Ann","loanDate":"2023-02-24","returnDate":"2023-03-06"})"));
  // Blanks store no value: a price of 0, a rating of 0, and a loan whose date is set but whose
  // borrower is not.
  EXPECT_FALSE(value("sample-book-2", "buy_price"));
  EXPECT_FALSE(value("sample-book-2", "loan"));
  EXPECT_FALSE(value("sample-book-2", "rating"));

  // An item's id ends in the fingerprint of its text, so equal texts in one field of a card share
  // an id. For the gallery that text is the stored name of the image.
  const auto item = [&](std::string_view field, std::string_view text) {
    return stored(imported, "items",
                  "sample-book-1|book." + std::string(field) + "|" + fingerprint::of(text));
  };
  // Two authors and three photos. "Herbert; Frank;;Herbert" yields Herbert and Frank, since the
  // empty piece and the repeat add nothing, and the authors text null of card 2 yields no item.
  EXPECT_EQ(imported.lines.table("items")->size(), 5u);
  EXPECT_EQ(*json::field(item("authors", "Herbert"), "rank"), json::Value(1));
  EXPECT_EQ(*json::field(item("authors", "Frank"), "rank"), json::Value(2));
  EXPECT_EQ(*json::field(item("attached_images", named("c.jpg")), "rank"), json::Value(1));
  EXPECT_EQ(*json::field(item("attached_images", named("b.jpg")), "rank"), json::Value(2));
  EXPECT_EQ(*json::field(item("attached_images", named("a.jpg")), "rank"), json::Value(3));
}

TEST_F(Quillex4Import, ReadsTheSameCollectionFromADatedArchive) {
  use("UTC");
  TempDir dir;
  const fs::path root = collection(dir.path());
  const fs::path archive = dir / "Books_2021-03-04-18h05.qlx";
  // Entries are named relative to the collection root, because the project file must sit at the
  // top level of the archive; the next test has one nested in a folder refused.
  ASSERT_TRUE(
      quillex::testing::python_zip(archive, "import os\nroot = '" + root.string() +
                                                "'\nwith zipfile.ZipFile(out, 'w') as z:\n"
                                                "    for d, _, names in os.walk(root):\n"
                                                "        for n in names:\n"
                                                "            p = os.path.join(d, n)\n"
                                                "            z.write(p, os.path.relpath(p, root))\n"));
  EXPECT_TRUE(quillex4::Quillex4Source::recognizes(archive));
  EXPECT_EQ(quillex4::Quillex4Source::collection_name(archive), "Books");
  // This is 18:05 UTC on 4 March 2021 in milliseconds, taken from the stamp in the name and not
  // from the time at which the test wrote the file.
  EXPECT_EQ(quillex4::Quillex4Source::modified(archive), 1614881100000);
  auto source = ImportSource::open(
      quillex4_formats, "quillex4",
      {archive.string(), labels_file(dir.path()).string(), "fr", std::make_shared<JpegPlatform>()});
  ASSERT_TRUE(source) << source.error().text();
  auto preview = (*source)->preview();
  ASSERT_TRUE(preview) << preview.error().text();
  EXPECT_EQ(preview->cards, 2u);
  EXPECT_EQ(preview->exported_at, "2021-03-04T18:05:00.000Z");
  const Imported imported = import_all(**source, dir.path());
  EXPECT_EQ(stored(imported, "fields", "book.attached_images"),
            parsed(R"({"familyId":"book","label":"Galerie","type":"gallery","rank":10})"));
  EXPECT_EQ(json::text_at(stored(imported, "families", "book"), "name"), "Livre");
}

TEST_F(Quillex4Import, RecognisesOnlyWhatHoldsTheProjectAndTheBase) {
  use("UTC");
  TempDir dir;
  const fs::path root = collection(dir.path());
  const fs::path labels = labels_file(dir.path());
  const auto opened = [&](const fs::path& path) {
    return ImportSource::open(quillex4_formats, "quillex4", {path.string(), labels.string(), "fr", nullptr});
  };
  EXPECT_TRUE(quillex4::Quillex4Source::recognizes(root));
  fs::create_symlink(root, dir / "link");
  EXPECT_FALSE(quillex4::Quillex4Source::recognizes(dir / "link"));
  put_bytes(dir / "half" / "quillex_project.xml", "<p/>");
  EXPECT_FALSE(quillex4::Quillex4Source::recognizes(dir / "half"));
  EXPECT_EQ(opened(dir / "half").error().kind, ImportProblem::Kind::NotAnArchive);
  put_bytes(dir / "text.qlx", "not a zip at all");
  EXPECT_EQ(opened(dir / "text.qlx").error().kind, ImportProblem::Kind::NotAnArchive);
  // Starts with the signature of a ZIP entry but breaks off, hence Incomplete and not
  // NotAnArchive. The signature is a literal of its own because in "\x04cut" the escape would
  // swallow the c as a hex digit.
  put_bytes(dir / "cut.qlx", std::string("PK\x03\x04", 4) + "cut short");
  EXPECT_EQ(opened(dir / "cut.qlx").error().kind, ImportProblem::Kind::Incomplete);
  ASSERT_TRUE(quillex::testing::python_zip(dir / "nested.qlx",
                                           "with zipfile.ZipFile(out, 'w') as z:\n"
                                           "    z.writestr('Books/quillex_project.xml', '<p/>')\n"
                                           "    z.writestr('Books/datas/db.sqlite3', '')\n"));
  EXPECT_EQ(opened(dir / "nested.qlx").error().kind, ImportProblem::Kind::NotAnArchive);

  // Valid JSON of the wrong kind. The error must name the labels file, not the collection, which
  // is recognised above.
  put_bytes(dir / "broken.json", "[]");
  const auto refused = ImportSource::open(quillex4_formats, "quillex4",
                                          {root.string(), (dir / "broken.json").string(), "fr", nullptr});
  EXPECT_EQ(refused.error(), ImportProblem::io((dir / "broken.json").string() + ": not a JSON object"));
}

TEST_F(Quillex4Import, NamesAndDatesArchivesByTheirBackupStamp) {
  use("UTC");
  TempDir dir;
  const fs::path root = collection(dir.path());
  // The entry gets a fixed time for the fallback checked below. ZIP keeps seconds in steps of two,
  // so the even 10 survives unchanged.
  const std::string zipped =
      "import os\nroot = '" + root.string() +
      "'\nwith zipfile.ZipFile(out, 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('datas/db.sqlite3', (2020, 5, 6, 7, 8, 10)), 'x')\n";
  for (const char* name : {"Cards_2021-02-30-10h00.qlx", "_2021-03-04-18h05.qlx", "Plain.ZIP"}) {
    ASSERT_TRUE(quillex::testing::python_zip(dir / name, zipped));
  }
  // 30 February does not exist: the stamp is still cut from the name, but the date falls back to
  // the entry's time, 2020-05-06 07:08:10.
  EXPECT_EQ(quillex4::Quillex4Source::collection_name(dir / "Cards_2021-02-30-10h00.qlx"), "Cards");
  EXPECT_EQ(quillex4::Quillex4Source::modified(dir / "Cards_2021-02-30-10h00.qlx"), 1588748890000);
  // Cutting the stamp would leave no name, so the whole stem stays, yet the stamp still gives the
  // date.
  EXPECT_EQ(quillex4::Quillex4Source::collection_name(dir / "_2021-03-04-18h05.qlx"), "_2021-03-04-18h05");
  EXPECT_EQ(quillex4::Quillex4Source::modified(dir / "_2021-03-04-18h05.qlx"), 1614881100000);
  EXPECT_EQ(quillex4::Quillex4Source::collection_name(dir / "Plain.ZIP"), "Plain");
  // A folder keeps its full name, even one that ends like an archive.
  fs::rename(root, dir / "Books.qlx");
  EXPECT_EQ(quillex4::Quillex4Source::collection_name(dir / "Books.qlx"), "Books.qlx");
}

TEST_F(Quillex4Import, LeavesOutKnownFilesAndReadsCardIndexesWithinTheirBound) {
  use("UTC");
  TempDir dir;
  const fs::path root = collection(dir.path());
  const fs::path card = root / "datas_files" / "book" / "1";
  // c.jpg is listed twice and its first place counts: c gets rank 1, a gets 2, and b, which is not
  // listed, follows with 3.
  put_bytes(card / "$card_file_entries.xml",
            R"(<r><entries><ITEM><name_file val="c.jpg"/></ITEM><ITEM><name_file val="a.jpg"/></ITEM>
               <ITEM><name_file val="c.jpg"/></ITEM></entries></r>)");
  // As long as the known "%PDF", four bytes, but with another hash. It must be kept, so size alone
  // does not make a file known.
  put_bytes(card / "same-size.pdf", "%PDX");
  // Slightly more than 1 MiB: 1048576 spaces and the two tags. contents() must still succeed with
  // such an index on card 2.
  put_bytes(root / "datas_files" / "book" / "2" / "$card_file_entries.xml",
            "<r>" + std::string(1 << 20, ' ') + "</r>");
  auto files = quillex4::Quillex4Source::files(root);
  ASSERT_TRUE(files);
  // Built directly, not through open(), in order to pass the known contents: here the hash and
  // size of notes.pdf, which must then be left out.
  const quillex4::Quillex4Source source(root, std::move(*files), {{fingerprint::sha256("%PDF"), 4}}, "fr",
                                        std::make_shared<const quillex4::project::Labels>(),
                                        std::make_shared<JpegPlatform>());
  auto staging = Staging::begin(dir / "data");
  ASSERT_TRUE(staging);
  auto contents = source.contents(staging->scratch().string(), "AT", "BY");
  ASSERT_TRUE(contents) << contents.error().text();
  std::vector<std::string> kept;
  for (const SourceFile& file : contents->first.files) kept.push_back(file.name);
  EXPECT_EQ(kept, std::vector<std::string>{"same-size.pdf"});
  ImageNames names;
  // Names come from the label, which is the path inside the collection, so that rank() can rebuild
  // an item's id from a file name without reading bytes.
  for (const SourceImage& image : contents->first.images) names[image.entry] = named(image.label);
  // Called directly, contents() gives a pair: the contents, and a callable that makes the lines
  // once the image names are known.
  auto lines = contents->second(names);
  ASSERT_TRUE(lines);
  const json::Value& items = lines->cards.find("items")->second;
  const auto rank = [&](std::string_view file) {
    const std::string id = "sample-book-1|book.attached_images|" +
                           fingerprint::of(named("datas_files/book/1/" + std::string(file)));
    return *json::field(*json::field(items, id), "rank");
  };
  EXPECT_EQ(rank("c.jpg"), json::Value(1));
  EXPECT_EQ(rank("a.jpg"), json::Value(2));
  EXPECT_EQ(rank("b.jpg"), json::Value(3));

  EXPECT_EQ(source.read(100000).error().kind, ImportProblem::Kind::Damaged);
  EXPECT_EQ(quillex4::Quillex4Base::copy_database(nullptr, quillex4::Quillex4Source::files(root).value(),
                                                  root, dir / "copy")
                .error()
                .kind,
            ImportProblem::Kind::DamagedStructure);
}

}  // namespace
}  // namespace quillex::import
