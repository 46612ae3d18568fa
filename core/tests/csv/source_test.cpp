#include "csv/source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fixture.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "support/temp_dir.hpp"

namespace quillex::csv {
namespace {

using csv::import::CsvSource;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;
using quillex::testing::csv::ImportImages;
using quillex::testing::csv::zip_of;
using Case = csv::CsvRefusalKind::Case;
using ProblemKind = quillex::import::ImportProblem::Kind;

struct Opened {
  std::optional<CsvSource> source;
  std::optional<ProblemKind> problem;
};

Opened opened_csv_source(const std::filesystem::path& path, const char* language = "en") {
  ImportImages platform;
  auto source = CsvSource::open(path, language, platform);
  if (!source) return {std::nullopt, source.error().kind};
  return {std::move(*source), std::nullopt};
}

TEST(CsvSource, RecognisesAndNamesWithoutReading) {
  TempDir dir;
  put_bytes(dir / "notes.TXT", "a");
  put_bytes(dir / ".csv", "a");
  std::filesystem::create_symlink(dir / "notes.TXT", dir / "link.csv");
  std::filesystem::create_directories(dir / "sheets" / "sub.csv");
  put_bytes(dir / "sheets" / "table.xlsx", "x");
  put_bytes(dir / "Books (CSV)" / "a.tsv", "x");
  put_bytes(dir / "Books (CSV)" / "B.csv", "x");
  zip_of(dir / "Books (CSV).zip", {{"Books (CSV)/Books.csv", "T\nx"}, {"Books (CSV)/images/1.jpg", "j"}});
  zip_of(dir / "mac.zip", {{"Books/Books.csv", "T\nx"}, {"__MACOSX/Books/._Books.csv", "m"}});
  put_bytes(dir / "broken.zip", "not a zip");

  for (const char* yes : {"notes.TXT", "Books (CSV)", "Books (CSV).zip"})
    EXPECT_TRUE(CsvSource::recognizes(dir / yes)) << yes;
  for (const char* no : {".csv", "link.csv", "sheets", "mac.zip", "broken.zip", "absent.csv"}) {
    EXPECT_FALSE(CsvSource::recognizes(dir / no)) << no;
  }
  EXPECT_EQ(
      csv::import::csv_files_in(dir / "Books (CSV)"),
      (std::vector<std::filesystem::path>{dir / "Books (CSV)" / "B.csv", dir / "Books (CSV)" / "a.tsv"}));
  EXPECT_EQ(csv::import::csv_entries_in({"a.csv", "x/b.csv"}), (csv::import::ZipTables{{"a.csv"}, ""}));
  EXPECT_EQ(csv::import::csv_entries_in({"B (CSV)/B.csv", "B (CSV)/images/1.jpg"}),
            (csv::import::ZipTables{{"B (CSV)/B.csv"}, "B (CSV)/"}));

  EXPECT_EQ(CsvSource::collection_name(dir / "Books (CSV)"), "Books");
  EXPECT_EQ(CsvSource::collection_name(dir / "Books (CSV).zip"), "Books");
  EXPECT_EQ(CsvSource::collection_name(dir / "Books (CSV).csv"), "Books");
  std::filesystem::create_directories(dir / " (CSV)");
  EXPECT_EQ(CsvSource::collection_name(dir / " (CSV)"), " (CSV)");
  put_bytes(dir / "Books (CSV).csv", "Title\nDune");
  EXPECT_EQ(opened_csv_source(dir / "Books (CSV).csv").source->parsed()->name, "Books (CSV)");
  EXPECT_EQ(opened_csv_source(dir / "link.csv").problem, ProblemKind::NotAnArchive);
  EXPECT_EQ(csv::import::download_target("/scratch", 2), std::filesystem::path("/scratch/downloads/2"));
}

TEST(CsvSource, OpensAFileAFolderAndAZipWithTheirFamilies) {
  TempDir dir;
  const std::string books = "Titre;Année [nombre]\r\nDune;1965\r\nSolaris;1961\r\n";
  const std::string films = "Title\tYear [number]\nAlien\t1979\n";
  put_bytes(dir / "one" / "Livres.csv", books);
  put_bytes(dir / "many" / "Livres.csv", books);
  put_bytes(dir / "many" / "Films.tsv", films);
  put_bytes(dir / "many" / "empty.txt", "");
  zip_of(dir / "many.zip", {{"Top/Films.tsv", films}, {"Top/Livres.csv", books}});

  const auto families = [](const Opened& o) {
    std::vector<std::pair<std::string, std::size_t>> shown;
    for (const auto& family : o.source->details().families) shown.emplace_back(family.name, family.cards);
    return shown;
  };
  using Shown = std::vector<std::pair<std::string, std::size_t>>;
  const Opened file = opened_csv_source(dir / "one" / "Livres.csv");
  ASSERT_TRUE(file.source);
  EXPECT_EQ(families(file), (Shown{{"Livres", 2}}));
  EXPECT_EQ(file.source->origin().folder, dir / "one");
  const Opened folder = opened_csv_source(dir / "many");
  ASSERT_TRUE(folder.source);
  EXPECT_EQ(families(folder), (Shown{{"Films", 1}, {"Livres", 2}}));
  const Opened zip = opened_csv_source(dir / "many.zip");
  ASSERT_TRUE(zip.source);
  EXPECT_EQ(families(zip), (Shown{{"Films", 1}, {"Livres", 2}}));
  EXPECT_EQ(zip.source->parsed()->name, "many");

  const auto preview = file.source->details();
  ASSERT_EQ(preview.families[0].fields.size(), 2u);
  EXPECT_EQ(preview.families[0].fields[1], (csv::CsvFieldPreview{"Année", "number", "Number", {}, false}));
  EXPECT_TRUE(preview.families[0].fields[0].title);

  put_bytes(dir / "blank" / "a.csv", "\r\n,,\r\n");
  EXPECT_EQ(opened_csv_source(dir / "blank").problem, ProblemKind::NotAnArchive);
  std::filesystem::create_directories(dir / "none");
  EXPECT_EQ(opened_csv_source(dir / "none").problem, ProblemKind::NotAnArchive);
  put_bytes(dir / "other.xls", "x");
  EXPECT_EQ(opened_csv_source(dir / "other.xls").problem, ProblemKind::NotAnArchive);
  put_bytes(dir / "broken.zip", "PK not really");
  EXPECT_EQ(opened_csv_source(dir / "broken.zip").problem, ProblemKind::NotAnArchive);
}

TEST(CsvSource, RefusesAFileOverTheLimitBeforeReadingIt) {
  TempDir dir;
  put_bytes(dir / "big" / "huge.csv", "");
  ASSERT_EQ(::truncate((dir / "big" / "huge.csv").c_str(), 600'000'000), 0);
  EXPECT_EQ(opened_csv_source(dir / "big").problem, ProblemKind::TooLarge);
  EXPECT_EQ(opened_csv_source(dir / "big" / "huge.csv").problem, ProblemKind::TooLarge);
}

// A header wider than any table is refused in words, in the source's language, before its columns are read;
// one at the limit opens.
TEST(CsvSource, RefusesAHeaderOfMoreColumnsThanAnyTable) {
  TempDir dir;
  const auto header = [](std::size_t columns) {
    std::string text;
    for (std::size_t i = 0; i < columns; ++i) text += (i ? ",C" : "C") + std::to_string(i + 1);
    return text + "\nfirst\n";
  };
  put_bytes(dir / "wide.csv", header(import::column_limit));
  put_bytes(dir / "wider.csv", header(import::column_limit + 1));
  const auto wide = opened_csv_source(dir / "wide.csv");
  ASSERT_TRUE(wide.source);
  EXPECT_EQ(wide.source->parsed()->families.at(0).columns.size(), import::column_limit);
  for (const auto& [language, text] :
       {std::pair{"en", "the table “wider.csv” has 16,385 columns, more than the 16,384 a table can have"},
        std::pair{"fr",
                  "le tableau «\u00A0wider.csv\u00A0» a 16\u202F385 colonnes, plus que les 16\u202F384 qu'un "
                  "tableau peut avoir"}}) {
    ImportImages platform;
    const auto refused = CsvSource::open(dir / "wider.csv", language, platform);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProblemKind::TooManyColumns);
    EXPECT_EQ(refused.error().text(), text);
  }
}

TEST(CsvSource, KeepsWhatReadsAndRefusesTheRestWithItsPlace) {
  TempDir dir;
  put_bytes(dir / "src" / "cover.jpg", "jpeg");
  put_bytes(dir / "src" / "notice.pdf", "pdf");
  put_bytes(dir / "src" / "books.csv",
            "Titre,Année [nombre],Note [note: cinq],Genre [choix: A; B],Photos [galerie],[création],Vu "
            "[création],\r\n"
            "Dune,1965,3,A,cover.jpg;./cover.jpg;https://x.org/a.jpg,2024-01-01,2024-02-03T04:05,\r\n"
            "Solaris,19x5,,C,notice.pdf; missing.jpg,hier,,\"two\nlines\"\r\n"
            "Ubik,,,C,,,,,x\r\n"
            "Stalker,,6,B,HTTPS://x.org/a.jpg,,,\r\n");
  put_bytes(dir / "src" / "more.csv", "Nom\nx\n");
  const Opened folder = opened_csv_source(dir / "src", "en");
  ASSERT_TRUE(folder.source);
  const auto& parsed = *folder.source->parsed();
  const auto& family = parsed.families[0];
  ASSERT_EQ(family.name, "books");
  std::vector<std::string> labels;
  for (const auto& column : family.columns)
    labels.push_back(column.label + ":" + std::string(column.type.name()));
  EXPECT_EQ(labels, (std::vector<std::string>{"Titre:text", "Année:number", "Note:stars", "Genre:choice",
                                              "Photos:gallery", "Vu:dateTime", "Column 8:longText"}));
  EXPECT_EQ(family.columns[3].choices.texts(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(family.columns[3].choices_added, std::vector<std::string>{"C"});
  EXPECT_EQ(family.rows.size(), 3u);
  EXPECT_EQ(family.rows.at(0).creation, "2024-01-01T00:00:00.000Z");

  struct Seen {
    std::uint64_t line;
    std::string column;
    std::string text;
    Case kind;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const CsvRefusal& refusal : parsed.refusals) {
    EXPECT_EQ(refusal.file, "books.csv");
    seen.push_back({refusal.line, refusal.column, refusal.text, refusal.kind.kind});
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{1, "Note", "cinq", Case::OptionRefused},
                                     {3, "Année", "19x5", Case::NotOfType},
                                     {3, "Photos", "notice.pdf", Case::NotAnImage},
                                     {3, "Photos", "missing.jpg", Case::ImageNotFound},
                                     {3, "", "hier", Case::NotOfType},
                                     {5, "", "x", Case::TooManyCells},
                                     {6, "Note", "6", Case::NotOfType}}));
  EXPECT_EQ(parsed.refusals[1].message, "books.csv, line 3, “Année”: “19x5” does not read as “Number”");
  EXPECT_EQ(parsed.refusals[4].kind.type_name, "creation");

  const auto preview = folder.source->details();
  EXPECT_EQ(preview.images_found, 1u);
  EXPECT_EQ(preview.images_to_download, 2u);
  EXPECT_EQ(preview.refusals.size(), 7u);

  const Opened alone = opened_csv_source(dir / "src" / "books.csv", "fr");
  ASSERT_TRUE(alone.source);
  EXPECT_EQ(alone.source->parsed()->refusals[1].message,
            "Ligne 3, «\u00A0Année\u00A0» : «\u00A019x5\u00A0» ne se lit pas comme «\u00A0Nombre\u00A0»");
}

TEST(CsvSource, GivesTheLinesOfTheNewCollection) {
  TempDir dir;
  put_bytes(dir / "a.jpg", "a");
  put_bytes(dir / "b.jpg", "b");
  put_bytes(dir / "c.jpg", "c");
  put_bytes(dir / "t.csv",
            "Nom,Mots [tags],Note [note: 10],Cover [image],Pics [galerie],Genre [choix]\n"
            "un,Rouge;rouge;Rouge,4,a.jpg,a.jpg;b.jpg;c.jpg,X\n"
            ",,,,,\n"
            "deux\n"
            "trois\n");
  const Opened o = opened_csv_source(dir / "t.csv");
  ASSERT_TRUE(o.source);
  // Entry 1 (b.jpg) was not written by the import.
  const std::map<std::uint64_t, std::string> names{{0, "NA"}, {2, "NC"}};
  auto [model, cards] =
      csv::import::lines(o.source->parsed()->families, names, "2025-01-01T00:00:00.000Z", "dev");
  EXPECT_EQ(json::canonical(*model.get("families", "csv-1")),
            R"({"name":"t","rank":1,"updatedAt":"2025-01-01T00:00:00.000Z","updatedBy":"dev"})");
  EXPECT_EQ(*json::text_at(*model.get("fields", "csv-1.1"), "role"), "title");
  EXPECT_EQ(json::canonical(*model.get("fields", "csv-1.3")->find("options")), R"({"stars":10})");
  EXPECT_EQ(json::canonical(*model.get("fields", "csv-1.6")->find("choices")), R"(["X"])");
  EXPECT_EQ(*json::text_at(*cards.get("cards", "csv-1-3"), "createdAt"), "2025-01-01T00:00:00.002Z");
  EXPECT_EQ(*json::text_at(*cards.get("values", "csv-1-1.csv-1.4"), "value"), "NA");
  const auto items_of = [&](const std::string& field) {
    std::map<double, std::string> ranked;
    for (auto [id, line] : *cards.table("items")) {
      if (*json::text_at(*line, "fieldId") == field)
        ranked[*line->find("rank")->as_double()] = *json::text_at(*line, "text");
    }
    return ranked;
  };
  EXPECT_EQ(items_of("csv-1.2"), (std::map<double, std::string>{{1, "Rouge"}, {2, "rouge"}}));
  EXPECT_EQ(items_of("csv-1.5"), (std::map<double, std::string>{{1, "NA"}, {2, "NC"}}));
  EXPECT_NE(cards.get("items", "csv-1-1.csv-1.2." + fingerprint::of("rouge")), nullptr);
  EXPECT_EQ(cards.get("cards", "csv-1-4"), nullptr);
}

// A file large enough to be read in several runs at once keeps its rows, its new choices and its refusals
// in the order of its lines, a record quoted over two lines included.
TEST(CsvSource, ReadsALargeFileInTheOrderOfItsLines) {
  TempDir dir;
  std::string text = "Nom,Année [nombre],Genre [choix],[création]\n";
  constexpr int rows = 9'000;
  std::vector<std::uint64_t> refused;
  std::uint64_t line = 1;
  for (int i = 0; i < rows; ++i) {
    ++line;
    if (i % 997 == 5) {
      text += "n" + std::to_string(i) + ",19x" + std::to_string(i) + ",G" + std::to_string(i % 4) + ",\n";
      refused.push_back(line);
    } else if (i == 4100) {
      text += "n,1,G9,,extra\n";
      refused.push_back(line);
    } else if (i == 6000) {
      text += "\"two\nlines\",1,G0,2024-01-02\n";
      ++line;
    } else {
      text += "n" + std::to_string(i) + "," + std::to_string(i) + ",G" + std::to_string(i % 4) + ",\n";
    }
  }
  put_bytes(dir / "t.csv", text);
  const Opened o = opened_csv_source(dir / "t.csv");
  ASSERT_TRUE(o.source);
  const auto& parsed = *o.source->parsed();
  const auto& family = parsed.families[0];
  ASSERT_EQ(family.rows.size(), static_cast<std::size_t>(rows - 1));
  EXPECT_EQ(family.columns[0].type, model::schema::FieldType::LongText);
  EXPECT_EQ(family.columns[2].choices.texts(), (std::vector<std::string>{"G0", "G1", "G2", "G3"}));
  EXPECT_EQ(family.rows.at(5999).creation, "2024-01-02T00:00:00.000Z");
  EXPECT_EQ(std::get<json::Value>(family.rows.at(8998).values[1].second), json::Value(8999));
  std::vector<std::uint64_t> lines;
  for (const CsvRefusal& refusal : parsed.refusals) lines.push_back(refusal.line);
  EXPECT_EQ(lines, refused);
}

// A family that names no image has its rows packed on the threads that read them; one that does keeps each
// record's row until the context has looked its images up. Both roads make the same rows, choices and
// refusals of the same records: the second file is the first with an image column at its end, every cell of
// it empty (a record of cells too many has two of them alike, so that its first cell too many is the same).
TEST(CsvSource, PacksTheSameRowsWhereTheyAreReadAsAfterTheImagesAreLookedUp) {
  TempDir dir;
  std::string plain = "Titre,Année [nombre],Genre [choix: G0],Mots [tags],[création],Notes,\r\n";
  std::string with_images =
      "Titre,Année [nombre],Genre [choix: G0],Mots [tags],[création],Notes,,[image]\r\n";
  constexpr int rows = 20'000;
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    std::string record;
    if (i % 4999 == 7) {
      record = ",,,,,,";
    } else if (i % 3001 == 11) {
      record = "n" + n + ",1,G0,,,,,x,x";
    } else {
      record = (i % 3 ? "\"Le \"\"" + n + "\"\", tome\"" : "n" + n) + "," + (i % 501 == 3 ? "19x" : n) +
               ",G" + std::to_string(i * 7 % (1 + i / 2000)) + ",\"a; b" + std::to_string(i % 5) + "\"," +
               (i % 701 == 1 ? "hier"
                : i % 2      ? "2024-03-0" + std::to_string(1 + i % 9)
                             : "") +
               "," + (i == 18'000 ? "\"deux\r\nlignes\"" : "") + "," + (i == 17'000 ? "seul" : "");
    }
    const std::string end = i == rows - 1 ? "" : i % 2 ? "\r\n" : "\n";
    plain += record + end;
    with_images += record + "," + end;
  }
  put_bytes(dir / "plain" / "t.csv", plain);
  put_bytes(dir / "images" / "t.csv", with_images);
  const Opened packed = opened_csv_source(dir / "plain" / "t.csv");
  const Opened kept = opened_csv_source(dir / "images" / "t.csv");
  ASSERT_TRUE(packed.source && kept.source);
  const auto& a = *packed.source->parsed();
  const auto& b = *kept.source->parsed();
  const auto& family = a.families[0];
  ASSERT_EQ(b.families[0].columns.size(), family.columns.size() + 1);
  EXPECT_EQ(b.families[0].columns.back().type, model::schema::FieldType::Image);
  EXPECT_TRUE(std::equal(family.columns.begin(), family.columns.end(), b.families[0].columns.begin()));
  EXPECT_EQ(family.columns[4].type, model::schema::FieldType::LongText);
  EXPECT_EQ(family.columns[5].label, "Column 7");
  EXPECT_GT(family.columns[2].choices_added.size(), 5u);
  ASSERT_EQ(family.rows.size(), b.families[0].rows.size());
  EXPECT_EQ(family.rows.size(), static_cast<std::size_t>(rows - 4 - 7));
  csv::import::PackedRows::Reader other(b.families[0].rows);
  for (csv::import::PackedRows::Reader reader(family.rows); auto row = reader.next();)
    ASSERT_EQ(*row, *other.next());
  EXPECT_EQ(family.rows.at(3).creation, "2024-03-04T00:00:00.000Z");
  EXPECT_EQ(family.rows.at(family.rows.size() - 1).values.back().second,
            csv::import::CellValue(std::vector<std::string>{"a", "b4"}));
  ASSERT_GT(a.refusals.size(), 60u);
  EXPECT_EQ(a.refusals, b.refusals);
}

// A choice met again in another form of the same text is kept once; every item is named by the fingerprint of
// its text, however many distinct texts the file holds. The lines of a file large enough to be made in
// several runs at once still come in the order of its rows.
TEST(CsvSource, KeepsEachChoiceOnceAndNamesEveryItemByItsFingerprintInTheOrderOfTheRows) {
  TempDir dir;
  std::string text = "Nom,Genre [choix: \u00c9t\u00e9],Mots [tags]\n";
  constexpr int rows = 10'000;
  for (int i = 0; i < rows; ++i) {
    const char* genre = i % 3 == 0 ? "E\u0301te\u0301" : i % 3 == 1 ? "Neuf" : "neuf";
    text += "n" + std::to_string(i) + "," + genre + ",t" + std::to_string(i) + "; commun\n";
  }
  put_bytes(dir / "t.csv", text);
  const Opened o = opened_csv_source(dir / "t.csv");
  ASSERT_TRUE(o.source);
  const auto& genre = o.source->parsed()->families[0].columns[1];
  EXPECT_EQ(genre.choices.texts(), (std::vector<std::string>{"\u00c9t\u00e9", "Neuf", "neuf"}));
  EXPECT_EQ(genre.choices_added, (std::vector<std::string>{"Neuf", "neuf"}));

  auto [model, cards] =
      csv::import::lines(o.source->parsed()->families, {}, "2025-01-01T00:00:00.000Z", "dev");
  std::size_t items = 0;
  for (auto [id, line] : *cards.table("items")) {
    ++items;
    EXPECT_EQ(id, *json::text_at(*line, "cardId") + "." + *json::text_at(*line, "fieldId") + "." +
                      fingerprint::of(*json::text_at(*line, "text")));
  }
  EXPECT_EQ(items, 2u * rows);
  EXPECT_NE(cards.get("items", "csv-1-5000.csv-1.3." + fingerprint::of("t4999")), nullptr);

  const std::int64_t start = *instant::milliseconds("2025-01-01T00:00:00.000Z");
  std::vector<std::string> order;
  for (auto [id, line] : *cards.table("cards")) {
    EXPECT_EQ(*json::text_at(*line, "createdAt"),
              instant::text(start + static_cast<std::int64_t>(order.size())));
    order.emplace_back(id);
  }
  for (auto [id, line] : *cards.table("values")) order.emplace_back(id);
  for (auto [id, line] : *cards.table("items")) order.emplace_back(id);
  std::vector<std::string> expected;
  for (int k = 1; k <= rows; ++k) expected.push_back("csv-1-" + std::to_string(k));
  for (int k = 1; k <= rows; ++k) {
    for (const char* field : {".csv-1.1", ".csv-1.2"})
      expected.push_back("csv-1-" + std::to_string(k) + field);
  }
  for (int k = 1; k <= rows; ++k) {
    for (const std::string& element : {"t" + std::to_string(k - 1), std::string("commun")}) {
      expected.push_back("csv-1-" + std::to_string(k) + ".csv-1.3." + fingerprint::of(element));
    }
  }
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace quillex::csv
