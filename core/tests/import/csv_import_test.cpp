#include <gtest/gtest.h>

#include <memory>

#include "csv/import_reader.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "import_support.hpp"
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

}  // namespace
}  // namespace quillex::import
