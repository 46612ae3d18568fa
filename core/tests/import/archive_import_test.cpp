/*
 * Follows an import from an archive file to an adopted collection. written_archive builds a real
 * archive from a demo store and three covers; ImportSource opens it through the one format
 * registered here, and import_into fills a Staging folder from it. adopt() then puts the base and
 * its images in data/collections under the id given. The second test takes the paths where
 * adoption is refused or the archive is cut short, and checks that nothing is left over.
 */
#include <gtest/gtest.h>

#include <map>

#include "archive/writer.hpp"
#include "images/names.hpp"
#include "import/archive_source.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "import_support.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

using quillex::testing::put_bytes;
using quillex::testing::TempDir;

constexpr std::string_view kDevice = "import-device";
constexpr std::string_view kNow = "2026-03-04T05:06:07.890Z";
using quillex::testing::import_into;

// Answers the archive writer with paths in a plain folder. The other callbacks give empty answers,
// and the writer is never told to stop.
struct Images : archive::ArchiveWriteSource {
  std::filesystem::path folder;
  std::string large_image_path(const std::string& name) override {
    return (folder / (name + ".jpg")).string();
  }
  archive::ArchiveVolume volume(const std::string&) override { return {}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool is_cancelled() override { return false; }
};

// The id must match the "quillex5" that the tests pass to ImportSource::open(). The last member
// opens the archive at the requested path.
const Format archive_formats[] = {{"quillex5", nullptr, nullptr, nullptr, [](const OpenRequest& request) {
                                     return ArchiveSource::open(request.path);
                                   }}};

// An archive of 120 demo books, three with a cover.
std::filesystem::path written_archive(const TempDir& dir) {
  Images images;
  images.folder = dir / "images";
  std::filesystem::create_directories(images.folder);
  {
    // The store lives in this inner block so that it is closed before archive_write() reads the
    // same base by its path.
    auto store = store::CollectionStore::open((dir / "books.sqlite").string(), false);
    EXPECT_TRUE(store);
    EXPECT_TRUE(model::demo::write(*store, 120, kDevice, 3, {}));
    auto lines = store->all_lines();
    // The cover field is found by its French label, since its id is not known here.
    std::string cover;
    for (auto [id, line] : *lines->table("fields")) {
      if (json::text_at(*line, "label") == "Couverture") cover = id;
    }
    std::vector<std::string> cards;
    for (auto [id, line] : *lines->table("cards")) cards.emplace_back(id);
    model::lines::LineState change;
    for (int i = 0; i < 3; ++i) {
      // The bytes are no real image, but the name is their true hash. The number makes the three
      // contents differ, so three separate files result.
      const std::string bytes = "cover " + std::to_string(i);
      const std::string name = images::name_of(bytes);
      put_bytes(images.folder / (name + ".jpg"), bytes);
      // The key of a value line is the card id, a dot and the field id, which the body repeats as
      // cardId and fieldId.
      change.put("values", cards[i] + "." + cover,
                 json::object({{"cardId", cards[i]},
                               {"fieldId", cover},
                               {"value", name},
                               {"updatedAt", kNow},
                               {"updatedBy", kDevice}}));
    }
    // One transaction stores the three values together or not at all.
    EXPECT_TRUE(store->in_one_transaction([&](store::CollectionStore& s) { return s.put(change); }));
  }
  const auto path = dir / "books.quillex";
  auto written =
      archive::archive_write({path.string(), R"({"name":"Livres"})", (dir / "books.sqlite").string(), "linux",
                              "5.0", std::string(kDevice), std::string(kNow), 16 << 10},
                             images);
  EXPECT_TRUE(written) << written.error().text();
  return path;
}

TEST(ArchiveImport, BringsAnArchiveIntoANewCollectionThroughTheImportSource) {
  TempDir dir;
  const auto archive_path = written_archive(dir);
  const auto data = dir / "data";
  auto source = ImportSource::open(archive_formats, "quillex5", {archive_path.string(), "", "fr", nullptr});
  ASSERT_TRUE(source) << source.error().text();
  auto preview = (*source)->preview();
  EXPECT_EQ(preview->name, "Livres");
  EXPECT_EQ(preview->cards, 120u);
  EXPECT_EQ(preview->images, 3u);

  auto staging = Staging::begin(data);
  ASSERT_TRUE(staging);
  EXPECT_EQ(staging->folder().parent_path(), data / "importing");
  auto counts = import_into(**source, *staging);
  ASSERT_TRUE(counts) << counts.error().text();
  EXPECT_EQ((*counts)["cards"], 120);
  EXPECT_EQ((*counts)["families"], 1);
  // One file for each of the three covers, with no thumbnail beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(staging->images()), {}), 3);

  ASSERT_TRUE(staging->adopt("c-1"));
  EXPECT_TRUE(std::filesystem::exists(data / "collections" / "c-1.sqlite"));
  EXPECT_TRUE(std::filesystem::is_directory(data / "collections" / "c-1.images"));
  // After adoption the staging folder itself is gone, even though the staging object is still
  // alive.
  EXPECT_TRUE(std::filesystem::is_empty(data / "importing"));
  // Opens the base again from its final place, which shows that the adopted file is complete and
  // not merely present.
  auto adopted = store::CollectionStore::open((data / "collections" / "c-1.sqlite").string(), false);
  EXPECT_EQ(*adopted->line_counts()->get("cards"), 120);
}

TEST(ArchiveImport, AFailedOrStoppedImportLeavesNothingBehind) {
  TempDir dir;
  const auto archive_path = written_archive(dir);
  const auto data = dir / "data";
  // Takes the id that adopt() is asked for below.
  put_bytes(data / "collections" / "c-1.sqlite", "an existing collection");
  {
    auto staging = Staging::begin(data);
    ASSERT_TRUE(staging);
    auto source = ImportSource::open(archive_formats, "quillex5", {archive_path.string(), "", "fr", nullptr});
    ASSERT_TRUE(import_into(**source, *staging));
    // The id is taken: the existing collection stays as it was, and nothing is adopted.
    EXPECT_FALSE(staging->adopt("c-1"));
    // This id would lead out of the collections folder, so it is refused as well.
    EXPECT_FALSE(staging->adopt("../c-2"));
  }
  // Checked after the block because the staging folder is removed when its object is destroyed
  // without having been adopted.
  EXPECT_TRUE(std::filesystem::is_empty(data / "importing"));
  EXPECT_EQ(quillex::testing::file_bytes(data / "collections" / "c-1.sqlite"), "an existing collection");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "collections"), {}), 1);

  // A damaged archive is refused before anything is made.
  std::string bytes = quillex::testing::file_bytes(archive_path);
  // Half the bytes leave the start of the archive intact and its end missing. open() itself
  // reports this, before any Staging is begun.
  put_bytes(dir / "cut.quillex", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(
      ImportSource::open(archive_formats, "quillex5", {(dir / "cut.quillex").string(), "", "fr", nullptr})
          .error()
          .text(),
      "incomplete");
}

}  // namespace
}  // namespace quillex::import
