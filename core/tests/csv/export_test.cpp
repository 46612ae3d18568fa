/*
 * Exports small collections to CSV folders and checks the files, the counts, the progress reports
 * and the failures. Helpers build the lines of families, fields, cards, values and elements in a
 * LineState, make_base stores them in a SQLite base, and csv_write turns that base into a folder.
 * The results are then compared as bytes, read by Python's csv module, or imported again through
 * CsvSource. The ExportPlatform of each test supplies the images, records progress and can stop
 * the export or limit its room, so it is set up before the export runs. The later tests also call
 * the writer's inner parts directly: the line sources, the block writer and the reading back.
 */
#include "csv/export.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "archive/format.hpp"
#include "archive/store_line_source.hpp"
#include "csv/block_writer.hpp"
#include "csv/cells.hpp"
#include "csv/source.hpp"
#include "fixture.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::csv {
namespace {

using json::Value;
using model::lines::LineState;
using quillex::testing::file_bytes;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;
using quillex::testing::csv::ExportPlatform;
using quillex::testing::csv::ImportImages;
using quillex::testing::csv::make_base;
using ArchiveProblemKind = archive::ArchiveProblem::Kind;

json::Value line(std::initializer_list<json::Object::value_type> members) {
  return Value(json::Object(members));
}

// The family is fixed to "books"; tests with other families put their field lines by hand. The
// rank orders the columns where no layout does, and `more` carries what only some types have, such
// as choices, options or a trash date.
void field(LineState& lines, std::string id, std::string label, std::string type, double rank,
           std::initializer_list<json::Object::value_type> more = {}) {
  json::Object members{
      {"familyId", Value("books")}, {"label", Value(label)}, {"type", Value(type)}, {"rank", Value(rank)}};
  for (const auto& member : more) members.insert(member);
  lines.put("fields", id, Value(std::move(members)));
}

// The id joins card and field, so a card has one value line for a field. The line names both again
// as members, which is how a reader finds them without taking the id apart.
void value(LineState& lines, const std::string& card, const std::string& field, Value v) {
  lines.put("values", card + "." + field,
            line({{"cardId", Value(card)}, {"fieldId", Value(field)}, {"value", v}}));
}

// The fingerprint of the text is part of the id, so that several elements of one field keep
// separate lines: "a", "b" and "=x" under one field make three. The same text given twice for one
// card and field falls on one id. The order of the elements comes from the rank alone, not from
// the order of the calls.
void item(LineState& lines, const std::string& card, const std::string& field, const std::string& text,
          double rank) {
  lines.put("items", card + "." + field + "." + fingerprint::of(text),
            line({{"cardId", Value(card)},
                  {"fieldId", Value(field)},
                  {"text", Value(text)},
                  {"rank", Value(rank)}}));
}

// A family with a field of every type, and the values its first card holds by label.
struct Books {
  LineState lines;
  // Keyed by label rather than by field id, because what is read back after an import is matched
  // by label.
  std::map<std::string, Value> values;
  std::map<std::string, std::vector<std::string>> items;
  // The names the platform gave to the two images; values and elements refer to an image by this
  // name.
  std::string cover, back;

  // Adds its images to the platform at once, so the callers set platform.images before they build
  // it.
  explicit Books(ExportPlatform& platform) {
    cover = platform.add_image("cover bytes");
    back = platform.add_image("back bytes");
    lines.put("families", "books", line({{"name", Value("Livres")}, {"rank", Value(1)}}));
    // The position in this list becomes the rank, and "f" followed by the label becomes the field
    // id. These 14 fields and the closing [created] column make the 15 columns that the Python
    // test counts; a field added here changes that count.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Titre", "text"},       {"Résumé", "longText"}, {"Genre", "choice"},     {"Mots", "tags"},
        {"Année", "number"},     {"Prix", "price"},      {"Parution", "date"},    {"Lu", "dateTime"},
        {"Possédé", "checkbox"}, {"Note", "stars"},      {"Couverture", "image"}, {"Galerie", "gallery"},
        {"Prêt", "loan"},        {"Site", "url"}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& [label, type] = fields[i];
      if (type == "choice") {
        // The second choice contains a semicolon, which the column header also uses between
        // choices, so the header has to quote it: Genre [choice: Roman; "Science; fiction"].
        field(lines, "f" + label, label, type, double(i),
              {{"choices", json::array({"Roman", "Science; fiction"})}});
      } else if (type == "stars") {
        field(lines, "f" + label, label, type, double(i), {{"options", json::object({{"stars", 10}})}});
      } else {
        field(lines, "f" + label, label, type, double(i));
      }
    }
    // A field in the trash gets no column, which is why the header stays at 15 cells.
    field(lines, "fOld", "Ancien", "text", 99, {{"trashedAt", Value("2025-01-01T00:00:00.000Z")}});
    lines.put("cards", "c1",
              line({{"familyId", Value("books")}, {"createdAt", Value("2024-01-02T10:00:00.000Z")}}));
    // Several of these are awkward for CSV on purpose: spaces at both ends, a leading "=" that a
    // spreadsheet would take for a formula, a line break, quotes and semicolons inside the text.
    // The loan leaves out its loan date, so that an empty place in the middle of its cell is
    // covered.
    values = {{"Titre", Value("  Dune ")},
              {"Résumé", Value("=SUM(A1)\nsecond; line \"q\"")},
              {"Genre", Value("Science; fiction")},
              {"Année", Value(1965)},
              {"Prix", Value(12.5)},
              {"Parution", Value("1965-08-01")},
              {"Lu", Value("2024-03-05T13:07:09.250Z")},
              {"Possédé", Value(true)},
              {"Note", Value(7)},
              {"Couverture", Value(cover)},
              {"Prêt", json::object({{"borrower", "Ann"}, {"returnDate", "2024-05-01"}})},
              {"Site", Value("https://example.org/dune")}};
    for (const auto& [label, v] : values) value(lines, "c1", "f" + label, v);
    // The gallery puts the back before the cover, and the cover is also the value of "Couverture".
    // The image is thus used twice but must be copied once, and the order of the gallery must
    // survive.
    items = {{"Mots", {"a", "b", "=x"}}, {"Galerie", {back, cover}}};
    for (const auto& [label, texts] : items) {
      for (std::size_t i = 0; i < texts.size(); ++i) item(lines, "c1", "f" + label, texts[i], double(i + 1));
    }
    value(lines, "c1", "fAncien", Value("gone"));
  }
};

struct ReadBack {
  std::map<std::string, Value> values;
  std::map<std::string, std::vector<std::string>> items;
};

// The first card of the first family of an exported folder, by field label, read through a CSV source.
ReadBack imported(const std::string& folder) {
  ImportImages platform;
  auto source = csv::import::CsvSource::open(folder, "fr", platform);
  EXPECT_TRUE(source) << source.error().text();
  // EXPECT does not leave the function, and GoogleTest's ASSERT macros cannot be used in one that
  // returns a value, so the failure is turned into an empty result here before the source is
  // dereferenced.
  if (!source) return {};
  std::map<std::uint64_t, std::string> names;
  for (std::uint64_t entry = 0; entry < (*source).parsed()->images.size(); ++entry) {
    // The import refers to images by entry number until it is given their names. The SHA-256 of
    // the file's bytes is the name the export side uses too, so equal bytes give back the same
    // value as in Books.
    names[entry] = fingerprint::sha256(file_bytes((*source).parsed()->images[entry].text));
  }
  // Two sets of lines come back: the first holds the fields, the second the cards' values and
  // elements. The labels have to be gathered from the first before the second can be read.
  auto [model, cards] =
      csv::import::lines((*source).parsed()->families, names, "2026-02-01T00:00:00.000Z", "dev");
  std::map<std::string, std::string> labels;
  for (auto [id, field] : *model.table("fields")) labels[std::string(id)] = *json::text_at(*field, "label");
  ReadBack read;
  for (auto [id, v] : *cards.table("values")) {
    if (*json::text_at(*v, "cardId") == "csv-1-1")
      read.values[labels[*json::text_at(*v, "fieldId")]] = *v->find("value");
  }
  // The table may be absent, when the import made no element at all.
  if (const auto* items = cards.table("items")) {
    // The lines do not come in the order of their ranks, so they are sorted through a map first.
    // Two elements of one field with the same rank would replace one another here; the elements
    // compared this way therefore need distinct ranks.
    std::map<std::string, std::map<double, std::string>> ranked;
    for (auto [id, v] : *items) {
      if (*json::text_at(*v, "cardId") != "csv-1-1") continue;
      ranked[labels[*json::text_at(*v, "fieldId")]][*v->find("rank")->as_double()] =
          *json::text_at(*v, "text");
    }
    for (auto& [label, texts] : ranked) {
      for (auto& [rank, text] : texts) read.items[label].push_back(text);
    }
  }
  return read;
}

TEST(CsvExport, EveryFieldTypeSurvivesExportThenImport) {
  // Each separator gets its own folder, base and platform, so no name is taken by the round
  // before. The semicolon and the comma both occur in the cells or headers and test the quoting;
  // the tab also changes the extension to .tsv.
  for (const CsvSeparator separator : {CsvSeparator::Semicolon, CsvSeparator::Comma, CsvSeparator::Tab}) {
    TempDir dir;
    ExportPlatform platform;
    platform.images = dir / "large";
    Books books(platform);
    make_base(dir / "base.sqlite", books.lines);
    std::filesystem::create_directories(dir / "out");
    auto written = csv::csv_write(
        {(dir / "out").string(), "Livres", (dir / "base.sqlite").string(), separator, "fr"}, platform);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(written->folder, (dir / "out" / "Livres (CSV)").string());
    EXPECT_EQ(written->families, 1u);
    EXPECT_EQ(written->cards, 1u);
    // Three uses, two images: the cover stands in both the image field and the gallery.
    EXPECT_EQ(written->images, 2u);
    EXPECT_TRUE(written->images_missing.empty());
    const std::string file = separator == CsvSeparator::Tab ? "Livres.tsv" : "Livres.csv";
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(written->folder) / file));
    // Images are named after the card's title with its outer spaces removed: "  Dune " gives
    // "Dune.jpg", and the next image of the same card gets "Dune 2.jpg". The title's own cell
    // keeps its spaces.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::path(written->folder) / "images/Livres/Dune.jpg"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(written->folder) /
                                                 "images/Livres/Dune 2.jpg"));

    const ReadBack read = imported(written->folder);
    // The import must undo what the export did to protect a cell. The summary, for example, is
    // written with an apostrophe before its "=" and has to come back without it.
    for (const auto& [label, v] : books.values) {
      const Value expected = label == "Titre" ? Value("  Dune ") : v;
      EXPECT_TRUE(read.values.contains(label) && json::same(read.values.at(label), expected))
          << label << ": " << (read.values.contains(label) ? json::canonical(read.values.at(label)) : "none");
    }
    EXPECT_EQ(read.items.at("Mots"), books.items.at("Mots"));
    EXPECT_EQ(read.items.at("Galerie"), books.items.at("Galerie"));
    EXPECT_FALSE(read.values.contains("Ancien"));
  }
}

TEST(CsvExport, WritesAFileThatPythonsCsvReadsCellForCell) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  Books books(platform);
  make_base(dir / "base.sqlite", books.lines);
  auto written = csv::csv_write(
      {dir.path().string(), "Livres", (dir / "base.sqlite").string(), CsvSeparator::Semicolon, "en"},
      platform);
  ASSERT_TRUE(written) << written.error().text();
  const std::string file = (std::filesystem::path(written->folder) / "Livres.csv").string();
  // The utf-8-sig encoding drops the byte order mark, which would otherwise stick to the first
  // header. The empty newline argument leaves line breaks to the csv module, so that the one
  // inside the quoted summary is kept as it is.
  const std::string script =
      "import csv,json,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
      "json.dump(rows,open(sys.argv[2],'w'))\n";
  put_bytes(dir / "read.py", script);
  const std::string out = (dir / "rows.json").string();
  // Needs python3 on the path of the machine that runs the tests; without it the shell returns a
  // status other than zero and the test stops here.
  ASSERT_EQ(std::system(("python3 " + (dir / "read.py").string() + " '" + file + "' '" + out + "'").c_str()),
            0);
  const auto rows = json::decode(file_bytes(out));
  ASSERT_TRUE(rows && rows->as_array() && rows->as_array()->size() == 2);
  const json::Array& header = *(*rows->as_array())[0].as_array();
  const json::Array& card = *(*rows->as_array())[1].as_array();
  // Both sizes are asserted before the loop below, which uses one index for the header and the
  // card.
  ASSERT_EQ(header.size(), 15u);
  ASSERT_EQ(card.size(), 15u);
  // The whole cell of the summary is guarded by an apostrophe. The price 12.5 is written with a
  // decimal comma, which cannot be confused with the semicolon between cells. The loan has three
  // places, and the middle one stays empty because no loan date was given.
  const std::map<std::string, std::string> expected = {
      {"Titre [text]", "  Dune "},
      {"Résumé [long text]", "'=SUM(A1)\nsecond; line \"q\""},
      {"Genre [choice: Roman; \"Science; fiction\"]", "Science; fiction"},
      {"Mots [tags]", "a;b;=x"},
      {"Année [number]", "1965"},
      {"Prix [price]", "12,5"},
      {"Note [rating: 10]", "7"},
      {"Possédé [checkbox]", "Yes"},
      {"Couverture [image]", "images/Livres/Dune.jpg"},
      {"Galerie [gallery]", "images/Livres/Dune 2.jpg;images/Livres/Dune.jpg"},
      {"Prêt [loan]", "Ann;;2024-05-01"},
      {"[created]", ""}};
  std::map<std::string, std::string> got;
  for (std::size_t i = 0; i < header.size(); ++i) got[*header[i].as_string()] = *card[i].as_string();
  for (const auto& [column, cell] : expected) {
    if (column == "[created]") {
      // The instant is written in the zone of the machine, so only the start of the date is fixed.
      // 10:00 UTC on 2 January falls between 1 and 3 January, from UTC-12 to UTC+14, and all of
      // these begin with "2024-01-0".
      EXPECT_TRUE(got.contains(column) && got[column].starts_with("2024-01-0")) << got[column];
    } else {
      EXPECT_EQ(got[column], cell) << column;
    }
  }
  // Only the whole cell is guarded: a tag that begins with "=" inside it stays as it is.
  EXPECT_EQ(*header.back().as_string(), "[created]");
}

// Cards of two families in the order of creation, one in the trash, one without its family, one blank.
LineState ordered_collection() {
  LineState lines;
  lines.put("families", "a", line({{"name", Value("Films")}, {"rank", Value(1)}}));
  // Differs from the first family only by the case of a letter, so its file must be numbered,
  // "films 2.csv". It has no fields and no cards, which leaves a header with the created column
  // alone.
  lines.put("families", "b", line({{"name", Value("films")}, {"rank", Value(2)}}));
  lines.put("fields", "t",
            line({{"familyId", Value("a")},
                  {"label", Value("Titre")},
                  {"type", Value("text")},
                  {"rank", Value(1)}}));
  // Its rank is lower than that of "Titre", yet its column comes second: it has no place in the
  // layout, and fields placed there go first.
  lines.put("fields", "n",
            line({{"familyId", Value("a")},
                  {"label", Value("Hors grille")},
                  {"type", Value("text")},
                  {"rank", Value(0)}}));
  // A type the export does not know: the header shows the label without a type in brackets, and
  // the value is written as JSON.
  lines.put("fields", "o",
            line({{"familyId", Value("a")},
                  {"label", Value("Autre")},
                  {"type", Value("rainbow")},
                  {"rank", Value(2)}}));
  lines.put(
      "layouts", "a",
      line({{"columns", Value(12)},
            {"tabs", json::array({json::object(
                         {{"title", "x"},
                          {"items", json::array({json::object(
                                        {{"field", "t"}, {"x", 0}, {"y", 0}, {"w", 4}, {"h", 1}})})}})})}}));
  // A null creation or title leaves the member or the value line out altogether, rather than
  // storing an empty one.
  const auto card = [&](const char* id, const char* family, const char* created, const char* title) {
    json::Object members{{"familyId", Value(family)}};
    if (created) members.emplace("createdAt", Value(created));
    lines.put("cards", id, Value(std::move(members)));
    if (title) value(lines, id, "t", Value(title));
  };
  // The ids run against the creations here, c1 being newer than c2, so that rows ordered by id
  // alone would fail the test.
  card("c1", "a", "2024-01-02T10:00:00.000Z", "new");
  card("c2", "a", "2023-12-31T09:00:00.000Z", "old");
  card("c3", "a", nullptr, "undated");
  card("c4", "a", nullptr, nullptr);
  card("c5", "missing", "2024-01-01T00:00:00.000Z", "orphan");
  lines.put("cards", "c6",
            line({{"familyId", Value("a")}, {"trashedAt", Value("2025-01-01T00:00:00.000Z")}}));
  // Its JSON text contains quotes, so the cell is quoted and each inner quote doubled:
  // "{""k"":1}".
  value(lines, "c1", "o", json::object({{"k", 1}}));
  return lines;
}

TEST(CsvExport, PlansFilesColumnsAndCardsInTheirOrder) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  make_base(dir / "base.sqlite", ordered_collection());
  // The slash in the name must not split the path: the last part of the exported folder has to be
  // the whole name that csv_folder_name gives.
  const csv::CsvWriteRequest request{dir.path().string(), "Ciné/Club", (dir / "base.sqlite").string(),
                                     CsvSeparator::Comma, "en"};
  auto first = csv::csv_write(request, platform);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->families, 2u);
  // Six cards were stored. The one in the trash and the one whose family does not exist are left
  // out, while the blank one counts and gets a row.
  EXPECT_EQ(first->cards, 4u);
  EXPECT_EQ(std::filesystem::path(first->folder).filename(), csv::csv_folder_name("Ciné/Club"));
  // Computes the expected text in the system's zone as the export does, so the comparison of bytes
  // holds whatever the zone of the machine.
  const auto created = [](const char* instant) {
    return csv::cells::instant_text(*instant::milliseconds(instant), zone::Zone::system());
  };
  // Dated cards come first, from the oldest: "old", then "new". The undated ones follow. The blank
  // card still gives a row, made of three separators for its four empty cells.
  EXPECT_EQ(file_bytes(std::filesystem::path(first->folder) / "Films.csv"),
            "\xEF\xBB\xBF"
            "Titre [text],Hors grille [text],Autre,[created]\r\n"
            "old,,," +
                created("2023-12-31T09:00:00.000Z") + "\r\n" + "new,,\"{\"\"k\"\":1}\"," +
                created("2024-01-02T10:00:00.000Z") + "\r\n" +
                "undated,,,\r\n"
                ",,,\r\n");
  EXPECT_EQ(file_bytes(std::filesystem::path(first->folder) / "films 2.csv"), "\xEF\xBB\xBF[created]\r\n");
  EXPECT_EQ(platform.reported.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{4}));
  EXPECT_EQ(platform.reported.back(), std::make_pair(std::uint64_t{4}, std::uint64_t{4}));

  // A scratch folder already there is nobody's to remove here (the application removes its own killed
  // exports' from its notes): the export takes the next name, free with its scratch.
  const auto leftover = dir / (csv::csv_folder_name("Ciné/Club") + " 2.partial") / "leftover";
  std::filesystem::create_directories(leftover);
  // The plain name is taken by the first export and number 2 by its scratch folder alone, so
  // number 3 is the first whose folder and scratch are both free.
  EXPECT_EQ(csv::csv_scratch_folder(dir.path().string(), "Ciné/Club"),
            (dir / (csv::csv_folder_name("Ciné/Club") + " 3.partial")).string());
  auto second = csv::csv_write(request, platform);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->folder, (dir / (csv::csv_folder_name("Ciné/Club") + " 3")).string());
  // The second export must leave the other scratch folder and its content untouched.
  EXPECT_TRUE(std::filesystem::exists(leftover));
}

TEST(CsvExport, StopsWithoutLeavingAFolderOrKeepsItWhenTheRenameFails) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  LineState lines = ordered_collection();
  make_base(dir / "base.sqlite", lines);
  const csv::CsvWriteRequest request{(dir / "out").string(), "Club", (dir / "base.sqlite").string(),
                                     CsvSeparator::Comma, "en"};
  std::filesystem::create_directories(dir / "out");
  // Lists whatever stands in the destination, finished or partial, so an empty list proves that
  // the scratch folder went away too.
  const auto left = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
      names.push_back(entry.path().filename());
    return names;
  };

  platform.stop_at = 1;
  EXPECT_EQ(csv::csv_write(request, platform).error().kind, ArchiveProblemKind::Cancelled);
  // Stops at a later question than the case before. The count of questions runs on from one export
  // to the next, so it is set back to zero first.
  platform.stop_at = 2;
  platform.asked = 0;
  EXPECT_EQ(csv::csv_write(request, platform).error().kind, ArchiveProblemKind::Cancelled);
  EXPECT_TRUE(left().empty());

  platform.stop_at = 0;
  // One byte under the limit, 16383, is refused; with exactly 16384, set below, the exports that
  // follow get past this check. Stopping is switched off first, or it would hide the lack of room.
  platform.room = 4 * 4096 - 1;
  EXPECT_EQ(csv::csv_write(request, platform).error().kind, ArchiveProblemKind::NoRoom);
  EXPECT_TRUE(left().empty());
  platform.room = 4 * 4096;

  // Rows added to the file behind the writer's back, past where its own text ends.
  const auto films = dir / "out" / "Club (CSV).partial" / "Films.csv";
  // Progress is also reported before the file exists, and creating it then would disturb the
  // export itself, hence the test for it. The added row must be found when the file is read back,
  // and the scratch folder removed.
  platform.on_progress = [&] {
    if (std::filesystem::exists(films)) put_bytes(films, std::string(4096, '\n') + "added,\r\n");
  };
  EXPECT_EQ(csv::csv_write(request, platform).error().kind, ArchiveProblemKind::Damaged);
  EXPECT_TRUE(left().empty());

  // Replaces the callback above, so the files are left alone this time. The target needs something
  // inside it: on POSIX systems a rename over an empty folder succeeds, and only one that holds an
  // entry makes it fail.
  platform.on_progress = [&] {
    std::filesystem::create_directories(dir / "out" / "Club (CSV)" / "taken meanwhile");
  };
  EXPECT_EQ(csv::csv_write(request, platform).error().kind, ArchiveProblemKind::NotRenamed);
  // At this point the export is complete and only its name is missing, so the scratch folder is
  // kept, unlike after the failures above.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out" / "Club (CSV).partial" / "films 2.csv"));

  auto missing_base = request;
  missing_base.base = (dir / "none.sqlite").string();
  EXPECT_EQ(csv::csv_write(missing_base, platform).error().kind, ArchiveProblemKind::Io);
}

TEST(CsvExport, WritesAndReportsByBatchesOfCards) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  LineState lines;
  lines.put("families", "f", line({{"name", Value("Livres")}}));
  lines.put("fields", "t",
            line({{"familyId", Value("f")}, {"label", Value("Titre")}, {"type", Value("text")}}));
  // More than two batches of 256 cards, with a rest: 600 = 256 + 256 + 88. The ids all have four
  // digits, so their text order is the order of the numbers and n599 comes last, as no card has a
  // creation.
  for (int i = 0; i < 600; ++i) {
    const std::string card = "c" + std::to_string(1000 + i);
    lines.put("cards", card, line({{"familyId", Value("f")}}));
    value(lines, card, "t", Value("n" + std::to_string(i)));
  }
  make_base(dir / "base.sqlite", lines);
  auto written = csv::csv_write(
      {dir.path().string(), "L", (dir / "base.sqlite").string(), CsvSeparator::Tab, "en"}, platform);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->cards, 600u);
  using Report = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // One report before the first card, then one after each batch with the running total. The last
  // report gives the true count and not a full batch.
  EXPECT_EQ(platform.reported, (Report{{0, 600}, {256, 600}, {512, 600}, {600, 600}}));
  const std::string text = file_bytes(std::filesystem::path(written->folder) / "Livres.tsv");
  // The last row ends with a tab, because the empty created column still has its cell.
  EXPECT_NE(text.find("\r\nn599\t\r\n"), std::string::npos);
}

TEST(CsvExport, CopiesEachImageOnceAndListsTheMissingOnce) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  const std::string shared = platform.add_image("shared");
  // A file does stand under this name, but its bytes do not have that fingerprint. It must be
  // listed as missing, just like the one that has no file at all.
  const std::string wrong = fingerprint::sha256("not these bytes");
  put_bytes(platform.images / wrong, "other bytes");
  const std::string absent = fingerprint::sha256("absent");
  LineState lines;
  for (const char* family : {"Livres", "Films"}) {
    const std::string id = family;
    lines.put("families", id, line({{"name", Value(family)}, {"rank", Value(id == "Livres" ? 1 : 2)}}));
    lines.put("fields", id + "-i",
              line({{"familyId", Value(id)}, {"label", Value("Image")}, {"type", Value("image")}}));
    lines.put("fields", id + "-g",
              line({{"familyId", Value(id)}, {"label", Value("Galerie")}, {"type", Value("gallery")}}));
    // Two cards in each of two families name the same three images, so each image is referred to
    // four times. That is what the counts of one copy and one mention below rest on.
    for (const char* n : {"1", "2"}) {
      const std::string card = id + n;
      lines.put("cards", card,
                line({{"familyId", Value(id)},
                      {"createdAt", Value(std::string("2024-01-0") + n + "T00:00:00.000Z")}}));
      value(lines, card, id + "-i", Value(shared));
      item(lines, card, id + "-g", absent, 1);
      item(lines, card, id + "-g", wrong, 2);
    }
  }
  make_base(dir / "base.sqlite", lines);
  auto written = csv::csv_write(
      {dir.path().string(), "Tout", (dir / "base.sqlite").string(), CsvSeparator::Comma, "en"}, platform);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->images, 1u);
  std::vector<std::string> both{absent, wrong};
  // The missing images are listed in the order of their names, not in the order the cards mention
  // them.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(written->images_missing, both);
  const std::string films = file_bytes(std::filesystem::path(written->folder) / "Films.csv");
  // The gallery's cell is empty, as both its images are missing. The image cell points into the
  // folder of "Livres", the family of lower rank, where the only copy was made. The cards have no
  // title, so the file is called "image".
  EXPECT_NE(films.find("\r\n,images/Livres/image.jpg,"), std::string::npos) << films;
  // A family whose images were all copied under another one must not leave an empty folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(written->folder) / "images/Films"));
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(written->folder) / "images/Livres" / "image 2.jpg"));
}

// The base read through the store, save that the cards' value and element lines are made into lines first,
// as a source that keeps no columns gives them.
class ThroughLines final : public archive::writer::LineSource {
 public:
  // Both members work on the same store, which the caller owns and which must outlive this source.
  explicit ThroughLines(store::CollectionStore& store) : store_(store), columns_(store) {}
  store::sqlite::Result<void> begin() override { return columns_.begin(); }
  store::sqlite::Result<LineState> whole_lines() override { return columns_.whole_lines(); }
  // The cards and their lines are asked of the store itself, while the beginning, the end and the
  // remaining lines go through the column source. This keeps one reading for both and makes the
  // way the cards arrive the only difference between the exports.
  store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() override {
    return store_.stored_cards();
  }
  store::sqlite::Result<LineState> card_lines(std::span<const store::StoredCard> cards) override {
    return store_.card_lines(cards);
  }
  void end() override { columns_.end(); }

 private:
  store::CollectionStore& store_;
  archive::writer::StoreLineSource columns_;
};

// Every file under the folder by its relative path.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders themselves are not listed, so an empty one would go unnoticed. The paths are
    // relative, which lets exports of different names be compared.
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = file_bytes(entry.path());
  }
  return files;
}

TEST(CsvExport, WritesTheSameBytesWhenCardsAreReadFromTheirColumns) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  const std::string picture = platform.add_image("picture");
  LineState lines;
  lines.put("families", "books", line({{"name", Value("Livres")}, {"rank", Value(1)}}));
  lines.put("families", "films", line({{"name", Value("Films")}, {"rank", Value(2)}}));
  field(lines, "t", "Titre", "text", 1);
  field(lines, "g", "Mots", "tags", 2);
  field(lines, "n", "Pages", "number", 3);
  field(lines, "i", "Image", "image", 4);
  field(lines, "o", "Autre", "rainbow", 5);
  field(lines, "old", "Ancien", "text", 6, {{"trashedAt", Value("2025-01-01T00:00:00.000Z")}});
  lines.put("fields", "ft",
            line({{"familyId", Value("films")}, {"label", Value("Titre")}, {"type", Value("text")}}));
  // 7919 and 1000 have no common factor, so up to 1000 values of i give distinct ids, well
  // scattered: 1 gives c1919 and 2 gives c1838. The order of insertion is thus not the order of
  // the ids.
  const auto card_of = [](int i) { return "c" + std::to_string(1000 + (i * 7919) % 1000); };
  for (int i = 0; i < 300; ++i) {
    const std::string card = card_of(i);
    json::Object members{{"familyId", Value(i % 5 == 0 ? "films" : "books")}};
    // One card in four has no creation. The seconds stay between 10 and 59, so they keep two
    // digits, and cards 50 apart can share an instant, which leaves the order between them to
    // their ids.
    if (i % 4 != 0)
      members.emplace("createdAt", Value("2024-01-01T00:00:" + std::to_string(10 + i % 50) + ".000Z"));
    lines.put("cards", card, Value(std::move(members)));
    // One card in seven keeps no value at all and must still give a row, the same one by every way
    // of reading.
    if (i % 7 == 0) continue;
    // One title in three begins with "=" and holds a semicolon, so it needs both the guard and the
    // quotes. The fields that follow belong to "books", yet cards of "films" get values for them
    // as well.
    value(lines, card, i % 5 == 0 ? "ft" : "t", Value((i % 3 ? "Titre " : "=Titre; ") + std::to_string(i)));
    // One number in eleven is a text, so the field meets a value of a kind that is not its own.
    value(lines, card, "n", i % 11 ? Value(i * 1.5) : Value("many"));
    value(lines, card, "o", json::object({{"k", i}}));
    value(lines, card, "old", Value("gone"));
    if (i % 9 == 0) value(lines, card, "i", Value(picture));
    // Equal ranks fall back on the texts; an element without a rank comes first.
    item(lines, card, "g", "b" + std::to_string(i % 4), 2);
    item(lines, card, "g", "a" + std::to_string(i % 6), 2);
    // Put by hand because item() gives every element a rank, and this one must have none.
    lines.put("items", card + ".g." + fingerprint::of("z"),
              line({{"cardId", Value(card)}, {"fieldId", Value("g")}, {"text", Value("z")}}));
  }
  // A family that copies no image has its rows made from one walk of the column tables: a cell of every
  // type, with values of other kinds than their type's own.
  lines.put("families", "music", line({{"name", Value("Disques")}, {"rank", Value(3)}}));
  // Every type of the Books fixture except image and gallery, the two that copy files, with an
  // unknown one added at the end. The position in the list serves as the rank, and so as the order
  // of the columns.
  const std::vector<std::string> types = {"text",  "longText", "choice",   "tags",     "number",
                                          "price", "date",     "dateTime", "checkbox", "stars",
                                          "loan",  "url",      "rainbow"};
  for (std::size_t t = 0; t < types.size(); ++t) {
    lines.put("fields", "m" + types[t],
              line({{"familyId", Value("music")},
                    {"label", Value("M " + types[t])},
                    {"type", Value(types[t])},
                    {"rank", Value(double(t))}}));
  }
  const std::vector<Value> kinds = {Value("plain"),
                                    Value("=1+2"),
                                    Value("a;b, \"c\"\nd"),
                                    Value(" É ünï "),
                                    Value(""),
                                    Value(12.5),
                                    Value(-3),
                                    Value(true),
                                    Value(false),
                                    Value("2024-03-05T13:07:09.250Z"),
                                    Value("1999-12-31"),
                                    json::object({{"borrower", "Ann"}, {"loanDate", "2024-05-01"}}),
                                    json::array({"x", 2}),
                                    Value()};
  // Several batches of them, read on several connections, with runs of cards in the trash between them
  // so that a batch's cards are read by several ranges of numbers.
  for (int i = 0; i < 700; ++i) {
    // 37 and 700 have no common factor, so each place from 0 to 699 is used once while the cards
    // are stored out of order: card 1 goes to place 37, card 2 to place 74.
    const int place = (i * 37) % 700;
    const std::string card = "m" + std::to_string(1000 + place);
    json::Object members{{"familyId", Value("music")}};
    if (i % 3)
      members.emplace("createdAt", Value("2024-02-0" + std::to_string(1 + i % 9) + "T10:00:00.000Z"));
    // Every other hundred places is in the trash, 100 to 199 for example, so card 3 at place 111
    // is left out. One card in 17 is trashed as well, which breaks up the other runs.
    if (i % 17 == 0 || place / 100 % 2 == 1) members.emplace("trashedAt", Value("2025-01-01T00:00:00.000Z"));
    lines.put("cards", card, Value(std::move(members)));
    for (std::size_t t = 0; t < types.size(); ++t) {
      if ((i + t) % 5 == 0) continue;
      if (types[t] == "tags" && i % 2) {
        // i is odd here, so both elements get rank 1 and their texts decide which comes first.
        item(lines, card, "mtags", "t" + std::to_string(i % 3), double(i % 2));
        item(lines, card, "mtags", "=t;" + std::to_string(i % 4), 1);
        // First by its rank, a formula's sign begins the joined cell, which is then guarded.
        if (i % 4 == 1) item(lines, card, "mtags", "-t" + std::to_string(i % 5), 0);
      } else {
        // There are 14 kinds, and 7i gives 0 or 7 by the parity of i, so a field meets two of
        // them. The number field (t = 4) gets the array at index 12 for even i and 12.5 at index 5
        // for odd i. Adding a kind or a type shifts these pairs, and the search for "'-3" below
        // needs -3 to reach a cell.
        value(lines, card, "m" + types[t], kinds[(i * 7 + t * 3) % kinds.size()]);
      }
    }
  }
  make_base(dir / "base.sqlite", lines);
  // Lines whose mark has no instant are kept whole, beside the columns of their cards' other lines.
  {
    // Opened in a block of its own, so that this store is closed before the exports read the base.
    auto store = store::CollectionStore::open((dir / "base.sqlite").string(), false);
    ASSERT_TRUE(store);
    LineState whole;
    value(whole, card_of(1), "t", Value("kept whole"));
    // Rank 1 puts it after the element without a rank and before those of rank 2, so the cell must
    // read "z;whole;a2;b2".
    item(whole, card_of(2), "g", "whole", 1);
    whole.put("cards", card_of(3),
              line({{"familyId", Value("books")}, {"createdAt", Value("2023-06-01T00:00:00.000Z")}}));
    // This card had the title "Titre 4" and was not in the trash. The new line moves it there, so
    // the title must be absent from the file.
    whole.put("cards", card_of(4),
              line({{"familyId", Value("books")}, {"trashedAt", Value("2025-01-01T00:00:00.000Z")}}));
    LineState marked;
    for (auto [table, rows] : whole.tables) {
      for (auto [id, row] : rows) marked.put(table, id, model::lines::restamped(*row, "later", "t"));
    }
    // The lines are stored over those already in the base, and all of them or none, as they go in
    // by one transaction.
    ASSERT_TRUE(store->in_one_transaction([&](store::CollectionStore& s) { return s.put(marked); }));
  }

  const csv::CsvWriteRequest request{dir.path().string(), "Tout", (dir / "base.sqlite").string(),
                                     CsvSeparator::Semicolon, "fr"};
  auto from_columns = csv::csv_write(request, platform);
  ASSERT_TRUE(from_columns) << from_columns.error().text();
  auto store = store::CollectionStore::open_reading((dir / "base.sqlite").string());
  ASSERT_TRUE(store);
  ThroughLines source(*store);
  // Handed to its files batch by batch, each file then read back in as many blocks.
  auto from_lines = export_::write(
      {zone::Zone::system(), request.destination, request.name, request.language, request.separator, 1},
      source, platform);
  ASSERT_TRUE(from_lines) << from_lines.error().text();
  // On the store's connection alone, as when no other can be lined up beside it.
  auto alone_store = store::CollectionStore::open_reading((dir / "base.sqlite").string());
  ASSERT_TRUE(alone_store);
  archive::writer::StoreLineSource alone(*alone_store);
  // Asks for no further connection and expects none. The test itself begins and ends this reading,
  // around the call to write_reading.
  ASSERT_EQ(alone.begin_beside(0), 0u);
  auto from_one = export_::write_reading(
      {zone::Zone::system(), request.destination, request.name, request.language, request.separator}, alone,
      platform, 1);
  // Ended before the result is asserted, because a failed ASSERT leaves the test at once and would
  // skip this call.
  alone.end();
  ASSERT_TRUE(from_one) << from_one.error().text();

  const auto columns_files = files_under(from_columns->folder);
  EXPECT_EQ(columns_files, files_under(from_lines->folder));
  EXPECT_EQ(columns_files, files_under(from_one->folder));
  // Three CSV files, one for each family, and the one picture, which is copied once however many
  // cards show it. The count also guards against three exports that agree because they are all
  // empty.
  EXPECT_EQ(columns_files.size(), 4u);
  EXPECT_NE(columns_files.at("Disques.csv").find(";'-3;"), std::string::npos)
      << columns_files.at("Disques.csv");
  const std::string books = columns_files.at("Livres.csv");
  EXPECT_NE(books.find("\r\nkept whole;\"z;"), std::string::npos) << books;
  EXPECT_NE(books.find(";\"z;whole;a2;b2\";"), std::string::npos) << books;
  // The card whose line is kept whole comes first by its creation.
  EXPECT_NE(books.find("]\r\n\"'=Titre; 3\";"), std::string::npos) << books;
  EXPECT_EQ(books.find("\r\nTitre 4;"), std::string::npos) << books;
}

// The same cards numbered from far up, as in a base whose numbering jumped: their rows come out as when the
// numbers follow one another, in the order of creation, then of id.
TEST(CsvExport, OrdersTheRowsAlikeWhereverTheCardsNumbersStand) {
  TempDir dir;
  ExportPlatform platform;
  platform.images = dir / "large";
  LineState lines;
  lines.put("families", "books", line({{"name", Value("Livres")}}));
  field(lines, "t", "Titre", "text", 1);
  for (int i = 0; i < 700; ++i) {
    const std::string card = "c" + std::to_string(1000 + (i * 7919) % 1000);
    json::Object members{{"familyId", Value("books")}};
    // Creations out of the order of the ids and of the numbers, some shared, some missing.
    if (i % 6 != 0)
      members.emplace("createdAt", Value("2024-01-01T00:00:" + std::to_string(10 + (i * 13) % 40) + ".000Z"));
    lines.put("cards", card, Value(std::move(members)));
    value(lines, card, "t", Value("n" + std::to_string(i)));
  }
  make_base(dir / "near.sqlite", lines);
  {
    auto store = store::CollectionStore::open((dir / "far.sqlite").string(), false);
    ASSERT_TRUE(store);
    // Stored before the cards, so that this very high number is already in use when make_base adds
    // them to the same base.
    ASSERT_TRUE(store->db().execute("INSERT INTO uuid (n, uuid) VALUES (1000000000000, 'far')"));
  }
  make_base(dir / "far.sqlite", lines);

  std::map<std::string, std::string> files;
  for (const char* base : {"near.sqlite", "far.sqlite"}) {
    auto written = csv::csv_write(
        {(dir / base).string() + ".out", "L", (dir / base).string(), CsvSeparator::Comma, "en"}, platform);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(written->cards, 700u);
    files[base] = file_bytes(std::filesystem::path(written->folder) / "Livres.csv");
  }
  EXPECT_EQ(files["near.sqlite"], files["far.sqlite"]);
  // The first rows are those made first; the cards without a creation come last.
  const std::string& text = files["near.sqlite"];
  // Card 4 was made at second 22 (10 + 52 % 40) and card 1 at second 23, so n4 comes first
  // although its number is higher. Card 0 has no creation and follows both.
  EXPECT_LT(text.find("\r\nn4,"), text.find("\r\nn1,"));
  EXPECT_GT(text.find("\r\nn0,"), text.find("\r\nn1,"));
}

// The blocks reach the file in the order given, on the writer's own thread; a write the system refuses comes
// back as its error, and stops the blocks that follow.
TEST(CsvExport, WritesBlocksInTheirOrderAndReportsTheWriteRefused) {
  TempDir dir;
  const std::filesystem::path path = dir / "blocks.csv";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    // The writer lives in an inner block, so its work on the descriptor is over before the
    // descriptor is closed and the file read.
    export_::BlockWriter writer(fd);
    std::string block;
    for (int i = 0; i < 40; ++i) {
      // Each block has its own length and letter, 1000 times "a", then 1001 times "b", so a block
      // lost, repeated or out of place changes the text.
      block.append(1000 + i, static_cast<char>('a' + i % 26));
      // Copied before the block is handed over, because put() takes the content and leaves the
      // string empty. The loop relies on that emptiness, as it appends to the same string the next
      // time round.
      expected += block;
      ASSERT_TRUE(writer.put(block));
      EXPECT_TRUE(block.empty());
    }
    EXPECT_EQ(writer.finish(), 0);
  }
  ::close(fd);
  EXPECT_EQ(file_bytes(path), expected);

  // On Linux a write to this device fails with ENOSPC, which imitates a full disk without filling
  // one.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  export_::BlockWriter writer(full);
  int taken = 0;
  // The write happens on another thread, so the first blocks may be accepted before its error is
  // known. The test asks only that some put() among ten is refused, and does not say which.
  for (std::string block; taken < 10; ++taken) {
    block.assign(4096, 'x');
    if (!writer.put(block)) break;
  }
  EXPECT_LT(taken, 10);
  // The error of the refused write is kept and returned here, even though put() has already
  // reported a failure.
  EXPECT_EQ(writer.finish(), ENOSPC);
  ::close(full);
}

TEST(CsvExport, ReadsAFileBackBlockByBlockAndRefusesWhatWasNotWritten) {
  TempDir dir;
  const std::string path = (dir / "Livres.csv").string();
  const std::string bom = "\xEF\xBB\xBF";
  const std::string head = bom + "Titre;Cr\xC3\xA9\xC3\xA9\r\n";
  const std::string rows = "a;1\r\n\"b\r\nc\";2\r\nd;3\r\n";
  const std::uint64_t h = head.size(), all = head.size() + rows.size();
  // The header takes 17 bytes and the rows 20, so these are the offsets 22, 26 and 32 in a text of
  // 37 bytes. Offset 26 falls just after the line break inside the quoted cell.
  const std::uint64_t after_a = h + 5, inside_b = h + 9, after_b = h + 15;
  struct Case {
    std::string text;
    // The offset in the file at which each block ended, counted from the start with the byte order
    // mark included. The last one is the length the file must have.
    std::vector<std::uint64_t> ends;
    // The records expected after the header, which is not counted: a file with a header alone has
    // 0.
    std::uint64_t rows;
    bool read;
  };
  // The second case cuts the text at 17, 22, 32 and 37, between records, and is accepted like the
  // uncut one. In the case with the changed header, "Cree" is two bytes shorter than "Créé"; its
  // end is given as all - 2 so that the length agrees and the header alone is at fault.
  const std::vector<Case> cases = {
      {head + rows, {all}, 3, true},
      {head + rows, {h, after_a, after_b, all}, 3, true},
      {head, {h}, 0, true},
      // The blocks count as many records as given, but one of them ends inside a quoted cell, the other
      // inside a row: the whole text reads otherwise.
      {head + rows, {h, inside_b, all}, 4, false},
      {head + rows, {after_a - 2, all}, 3, false},
      // A record missing, one too many, the header changed.
      {head + rows, {h, after_b, all}, 4, false},
      {head + rows, {h, after_b, all}, 2, false},
      {bom + "Titre;Cree\r\n" + rows, {all - 2}, 3, false},
      // The file longer or shorter than what was written.
      {head + rows, {h, after_b}, 2, false},
      {head + rows, {h, after_b, all + 5}, 3, false},
      {head + rows, {}, 3, false},
  };
  for (const Case& c : cases) {
    put_bytes(path, c.text);
    auto read = export_::read_back(path, ';', {"Titre", "Cr\xC3\xA9\xC3\xA9"}, c.ends, c.rows);
    EXPECT_EQ(read.has_value(), c.read) << c.text << " " << ::testing::PrintToString(c.ends);
    if (!read) {
      // Every disagreement between the file and what was written gives the same kind of problem; a
      // file that cannot be opened is told apart from it below.
      EXPECT_EQ(read.error().kind, ArchiveProblemKind::Damaged);
    }
  }
  EXPECT_EQ(export_::read_back((dir / "none.csv").string(), ';', {"Titre"}, std::vector<std::uint64_t>{1}, 0)
                .error()
                .kind,
            ArchiveProblemKind::Io);
}

TEST(CsvExport, ProposesTheSeparatorAndNamesTheFolder) {
  using S = CsvSeparator;
  struct Case {
    std::optional<std::string_view> list;
    std::string_view decimal;
    S separator;
  };
  // A list separator that is itself a semicolon, a comma or a tab is taken as it is, even a comma
  // beside a decimal comma. With none given, the decimal mark decides: a comma, with or without
  // spaces around it, leads to the semicolon, and anything else to the comma. The unknown "|"
  // beside a decimal comma gives the semicolon too.
  for (const Case& c : std::vector<Case>{{std::nullopt, ",", S::Semicolon},
                                         {std::nullopt, " , ", S::Semicolon},
                                         {std::nullopt, ".", S::Comma},
                                         {std::nullopt, "", S::Comma},
                                         {";", ".", S::Semicolon},
                                         {",", ",", S::Comma},
                                         {"\t", ",", S::Tab},
                                         {"|", ",", S::Semicolon},
                                         {", ", ".", S::Comma}}) {
    EXPECT_EQ(csv::csv_default_separator(c.list, c.decimal), c.separator) << c.decimal;
  }
  EXPECT_EQ(csv::csv_folder_name("Livres"), "Livres (CSV)");
  EXPECT_EQ(csv::csv_folder_name("a/b:c"), archive::format::name_of("a/b:c") + " (CSV)");
  // Remembers the names given out so far, so the three calls depend on their order. Names are
  // compared without regard to case, as files whose names differ only by case would collide on
  // some systems, but each keeps its own letters: "BOOKS" becomes "BOOKS 3.csv".
  csv::export_::Taken taken;
  EXPECT_EQ(csv::export_::unique_name("Books", "csv", taken), "Books.csv");
  EXPECT_EQ(csv::export_::unique_name("books", "csv", taken), "books 2.csv");
  EXPECT_EQ(csv::export_::unique_name("BOOKS", "csv", taken), "BOOKS 3.csv");
}

}  // namespace
}  // namespace quillex::csv
