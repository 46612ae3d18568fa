#include "csv/import_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "csv/records.hpp"
#include "fixture.hpp"
#include "import/import_support.hpp"
#include "import/names.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "support/temp_dir.hpp"

namespace quillex::csv {
namespace {

using quillex::import::ImportSource;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;
using quillex::testing::csv::ImportImages;
using quillex::testing::csv::zip_of;

const quillex::import::Format formats[] = {csv::import::format()};

std::unique_ptr<ImportSource> opened_import_source(const std::filesystem::path& path) {
  auto source =
      ImportSource::open(formats, "csv", {path.string(), "", "en", std::make_shared<ImportImages>()});
  EXPECT_TRUE(source) << source.error().text();
  return source ? std::move(*source) : nullptr;
}

TEST(CsvReader, PreviewsTheCountsAndKeepsNoFiles) {
  TempDir dir;
  put_bytes(dir / "Books (CSV)" / "a.csv", "Title,Cover [image]\nA,https://x.org/1.jpg\nB,\nC,\n");
  put_bytes(dir / "Books (CSV)" / "b.csv", "Title\n1\n2\n3\n4\n");
  const auto source = opened_import_source(dir / "Books (CSV)");
  ASSERT_TRUE(source);
  const auto preview = source->preview();
  ASSERT_TRUE(preview);
  EXPECT_EQ(*preview,
            (quillex::import::SourcePreview{
                "Books", instant::text(*quillex::import::modified_ms(dir / "Books (CSV)")), "csv", 7, 0, 1}));
  ASSERT_TRUE(source->csv_details());
  EXPECT_EQ(source->csv_details()->families.size(), 2u);
  EXPECT_EQ(source->csv_details()->images_to_download, 1u);
  EXPECT_EQ(source->copy(0, (dir / "out").string()).error().text(), "damaged file");
  EXPECT_EQ(
      ImportSource::open(formats, "CSV", {(dir / "Books (CSV)").string(), "", "en", nullptr}).error().text(),
      "not a collection of this format");
}

TEST(CsvReader, ReadsEachImageFromWhereItsCellLeads) {
  TempDir dir;
  put_bytes(dir / "src" / "pics" / "a.jpg", "jpeg a");
  put_bytes(dir / "src" / "big.jpg", "");
  ASSERT_EQ(::truncate((dir / "src" / "big.jpg").c_str(), 300'000'000), 0);
  put_bytes(dir / "src" / "t.csv",
            "Title,Pics [gallery]\n"
            "one,.\\pics\\a.jpg;HTTPS://x.org/b.jpg\n"
            "two,./pics/a.jpg;big.jpg\n");
  const auto source = opened_import_source(dir / "src");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->downloads().empty());
  EXPECT_EQ(source->read(1).error().text(), "damaged file");

  const auto scratch = dir / "scratch";
  const auto contents = source->contents(scratch.string(), "2025-01-01T00:00:00.000Z", "dev");
  ASSERT_TRUE(contents);
  std::vector<std::string> labels;
  for (const auto& image : contents->images) {
    EXPECT_EQ(image.kind, quillex::import::ImageKind::Attached);
    EXPECT_FALSE(image.as_file);
    labels.push_back(image.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{(dir / "src" / "pics/a.jpg").string(), "HTTPS://x.org/b.jpg",
                                              (dir / "src" / "big.jpg").string()}));
  EXPECT_TRUE(contents->files.empty());
  EXPECT_EQ(source->downloads(), (std::vector<quillex::import::SourceDownload>{
                                     {1, "HTTPS://x.org/b.jpg", (scratch / "downloads" / "1").string()}}));

  EXPECT_EQ(*source->read(0), "jpeg a");
  EXPECT_EQ(source->read(1).error().text(), "damaged file");
  put_bytes(scratch / "downloads" / "1", "jpeg b");
  EXPECT_EQ(*source->read(1), "jpeg b");
  EXPECT_EQ(source->read(2).error().text(), "file too large");
  EXPECT_EQ(source->read(3).error().text(), "damaged file");

  const auto lines = source->lines({{0, "NA"}, {1, "NB"}});
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->starts_with(R"({"cards":{"cards":{"csv-1-1":)")) << *lines;
  EXPECT_NE(lines->find(R"("text":"NB")"), std::string::npos);
  EXPECT_NE(lines->find(R"("model":{"families":{"csv-1":)"), std::string::npos);
}

// Of two entries of one name, the later is the one read: by the tables and by the images alike.
TEST(CsvReader, ReadsAZipThroughTheImportsFilesByTheLaterOfTwoEqualNames) {
  TempDir dir;
  zip_of(dir / "Books.zip", {{"Top/Books.csv", "Title\nfirst\n"},
                             {"Top/Books.csv", "Title,Cover [image]\nDune,caf\xC3\xA9.jpg\n"},
                             {"Top/cafe\xCC\x81.jpg", "first"},
                             {"Top/cafe\xCC\x81.jpg", "later"}});
  const auto source = opened_import_source(dir / "Books.zip");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->preview()->name, "Books");
  EXPECT_EQ(source->preview()->images, 1u);
  EXPECT_EQ(*source->read(0), "later");
  const auto details = source->csv_details();
  ASSERT_EQ(details->families.size(), 1u);
  EXPECT_EQ(details->families[0].fields.size(), 2u);
  EXPECT_TRUE(details->refusals.empty());
}

using quillex::testing::merge_tables;

// The lines of every table of a part.
std::size_t lines_of(const json::Object& tables) {
  std::size_t lines = 0;
  for (const auto& [table, members] : tables) lines += members.as_object()->size();
  return lines;
}

// A large source's lines come in parts that make the whole lines together, the model's first, each part no
// larger than a small file's parts are; a taker's failure stops them.
TEST(CsvReader, GivesItsLinesInPartsThatMakeTheWhole) {
  TempDir dir;
  std::string rows = "Title,Words [tags]\n";
  for (int i = 0; i < 5000; ++i) rows += "t" + std::to_string(i) + ",a;b" + std::to_string(i % 7) + "\n";
  put_bytes(dir / "src" / "a.csv", rows);
  std::string wide = "Name";
  for (int column = 2; column <= 40; ++column) wide += ",C" + std::to_string(column);
  put_bytes(dir / "src" / "b.csv", wide + "\nx\ny\n");
  const auto source = opened_import_source(dir / "src");
  ASSERT_TRUE(source);
  EXPECT_EQ(
      source->lines_in_parts({}, [](auto) { return quillex::import::ImportResult<void>(); }).error().text(),
      source->lines({}).error().text());
  ASSERT_TRUE(source->contents((dir / "scratch").string(), "2025-01-01T00:00:00.000Z", "dev"));

  json::Object model, cards;
  std::vector<std::size_t> model_parts, card_parts;
  ASSERT_TRUE(source->lines_in_parts({}, [&](quillex::import::SourceLines part) {
    json::Object part_cards = part.take_cards(), part_model = part.take_model();
    const std::size_t model_lines = lines_of(part_model), card_lines = lines_of(part_cards);
    EXPECT_TRUE(model_lines == 0 || (card_lines == 0 && card_parts.empty()));
    (model_lines ? model_parts : card_parts).push_back(model_lines + card_lines);
    merge_tables(model, std::move(part_model));
    merge_tables(cards, std::move(part_cards));
    return quillex::import::ImportResult<void>();
  }));
  // A file this small has parts of 256 lines, the least: its model of two families and 42 fields in parts
  // of an eighth of that, a.csv by 64 cards of four lines, then b.csv's two cards of two.
  EXPECT_EQ(model_parts, (std::vector<std::size_t>{32, 12}));
  std::vector<std::size_t> expected(78, 256);
  expected.insert(expected.end(), {32, 4});
  EXPECT_EQ(card_parts, expected);
  json::Object whole;
  whole.emplace("cards", json::Value(std::move(cards)));
  whole.emplace("model", json::Value(std::move(model)));
  EXPECT_EQ(json::canonical(json::Value(std::move(whole))), *source->lines({}));

  std::size_t parts = 0;
  const auto stopped = source->lines_in_parts({}, [&](quillex::import::SourceLines) {
    ++parts;
    return quillex::import::ImportResult<void>(
        std::unexpected(quillex::import::ImportProblem::of(quillex::import::ImportProblem::Kind::Io)));
  });
  EXPECT_EQ(stopped.error().kind, quillex::import::ImportProblem::Kind::Io);
  EXPECT_EQ(parts, 1u);
}

// The parts are made on a road of their own (each part's tables built as JSON): together they are the
// whole lines, line for line, on files of every kind of cell and of every refusal, in sizes that fill
// several parts, none of which cuts a card from its values and elements.
TEST(CsvReader, MakesTheSameLinesInPartsAsWhole) {
  TempDir dir;
  put_bytes(dir / "src" / "pics" / "a.jpg", "jpeg a");
  put_bytes(dir / "src" / "pics" / "b.jpg", "jpeg b");
  std::string books =
      "\xEF\xBB\xBFTitle,Year [number],Words [tags],Kind [choice: Roman; Essai],Cover [image],"
      "Pics [gallery],[creation],Notes\r\n";
  for (int i = 0; i < 1500; ++i) {
    const std::string n = std::to_string(i);
    books += "\"Book \"\"" + n + "\"\"\"," + (i % 11 == 0 ? "soon" : n) + ",\"w" + std::to_string(i % 5) +
             "; w" + std::to_string(i % 3) + ";w" + std::to_string(i % 5) + "\"," +
             (i % 4 ? "Roman" : "kind " + std::to_string(i % 9)) + "," +
             (i % 2 ? "pics/a.jpg" : "missing.jpg") + ",pics/a.jpg;pics/b.jpg;https://x.org/" +
             std::to_string(i % 3) + ".jpg," +
             (i % 7 == 0 ? "not a date" : "2024-03-0" + std::to_string(1 + i % 9) + "T10:00:00Z") + "," +
             (i % 6 == 0 ? "\"two\r\nlines\"" : "") + (i % 13 == 0 ? ",extra" : "") + "\r\n";
  }
  books += ",,,,,,,\r\n";
  put_bytes(dir / "src" / "books.csv", books);
  put_bytes(dir / "src" / "films.csv", "Name;Seen [checkbox];Rated\nAlien;yes;4\n;;\nDune;no;9\n");
  put_bytes(dir / "src" / "empty.csv", "Only,A,Header\n");
  const auto source = opened_import_source(dir / "src");
  ASSERT_TRUE(source);
  ASSERT_FALSE(source->csv_details()->refusals.empty());
  ASSERT_TRUE(source->contents((dir / "scratch").string(), "2025-01-01T00:00:00.000Z", "dev"));
  const quillex::import::ImageNames names = {{0, "a.jpg"}, {1, "b.jpg"}, {2, "x0.jpg"}};

  json::Object model, cards;
  std::size_t parts = 0;
  ASSERT_TRUE(source->lines_in_parts(names, [&](quillex::import::SourceLines part) {
    json::Object tables = part.take_cards();
    for (const char* table : {"values", "items"}) {
      const auto lines = tables.find(table);
      if (lines == tables.end()) continue;
      const json::Object& part_cards = *tables.find("cards")->second.as_object();
      for (const auto& [id, line] : *lines->second.as_object())
        EXPECT_TRUE(part_cards.contains(*line.as_object()->find("cardId")->second.as_string())) << id;
    }
    merge_tables(model, part.take_model());
    merge_tables(cards, std::move(tables));
    ++parts;
    return quillex::import::ImportResult<void>();
  }));
  EXPECT_GT(parts, 4u);
  json::Object whole;
  whole.emplace("cards", json::Value(std::move(cards)));
  whole.emplace("model", json::Value(std::move(model)));
  EXPECT_EQ(json::canonical(json::Value(std::move(whole))), *source->lines(names));
}

// A downloaded ZIP or folder may name any file of this disk; only what the source itself holds is read.
TEST(CsvReader, ReadsNoImageFromOutsideAZipOrAFolderSource) {
  TempDir dir;
  const std::string outside = (dir / "private.jpg").string();
  put_bytes(outside, "private");
  std::filesystem::create_directories(dir / "Pictures");
  put_bytes(dir / "Pictures" / "p.jpg", "private too");
  const std::string escapes =
      outside + ";../private.jpg;..\\private.jpg;file://" + outside + ";~/private.jpg;C:\\private.jpg";
  struct Case {
    std::filesystem::path source;
    std::string cell;
    // The images the source holds, by their bytes, in entry order.
    std::vector<std::string> read;
  };
  zip_of(dir / "Shared.zip", {{"Top/Books.csv", "Title,Pics [gallery]\nDune,\"" + escapes + ";in.jpg\"\n"},
                              {"Top/in.jpg", "in zip"}});
  put_bytes(dir / "Shared" / "Books.csv", "Title,Pics [gallery]\nDune,\"" + escapes + ";linked/p.jpg;" +
                                              (dir / "Shared" / "in.jpg").string() + "\"\n");
  put_bytes(dir / "Shared" / "in.jpg", "in folder");
  std::filesystem::create_directory_symlink(dir / "Pictures", dir / "Shared" / "linked");
  const char* home = std::getenv("HOME");
  const std::string kept_home = home ? home : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  for (const Case& c : {Case{dir / "Shared.zip", escapes, {"in zip"}},
                        Case{dir / "Shared", escapes + ";linked/p.jpg", {"in folder"}}}) {
    SCOPED_TRACE(c.source);
    const auto source = opened_import_source(c.source);
    ASSERT_TRUE(source);
    const auto details = source->csv_details();
    std::vector<std::string> refused;
    for (const auto& refusal : details->refusals) {
      EXPECT_EQ(refusal.kind.kind, CsvRefusalKind::Case::ImageNotFound) << refusal.text;
      refused.push_back(refusal.text);
    }
    std::vector<std::string> expected;
    for (const auto& element : elements::split(c.cell)) expected.push_back(element);
    EXPECT_EQ(refused, expected);
    const auto contents = source->contents((dir / "scratch").string(), "2025-01-01T00:00:00.000Z", "dev");
    ASSERT_TRUE(contents);
    std::vector<std::string> read;
    for (const auto& image : contents->images) read.push_back(*source->read(image.entry));
    EXPECT_EQ(read, c.read);
  }
  if (home) ::setenv("HOME", kept_home.c_str(), 1);
  // An image of the folder swapped for a link to the outside after opening is not followed.
  const auto source = opened_import_source(dir / "Shared");
  ASSERT_TRUE(source);
  std::filesystem::remove(dir / "Shared" / "in.jpg");
  std::filesystem::create_symlink(outside, dir / "Shared" / "in.jpg");
  EXPECT_EQ(source->read(0).error().text(), "damaged file");
}

}  // namespace
}  // namespace quillex::csv
