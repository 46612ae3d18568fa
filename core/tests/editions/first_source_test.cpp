/*
 * Takes a first-edition collection, as a folder or a ZIP, from recognition to the lines in the new
 * store. A fixture writes a small collection to disk, and a request opens it as an ImportSource,
 * which then gives a preview, its contents or a full import into a Staging area. The later tests
 * take single stages alone: sorting the files, reading the masks and repairing the copied base.
 * Damaged and refused inputs are checked by the kind of problem they return.
 */
#include "editions/first_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fingerprint/fingerprint.hpp"
#include "images/names.hpp"
#include "import/import_source.hpp"
#include "import/import_support.hpp"
#include "import/library3_support.hpp"
#include "import/names.hpp"
#include "import/sqlite.hpp"
#include "import/staging.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::quillex1 {
namespace {

namespace fs = std::filesystem;
using quillex::testing::parsed;
using quillex::testing::PrivateTemporaryFolder;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// The import functions look up "quillex1" in this table, so no other format can claim the folders
// and ZIPs tested here.
const Format formats[] = {Quillex1Source::format()};

// Names ending in ".jpg" are images.
class JpegPlatform : public boundary::ImportPlatform {
 public:
  // The comparison is case-sensitive and looks at the name alone. It is what separates
  // gallery/p1.jpg, which is imported as an attached image, from files/manual.pdf, which is kept
  // as a file.
  bool may_be_an_image(std::string_view name) override { return name.ends_with(".jpg"); }
};

// The positions fix the field ranks checked later. The cover lies to the right of the title but is
// an image, so it takes rank 1, the title rank 2, the price 3, the rating 4 and the loan 5.
constexpr const char* book_mask = R"(<?xml version="1.0" encoding="UTF-8"?>
<mask><items>
 <OBJECT class="MaskLayoutFieldImageData"><field_code val="cover"/><geometry><pos val="200,0"/><size val="80,120"/></geometry></OBJECT>
 <OBJECT class="MaskLayoutFieldStringData"><field_code val="title"/><field_label><loc_string val="fr@Titre en@Title"/></field_label>
  <geometry><pos val="0,0"/><size val="150,20"/></geometry></OBJECT>
 <OBJECT class="MaskLayoutFieldCotationData"><field_code val="price"/><geometry><pos val="0,30"/><size val="150,20"/></geometry></OBJECT>
 <OBJECT class="MaskLayoutFieldRankData"><field_code val="rating"/><geometry><pos val="0,60"/><size val="150,20"/></geometry></OBJECT>
 <OBJECT class="MaskLayoutLoanItemData"><geometry><pos val="0,90"/><size val="150,20"/></geometry></OBJECT>
</items></mask>)";

// The only filter on "book" has a condition, so it becomes a smart list and does not name the
// family. The tag list has no table and becomes a simple list.
constexpr const char* interface_xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface><layout><central_panel><panels><OBJECT class="GUI_actionGraphicsView"><actions>
 <OBJECT class="GUI_actionFilter"><gui_id val="{A}"/><label><loc_string val="fr@Prêtés en@Lent"/></label>
  <filter><tables val="book"/><conditions><list_cond>
   <OBJECT class="DBAtomicCondition"><field val="reserved_loan_enabled"/><comparator val="3"/></OBJECT>
  </list_cond></conditions></filter></OBJECT>
 <OBJECT class="GUI_tagList"><gui_id val="{T}"/><label><loc_string val="Favoris"/></label></OBJECT>
</actions></OBJECT></panels></central_panel></layout></interface>)";

// Row 1 fills the columns that need converting: a price with spaces and a currency, a rating of
// 80, loan days, and a creation time in seconds. Row 2 is mostly null and carries the trash tag.
// The borrower column is written in mixed case because column names must match whatever their
// case.
constexpr const char* base_sql = R"(
CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, price TEXT, rating INTEGER, Reserved_Loan_Borrower TEXT,
  reserved_loan_date_start INTEGER, reserved_loan_date_end INTEGER, reserved_trash_tag INTEGER,
  reserved_date_creation INTEGER);
INSERT INTO book VALUES (1, 'Dune', ' 12.50 EUR ', 80, 'Ann', 2460000, 2460010, 0, 86400);
INSERT INTO book VALUES (2, 'Gone', NULL, NULL, NULL, NULL, NULL, 1, NULL);
)";

// A first-edition collection: one family of two cards (one in the trash), a cover, a gallery photo, a
// kept document, a system file, and files the import cannot place.
fs::path collection(const fs::path& dir) {
  const fs::path root = dir / "Books.quillex";
  put_bytes(root / "mask" / "book.xml", book_mask);
  // A family whose table the base lacks, and a mask cut short.
  put_bytes(
      root / "mask" / "toys.xml",
      R"(<mask><items><OBJECT class="MaskLayoutFieldStringData"><field_code val="name"/></OBJECT></items></mask>)");
  // This family has to vanish from the result without stopping the import of the others.
  put_bytes(root / "mask" / "wine.xml", "<mask><items><OBJECT class=");
  put_bytes(root / "interface.xml", interface_xml);
  // SQLite creates a missing database file but not its folder, so the folder has to exist before
  // the base is made.
  fs::create_directories(root / "datas");
  quillex::testing::library3_sql(root / "datas" / "db.sqlite3", base_sql);
  const fs::path card = root / "datas" / "datas_files" / "book" / "1";
  // The cover and the gallery photo differ in their last byte. Stored images are named from their
  // bytes, so equal contents would give one name and hide a lost image.
  put_bytes(card / "cover.jpg", "\xFF\xD8\xFF\x01");
  // A second file with the stem "cover" in the same card. The tests expect it neither among the
  // images nor among the unread files.
  put_bytes(card / "cover.png", "png");
  put_bytes(card / "gallery" / "p1.jpg", "\xFF\xD8\xFF\x02");
  put_bytes(card / "files" / "manual.pdf", "%PDF");
  // A system file, which is dropped silently: it is neither kept nor reported as unread.
  put_bytes(card / "files" / "Thumbs.db", "x");
  put_bytes(card / "other" / "a.txt", "x");
  // "x12" is not a card number, so the file belongs to no card and must be reported as unread.
  put_bytes(root / "datas" / "datas_files" / "book" / "x12" / "cover.jpg", "x");
  return root;
}

// The mask conversion labels the loan field "@loan label", and this file supplies the text for
// that key in each language.
fs::path labels_file(const fs::path& dir) {
  put_bytes(dir / "labels.json", R"({"fr": {"loan label": "Prêt"}, "en": {"loan label": "Loan"}})");
  return dir / "labels.json";
}

OpenRequest request(const fs::path& path, const fs::path& labels, std::string language = "fr") {
  return {path.string(), labels.string(), std::move(language), std::make_shared<JpegPlatform>()};
}

// Returns a copy of the line without its update stamps, so that tests can compare the rest in
// full. A missing line gives an empty value, which makes the comparison fail without following a
// null pointer.
json::Value stored(const model::lines::LineState& lines, std::string_view table, std::string_view id) {
  const json::Value* line = lines.get(table, id);
  if (!line) return json::Value();
  json::Value out = *line;
  out.as_object()->erase("updatedAt");
  out.as_object()->erase("updatedBy");
  return out;
}

// Used where only the set of names matters and not their order. Duplicates still count, since
// nothing is removed.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(FirstEditionImport, BringsAFolderWithItsFamilyListsCardsImagesAndFiles) {
  TempDir dir;
  const fs::path root = collection(dir.path());
  EXPECT_TRUE(import_recognizes(formats, "quillex1", root.string()));
  EXPECT_EQ(import_collection_name(formats, "quillex1", root.string()), "Books");
  auto source = ImportSource::open(formats, "quillex1", request(root, labels_file(dir.path())));
  ASSERT_TRUE(source) << source.error().text();

  auto preview = (*source)->preview();
  ASSERT_TRUE(preview) << preview.error().text();
  EXPECT_EQ(preview->name, "Books");
  EXPECT_EQ(preview->platform, "quillex1");
  // The count includes the card in the trash, which is also given on its own in the next line.
  EXPECT_EQ(preview->cards, 2u);
  EXPECT_EQ(preview->trashed_cards, 1u);
  // The cover and the gallery photo count. The second cover file and the one under "x12" do not.
  EXPECT_EQ(preview->images, 2u);

  auto staging = Staging::begin(dir / "data");
  ASSERT_TRUE(staging);
  auto counts = quillex::testing::import_into(**source, *staging);
  ASSERT_TRUE(counts) << counts.error().text();
  EXPECT_EQ(counts->at("cards"), 2);
  // "book" and "toys" make two. "toys" counts although the base has no table for it, since a
  // family comes from its mask.
  EXPECT_EQ(counts->at("families"), 2);
  EXPECT_TRUE(fs::exists(staging->images() / images::name_of("\xFF\xD8\xFF\x01")));
  EXPECT_TRUE(fs::exists(staging->images() / images::name_of("\xFF\xD8\xFF\x02")));

  // The same open source is read again into a scratch folder of its own, so this second reading
  // cannot mix with the files of the first import.
  auto again = Staging::begin(dir / "again");
  ASSERT_TRUE(again);
  auto contents = (*source)->contents(again->scratch().string(), "AT", "BY");
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->images.size(), 2u);
  // Labels are paths from the top of the collection, with forward slashes, and not full paths on
  // disk.
  EXPECT_EQ(contents->images[0].label, "datas/datas_files/book/1/cover.jpg");
  EXPECT_EQ(contents->images[0].kind, ImageKind::Field);
  EXPECT_EQ(contents->images[1].kind, ImageKind::Attached);
  ASSERT_EQ(contents->files.size(), 1u);
  EXPECT_EQ(contents->files[0].name, "manual.pdf");
  // The card id is built from the family code and the row id, so the same row gives the same id in
  // the files, cards, values and items.
  EXPECT_EQ(contents->files[0].card, "sample-book-1");
  // Only files that the import could not place are listed. The dropped system file and the second
  // cover are absent on purpose.
  EXPECT_EQ(sorted(contents->unread),
            sorted({"datas/datas_files/book/1/other/a.txt", "datas/datas_files/book/x12/cover.jpg"}));

  // From here on the checks read the store that the full import wrote, not the contents object
  // above.
  auto store = store::CollectionStore::open(staging->base().string(), false);
  ASSERT_TRUE(store);
  const model::lines::LineState lines = *store->all_lines();
  // Neither the mask nor the interface holds the name "Livre". It comes from what the import knows
  // about the code "book".
  EXPECT_EQ(stored(lines, "families", "book"),
            parsed(R"({"name":"Livre","rank":1,"icon":"book","category":"book"})"));
  EXPECT_EQ(stored(lines, "fields", "book.title"),
            parsed(R"({"familyId":"book","label":"Titre","type":"text","rank":2,"role":"title"})"));
  EXPECT_EQ(json::text_at(stored(lines, "families", "toys"), "name"), "Jouet");
  EXPECT_FALSE(lines.get("families", "wine"));
  EXPECT_EQ(json::text_at(stored(lines, "fields", "book.cover"), "type"), "image");
  // The label went from "@loan label" through the labels file to the French text.
  EXPECT_EQ(stored(lines, "fields", "book.reserved_loan"),
            parsed(R"({"familyId":"book","label":"Prêt","type":"loan","rank":5})"));
  // The mask has no such field. It is added to the family to hold the gallery photos of its cards.
  EXPECT_EQ(json::text_at(stored(lines, "fields", "book.attached_images"), "type"), "gallery");
  EXPECT_EQ(*json::field(stored(lines, "lists", "list.A"), "conditions"),
            parsed(R"([{"field":"book.reserved_loan","op":"lent"}])"));
  EXPECT_EQ(json::text_at(stored(lines, "lists", "list.T"), "kind"), "simple");

  // The 86400 seconds of the base are one day after the Unix epoch. The line has no trashedAt,
  // because the trash tag of row 1 is 0.
  EXPECT_EQ(stored(lines, "cards", "sample-book-1"),
            parsed(R"({"familyId":"book","createdAt":"1970-01-02T00:00:00.000Z"})"));
  // The base holds a tag but no time for it, so the time has to come from the import itself.
  EXPECT_EQ(json::text_at(stored(lines, "cards", "sample-book-2"), "trashedAt"), "2026-03-04T05:06:07.890Z");
  // The id of a value joins the card id and the full field id with a bar. The result is copied out
  // because the pointer refers to a local line that ends with the call.
  const auto value = [&](std::string_view field) {
    const json::Value line = stored(lines, "values", "sample-book-1|book." + std::string(field));
    const json::Value* found = json::field(line, "value");
    return found ? *found : json::Value();
  };
  EXPECT_EQ(value("title"), json::Value("Dune"));
  // The text ' 12.50 EUR ' has lost its spaces and currency and become a number.
  EXPECT_EQ(value("price"), json::Value(12.5));
  // The 80 in the base becomes 4, one point for each 20.
  EXPECT_EQ(value("rating"), json::Value(4.0));
  // The card stores the image under the same name as the file in the staging folder, and that name
  // is what links the two.
  EXPECT_EQ(value("cover"), json::Value(images::name_of("\xFF\xD8\xFF\x01")));
  // The loan columns hold Julian day numbers. 2460000 and 2460010 are ten days apart, as are the
  // two dates here.
  EXPECT_EQ(value("reserved_loan"),
            parsed(R"({"borrower":"Ann","loanDate":"2023-02-24","returnDate":"2023-03-06"})"));
  // The last part of the key is the fingerprint of the image's name, not of its bytes.
  const std::string gallery_item =
      "sample-book-1|book.attached_images|" + fingerprint::of(images::name_of("\xFF\xD8\xFF\x02"));
  EXPECT_TRUE(lines.get("items", gallery_item));

  // The user's base was only read.
  auto original = sqlite::open(root / "datas" / "db.sqlite3", sqlite::Database::Opening::read_only);
  ASSERT_TRUE(original);
  // The loan repair adds a reserved_loan column, so finding one here would mean that it ran on the
  // original instead of the copy.
  EXPECT_FALSE(sqlite::columns(*original, "book")->contains("reserved_loan"));
}

// The same collection zipped by Python's zipfile, from inside its folder or with the folder at the top of
// the ZIP, imports as the folder does.
TEST(FirstEditionImport, BringsTheFolderZippedWithOrWithoutItsTopFolder) {
  TempDir dir;
  const fs::path root = collection(dir.path());
  const fs::path labels = labels_file(dir.path());
  for (const bool with_top : {false, true}) {
    const fs::path zipped = dir / (with_top ? "Books.quillex.zip" : "Inside.zip");
    // os.walk yields file names and the script writes only those, so the ZIP has no entries for
    // folders and the import must work them out from the paths. With the top folder an entry reads
    // "Books.quillex/mask/book.xml", and without it "mask/book.xml".
    ASSERT_TRUE(quillex::testing::python_zip(
        zipped, "import os\nroot = " + std::string("'") + root.string() + "'\n" +
                    "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "    for folder, _, names in os.walk(root):\n"
                    "        for name in names:\n"
                    "            path = os.path.join(folder, name)\n"
                    "            inside = os.path.relpath(path, os.path.dirname(root) if " +
                    (with_top ? "True" : "False") +
                    " else root)\n"
                    "            z.write(path, inside)\n"));
    EXPECT_TRUE(import_recognizes(formats, "quillex1", zipped.string())) << zipped;
    // Without a top folder the ZIP's own name is the only source, less its ending. In the other
    // case ".quillex" is taken off as well.
    EXPECT_EQ(import_collection_name(formats, "quillex1", zipped.string()), with_top ? "Books" : "Inside");
    // A ZIP reports no time of change, whereas a folder reports that of its base.
    EXPECT_FALSE(import_modified(formats, "quillex1", zipped.string()));
    auto source = ImportSource::open(formats, "quillex1", request(zipped, labels));
    ASSERT_TRUE(source) << source.error().text();
    auto preview = (*source)->preview();
    ASSERT_TRUE(preview) << preview.error().text();
    EXPECT_EQ(preview->cards, 2u);
    EXPECT_EQ(preview->images, 2u);
    // Each pass gets its own staging folder, so the second cannot succeed on images left by the
    // first.
    auto staging = Staging::begin(dir / (with_top ? "top" : "inside"));
    ASSERT_TRUE(staging);
    auto counts = quillex::testing::import_into(**source, *staging);
    ASSERT_TRUE(counts) << counts.error().text();
    EXPECT_EQ(counts->at("cards"), 2);
    EXPECT_EQ(counts->at("families"), 2);
    EXPECT_TRUE(fs::exists(staging->images() / images::name_of("\xFF\xD8\xFF\x02")));
  }
  // A ZIP of a fourth-edition collection, or of two first-edition folders, is not one.
  const fs::path two = dir / "two.zip";
  // The entries lie under "a/x" and "b/x", so there is no single top folder from which to read one
  // collection.
  ASSERT_TRUE(quillex::testing::python_zip(two,
                                           "with zipfile.ZipFile(out, 'w') as z:\n"
                                           "    for top in ('a', 'b'):\n"
                                           "        z.writestr(top + '/x/datas/db.sqlite3', b'')\n"
                                           "        z.writestr(top + '/x/mask/book.xml', b'<mask/>')\n"));
  EXPECT_FALSE(import_recognizes(formats, "quillex1", two.string()));
}

TEST(FirstEditionSource, RecognisesNamesAndRefusesWhatIsNotAFirstEditionFolder) {
  TempDir dir;
  const fs::path labels = labels_file(dir.path());
  // The base is an empty file and the masks hold no items, which is enough because recognition
  // goes by names and places, not by contents. An empty mask name leaves the mask folder out.
  const auto make = [&](const std::string& name, std::string_view mask) {
    const fs::path root = dir / name;
    put_bytes(root / "datas" / "db.sqlite3", "");
    if (!mask.empty()) put_bytes(root / "mask" / std::string(mask), "<mask/>");
    return root;
  };
  const fs::path upper = make("Upper", "Book.XML");
  // The ending of a mask file matches in any case.
  EXPECT_TRUE(Quillex1Source::recognizes(upper));
  const fs::path fourth = make("Fourth", "book.xml");
  // This file marks the folder as another edition, although it has a base and a mask as a
  // first-edition folder does.
  put_bytes(fourth / "quillex_project.xml", "<p/>");
  const fs::path empty_masks = make("EmptyMasks", "");
  fs::create_directories(empty_masks / "mask");
  const fs::path text_only = make("TextOnly", "notes.txt");
  // The link leads to a folder that is itself accepted, so its refusal is due to the link alone.
  fs::create_symlink(upper, dir / "link");
  put_bytes(dir / "NoBase" / "mask" / "book.xml", "<mask/>");
  // Each entry lacks one condition: no mask file, no base, nothing at that path, or a plain file
  // in place of a folder. Opening must refuse whatever recognition refuses.
  for (const fs::path& refused : {fourth, empty_masks, text_only, dir / "link", dir / "NoBase",
                                  dir / "absent", dir / "labels.json", make("NoMask", "")}) {
    EXPECT_FALSE(Quillex1Source::recognizes(refused)) << refused;
    const auto opened = ImportSource::open(formats, "quillex1", request(refused, labels));
    EXPECT_EQ(opened.error().kind, ImportProblem::Kind::NotAnArchive) << refused;
  }
  // The folder used here is accepted, so the problem can only come from the labels. They are read
  // on opening, and the message starts with the path of the file at fault.
  put_bytes(dir / "broken.json", "[]");
  EXPECT_EQ(ImportSource::open(formats, "quillex1", request(upper, dir / "broken.json")).error(),
            ImportProblem::io((dir / "broken.json").string() + ": not a JSON object"));

  // None of these paths exist, so the name comes from the path alone. ".quillex" is removed in any
  // case, while ".qlx" stays. A path with a trailing slash has an empty last part, so the part
  // before it must be used.
  for (const auto& [name, shown] : {std::pair{"Comics.quillex", "Comics"},
                                    {"Comics.QUILLEX", "Comics"},
                                    {"Comics.qlx", "Comics.qlx"},
                                    {"Comics.quillex/", "Comics"}}) {
    EXPECT_EQ(Quillex1Source::collection_name(dir / name), shown) << name;
  }
  EXPECT_EQ(Quillex1Source::modified(upper), modified_ms(upper / "datas" / "db.sqlite3"));
  EXPECT_FALSE(Quillex1Source::modified(dir / "absent"));
}

TEST(FirstEditionSource, SortsTheFilesOfCardsIntoImagesKeptFilesAndUnread) {
  TempDir dir;
  const fs::path root = dir / "C";
  const std::string card = "datas/datas_files/book/12/";
  // Twelve paths go in. One becomes an image, two are kept, six are unread, and three appear
  // nowhere: the second cover, the system file and the base itself.
  for (const std::string& name :
       {card + "cover.JPG", card + "cover.png", card + "gallery/p1.png", card + "files/manual.pdf",
        card + "files/Thumbs.db", std::string("datas/datas_files/book/x12/cover.jpg"), card + "other/a.txt",
        card + "files/a/b.txt", std::string("datas/datas_files/book/13"),
        std::string("datas/datas_files/book/-3/cover.jpg"),
        "datas/datas_files/book/" + std::string(20, '9') + "/cover.jpg", std::string("datas/db.sqlite3")}) {
    put_bytes(root / name, "x");
  }
  const auto files = SourceFiles::folder(root);
  ASSERT_TRUE(files);
  const DataFiles found = files_and_images(*files);
  // "cover.JPG" wins over "cover.png" and gives the field name "cover", with the ending removed
  // whatever its case.
  ASSERT_EQ(found.images.size(), 1u);
  EXPECT_EQ(found.images[0].part, "book");
  EXPECT_EQ(found.images[0].card, 12u);
  EXPECT_EQ(found.images[0].name, "cover");
  std::vector<std::string> kept;
  for (const CardFile& file : found.files) kept.push_back(file.name);
  // A photo from the gallery folder lands among the kept files at this stage, next to the manual.
  EXPECT_EQ(sorted(kept), sorted({"manual.pdf", "p1.png"}));
  // Card numbers must be plain digits that fit: "-3" has a sign, and twenty nines exceed 64 bits.
  // "book/13" is a file where a card's folder belongs, and "files/a/b.txt" lies one folder too
  // deep.
  EXPECT_EQ(sorted(found.unread),
            sorted({"datas/datas_files/book/x12/cover.jpg", card + "other/a.txt", card + "files/a/b.txt",
                    "datas/datas_files/book/13", "datas/datas_files/book/-3/cover.jpg",
                    "datas/datas_files/book/" + std::string(20, '9') + "/cover.jpg"}));
}

TEST(FirstEditionSource, ReadsItsMasksInNameOrderWithinTheirBound) {
  TempDir dir;
  const fs::path root = dir / "C";
  put_bytes(root / "mask" / "toys.xml", "<mask/>");
  put_bytes(root / "mask" / "book.xml", "<mask/>");
  put_bytes(root / "mask" / "notes.txt", "<mask/>");
  put_bytes(root / "mask" / "sub" / "cars.xml", "<mask/>");
  put_bytes(root / "interface.xml", "<interface/>");
  // The folder is listed anew on each call, so the changes made between the calls below are seen.
  const auto read = [&] { return read_project(SourceFiles::folder(root).value(), "fr"); };
  const auto names = [](const json::Value& project) {
    std::vector<std::string> out;
    for (const json::Value& mask : *json::field(*json::field(project, "mask_data_set"), "masks")->as_array())
      out.push_back(*json::text_at(mask, "name"));
    return out;
  };
  auto project = read();
  ASSERT_TRUE(project);
  // "toys" was written first, so this order comes from the names. Text files and masks in
  // subfolders are passed over, while a mask without items still counts.
  EXPECT_EQ(names(*project), (std::vector<std::string>{"book", "toys"}));
  EXPECT_TRUE(json::field(*project, "panel_filters"));

  // A description over 64 MiB: the interface is left out, a mask stops the reading.
  fs::resize_file(root / "interface.xml", (64 << 20) + 1);
  project = read();
  ASSERT_TRUE(project);
  EXPECT_FALSE(json::field(*project, "panel_filters"));
  // Unlike a mask that is cut short, which is skipped, a mask over the bound fails the whole
  // reading.
  fs::resize_file(root / "mask" / "toys.xml", (64 << 20) + 1);
  EXPECT_EQ(read().error().kind, ImportProblem::Kind::DamagedStructure);
  // Without masks there are no families to build, so a missing folder is a problem and not an
  // empty project.
  fs::remove_all(root / "mask");
  EXPECT_EQ(read().error().kind, ImportProblem::Kind::DamagedStructure);
}

TEST(FirstEditionSource, DamagedInputsGiveTheirProblemsAndLeaveNothingBehind) {
  TempDir dir;
  const fs::path root = collection(dir.path());
  // The base is no longer a database, yet opening the source must still succeed. The damage only
  // shows once the base is read.
  put_bytes(root / "datas" / "db.sqlite3", std::string(4096, 'x'));
  auto source = ImportSource::open(formats, "quillex1", request(root, labels_file(dir.path())));
  ASSERT_TRUE(source);
  {
    // preview is given no scratch folder, so anything it writes goes to the temporary folder.
    // Pointing that at an empty folder of the test's own shows that a failed preview leaves
    // nothing there.
    const PrivateTemporaryFolder temporary(dir / "tmp");
    EXPECT_EQ((*source)->preview().error().kind, ImportProblem::Kind::DamagedStructure);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
  auto staging = Staging::begin(dir / "data");
  ASSERT_TRUE(staging);
  EXPECT_EQ((*source)->contents(staging->scratch().string(), "AT", "BY").error().kind,
            ImportProblem::Kind::DamagedStructure);

  const auto files = SourceFiles::folder(root).value();
  // Indexes run from 0 to count - 1, so count is the first one out of range. Both read and copy
  // have to refuse it with a problem.
  const std::uint64_t count = files.files().size();
  EXPECT_EQ((*source)->read(count).error(), ImportProblem::of(ImportProblem::Kind::Damaged));
  EXPECT_EQ((*source)->read(count).error().text(), "damaged file");
  EXPECT_EQ((*source)->copy(count, (dir / "out").string()).error().kind, ImportProblem::Kind::Damaged);

  put_bytes(root / "mask" / "book.xml", "<mask><items>");
  fs::remove(root / "interface.xml");
  // The sound base is built under another name and then renamed over the damaged one, because
  // SQLite cannot run statements on a file that is not a database.
  quillex::testing::library3_sql(root / "datas" / "base2.sqlite3", base_sql);
  fs::rename(root / "datas" / "base2.sqlite3", root / "datas" / "db.sqlite3");
  auto reopened = ImportSource::open(formats, "quillex1", request(root, labels_file(dir.path())));
  ASSERT_TRUE(reopened);
  auto preview = (*reopened)->preview();
  ASSERT_TRUE(preview) << preview.error().text();
  // The base still has two rows in "book", but its mask cannot be read, so the family is absent
  // and its cards are not counted. A broken mask and a missing interface are no reason to fail.
  EXPECT_EQ(preview->cards, 0u);
}

TEST(FirstEditionBase, RepairsLoansAndPricesOfTheCopyOnly) {
  TempDir dir;
  const fs::path copy = dir / "copy.sqlite3";
  // Each table covers one case: column names in other cases with a price column of mixed types, a
  // table name holding a quote that must be escaped in SQL, a loan already in the new form, and a
  // loan without its end date.
  quillex::testing::library3_sql(copy, R"(
    CREATE TABLE book (id INTEGER PRIMARY KEY, RESERVED_LOAN_BORROWER TEXT, reserved_loan_date_start INTEGER,
      reserved_loan_date_end INTEGER, Price, value TEXT);
    INSERT INTO book VALUES (1, 'Ann', 10, 20, ' 12 EUR ', '5 USD'), (2, NULL, NULL, NULL, ' 15 ', ''),
      (3, 'Bob', 1, 2, 7, NULL), (4, NULL, NULL, NULL, '', NULL);
    CREATE TABLE "he""y" (id INTEGER PRIMARY KEY, reserved_loan_borrower TEXT, reserved_loan_date_start INTEGER,
      reserved_loan_date_end INTEGER);
    INSERT INTO "he""y" VALUES (1, 'Cy', 3, 4);
    CREATE TABLE done (id INTEGER PRIMARY KEY, reserved_loan TEXT, reserved_loan_borrower TEXT,
      reserved_loan_date_start INTEGER, reserved_loan_date_end INTEGER);
    CREATE TABLE half (id INTEGER PRIMARY KEY, reserved_loan_borrower TEXT, reserved_loan_date_start INTEGER);
  )");
  // The masks sit here in an "items" list inside an object, a second accepted shape beside the
  // plain array. A family without a table, an entry that is no object and one without a name must
  // be passed over.
  const json::Value project = parsed(R"({"mask_data_set":{"masks":{"items":[
    {"name":"book","items":[{"reserved_class":"MaskItem_Price_Data","db_name":"Price"}]},
    {"name":"he\"y"},{"name":"done"},{"name":"half"},{"name":"absent"},"odd",{"items":[]}]}}})");
  ASSERT_TRUE(repair_base(copy, project));

  auto db = sqlite::open(copy, sqlite::Database::Opening::read_only).value();
  using Rows = std::vector<std::vector<sqlite::SqlValue>>;
  // Borrower, start and end become reserved_loan, reserved_loan___2 and reserved_loan___3. Only
  // "Price" is declared as a price, so "5 USD" in "value" stays as it is. The price column has no
  // declared type, so SQLite keeps the cleaned "12" as text and the 7 as an integer.
  EXPECT_EQ(
      sqlite::rows(
          db,
          R"(SELECT reserved_loan, reserved_loan___2, reserved_loan___3, price, value FROM book ORDER BY id)")
          .value(),
      (Rows{{"Ann", std::int64_t{10}, std::int64_t{20}, "12", "5 USD"},
            {std::monostate{}, std::monostate{}, std::monostate{}, "15", ""},
            {"Bob", std::int64_t{1}, std::int64_t{2}, std::int64_t{7}, std::monostate{}},
            {std::monostate{}, std::monostate{}, std::monostate{}, "", std::monostate{}}}));
  EXPECT_EQ(sqlite::rows(db, R"(SELECT reserved_loan, reserved_loan___3 FROM "he""y")").value(),
            (Rows{{"Cy", std::int64_t{4}}}));
  // An existing reserved_loan column means that there is nothing to repair, so the other two
  // columns must not appear either.
  EXPECT_FALSE(sqlite::columns(db, "done")->contains("reserved_loan___2"));
  // The repair needs the borrower and both dates. With one missing the table is left alone.
  EXPECT_FALSE(sqlite::columns(db, "half")->contains("reserved_loan"));

  // A project without masks, or whose masks are no list, repairs nothing.
  for (const char* without :
       {"{}", R"({"mask_data_set":{"masks":{"other":1}}})", R"({"mask_data_set":[]})"}) {
    // These shapes mean that there is nothing to do, which counts as success and not as a problem.
    EXPECT_TRUE(repair_base(copy, parsed(without))) << without;
  }
  // The folder of the copy does not exist, so the base cannot be opened, and that is reported as
  // an Io problem and not as damage.
  EXPECT_EQ(repair_base(dir / "missing" / "copy.sqlite3", project).error().kind, ImportProblem::Kind::Io);
}

}  // namespace
}  // namespace quillex::import::quillex1
