#include <gtest/gtest.h>

#include <memory>

#include "base/collection_base.hpp"
#include "csv/import_reader.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "import_support.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "services/services.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

using quillex::testing::import_into;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

struct JpegsOnly : boundary::ImportPlatform {
  bool may_be_an_image(std::string_view name) override { return name.ends_with(".jpg"); }
};

TEST(CsvImport, BringsAFolderOfTablesIntoANewCollectionThroughTheImportSource) {
  TempDir dir;
  const auto folder = dir / "Shelf (CSV)";
  put_bytes(folder / "covers" / "dune.jpg", "dune cover");
  put_bytes(folder / "covers" / "alien.jpg", "alien cover");
  put_bytes(folder / "Books.csv",
            "Title,Year [number],Cover [image],Tags [tags]\n"
            "Dune,1965,covers/dune.jpg,\"sf;classic\"\n"
            "Solaris,1961,,sf\n"
            "Ubik,,covers/none.jpg,\n");
  put_bytes(folder / "Films.tsv", "Title\tPoster [image]\nAlien\tcovers/alien.jpg\nStalker\t\n");
  const Format formats[] = {csv::import::format()};
  auto source =
      ImportSource::open(formats, "csv", {folder.string(), "", "en", std::make_shared<JpegsOnly>()});
  ASSERT_TRUE(source) << source.error().text();
  EXPECT_EQ((*source)->preview()->cards, 5u);
  EXPECT_EQ((*source)->csv_details()->refusals.size(), 1u);

  const auto data = dir / "data";
  auto staging = Staging::begin(data);
  ASSERT_TRUE(staging);
  auto counts = import_into(**source, *staging);
  ASSERT_TRUE(counts) << counts.error().text();
  EXPECT_EQ((*counts)["families"], 2);
  EXPECT_EQ((*counts)["fields"], 6);
  EXPECT_EQ((*counts)["cards"], 5);
  EXPECT_EQ((*counts)["items"], 3);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(staging->images()), {}), 2);
  ASSERT_TRUE(staging->adopt("c-1"));
  auto adopted = store::CollectionStore::open((data / "collections" / "c-1.sqlite").string(), false);
  ASSERT_TRUE(adopted);
  EXPECT_EQ(*adopted->line_counts()->get("cards"), 5);
}

// A new base written part by part in the core: Cancel is asked before each part and keeps what was written
// (the answer counts it), a base that refuses the parts ends the import with the base's own words.
TEST(CsvImport, PutsItsPartsIntoTheBaseStoppingBetweenPartsWhenCancelled) {
  TempDir dir;
  std::string rows = "Title,Year [number]\n";
  for (int i = 0; i < 3000; ++i)
    rows += "Book " + std::to_string(i) + "," + std::to_string(1900 + i % 99) + "\n";
  put_bytes(dir / "Books.csv", rows);
  const Format formats[] = {csv::import::format()};
  // Parts asked before Cancel, whether the base is closed, and the cards then held at least and at most: a
  // file this small comes in parts of 256 lines, 86 cards of three.
  const struct {
    int parts_before_cancel;
    bool closed;
    std::int64_t fewest, most;
  } cases[] = {{1, false, 0, 0}, {3, false, 86, 258}, {1000, false, 3000, 3000}, {1000, true, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts_before_cancel);
    auto source = ImportSource::open(formats, "csv",
                                     {(dir / "Books.csv").string(), "", "en", std::make_shared<JpegsOnly>()});
    ASSERT_TRUE(source);
    ASSERT_TRUE((*source)->contents((dir / "scratch").string(), "2026-03-04T05:06:07.890Z", "importer"));
    const auto path = dir / ("base-" + std::to_string(c.parts_before_cancel) + (c.closed ? "-closed" : ""));
    auto base = base::CollectionBase::open(path.string(), false);
    ASSERT_TRUE(base);
    if (c.closed) (*base)->close();
    int asked = 0;
    auto put = (*source)->put_lines({}, "2026-03-04T05:06:07.890Z", "importer", **base,
                                    [&] { return ++asked > c.parts_before_cancel; });
    if (c.closed) {
      ASSERT_FALSE(put);
      EXPECT_EQ(put.error().text(), base::BaseProblem::closed().display());
      continue;
    }
    ASSERT_TRUE(put) << put.error().text();
    const auto held = *(*base)->line_counts();
    const auto count = [](const auto& counts, const char* table) {
      const auto found = counts.find(table);
      return found == counts.end() ? std::int64_t{0} : found->second;
    };
    EXPECT_EQ(count(held, "fields"), 2);
    EXPECT_EQ(count(held, "cards"), count(*put, "cards"));
    EXPECT_EQ(count(held, "values"), count(*put, "values"));
    // A card is never cut from its values.
    EXPECT_EQ(count(held, "values"), 2 * count(held, "cards"));
    EXPECT_GE(count(held, "cards"), c.fewest);
    EXPECT_LE(count(held, "cards"), c.most);
  }
}

// The field of a new choice on each row is written from its choices' text: the base holds the field's line
// as the lines of the whole file make it, texts that need escapes and characters beyond ASCII included.
// The import spends the source's lines.
TEST(CsvImport, WritesAFieldOfManyChoicesAsItsLine) {
  TempDir dir;
  std::string rows = "Title,Kind [choice]\n";
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    rows += "t" + n + ",\"kind \"\"" + n + "\"\" \\ \t\xC3\xA9\xF0\x9F\x98\x80\"\n";
  }
  put_bytes(dir / "Kinds.csv", rows);
  const Format formats[] = {csv::import::format()};
  auto source = ImportSource::open(formats, "csv",
                                   {(dir / "Kinds.csv").string(), "", "en", std::make_shared<JpegsOnly>()});
  ASSERT_TRUE(source);
  ASSERT_TRUE((*source)->contents((dir / "scratch").string(), "2026-03-04T05:06:07.890Z", "importer"));
  auto whole = json::decode(*(*source)->lines({}));
  ASSERT_TRUE(whole);
  json::Value expected = *whole->find("model")->find("fields")->find("csv-1.2");
  ASSERT_EQ(expected.find("choices")->as_array()->size(), 2000u);
  const auto shown = (*source)->csv_details();
  auto base = base::CollectionBase::open((dir / "base").string(), false);
  ASSERT_TRUE(base);
  ASSERT_TRUE((*source)->put_lines({}, "2026-03-04T05:06:07.890Z", "importer", **base, [] { return false; }));
  (*base)->close();
  // The new collection was the lines' last use, and the source let go of its rows and choices: it still
  // shows what it showed, but makes no lines again rather than a collection without them.
  EXPECT_EQ((*source)->csv_details(), shown);
  EXPECT_EQ((*source)->preview()->cards, 2000u);
  EXPECT_EQ((*source)->lines({}).error().kind, ImportProblem::Kind::DamagedStructure);
  auto again = base::CollectionBase::open((dir / "again").string(), false);
  ASSERT_TRUE(again);
  const auto put_again =
      (*source)->put_lines({}, "2026-03-04T05:06:07.890Z", "importer", **again, [] { return false; });
  ASSERT_FALSE(put_again);
  EXPECT_EQ(put_again.error().kind, ImportProblem::Kind::DamagedStructure);
  for (const auto& [table, count] : *(*again)->line_counts()) EXPECT_EQ(count, 0) << table;
  auto store = store::CollectionStore::open((dir / "base").string(), false);
  ASSERT_TRUE(store);
  auto fields = store->table_lines("fields");
  ASSERT_TRUE(fields);
  const json::Value* read = nullptr;
  for (const auto& [id, line] : *fields)
    if (line->find("type") && *line->find("type")->as_string() == "choice") read = line.get();
  ASSERT_NE(read, nullptr);
  // The ids are fresh; everything else is the line the whole file makes.
  for (const char* key : {"choices", "label", "rank", "type", "updatedAt", "updatedBy"})
    EXPECT_EQ(json::canonical(*read->find(key)), json::canonical(*expected.find(key))) << key;
}

}  // namespace
}  // namespace quillex::import
