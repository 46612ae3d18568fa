#include "csv/import_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "import/names.hpp"
#include "instant/instant.hpp"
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

}  // namespace
}  // namespace quillex::csv
