// The window's export and import flows on virtual time, over real bases, archives and source files.
#include "Quillex5/model/window/archive_flow.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;

class ArchiveFlowTest : public WindowTest {
 protected:
  ArchiveFlowTest() { library->resources_folder = QUILLEX_TEST_RESOURCES; }

  ArchiveFlow& flow() { return model->part<ArchiveFlow>(); }

  // Two books, one with a cover; the collection listed as "Books".
  std::string books() {
    Shelf lines;
    lines.family("books", "Books", 1).field("title", "books", "Title", "text", 1);
    lines.field("cover", "books", "Cover", "image", 2);
    const std::string id = shelf("c1", lines);
    core_services::ImageFolder images((folder_ / "collections" / "c1.images").string());
    cover = *images.add(core_services::testing::photo_jpeg(64, 48));
    lines.card("dune", "books", "2026-01-01T00:00:00.000Z", {{"title", "Dune"}, {"cover", cover}});
    lines.card("emma", "books", "2026-01-02T00:00:00.000Z", {{"title", "Emma"}});
    core_services::CollectionStore(model->collection_file(id), false).put_lines(lines.lines);
    library->entries.push_back({id, "Books", 2, std::nullopt});
    // The list of collections, whose line of the collection an archive carries.
    const std::string meta = (folder_ / "meta.sqlite").string();
    bridge::CollectionBase::open(meta, false);
    auto store = std::make_shared<core_services::CollectionStore>(meta, false);
    core_services::LineState listed;
    listed.tables["collections"][id] = lines.line({{"name", "Books"}});
    store->put_lines(listed);
    library->set_meta(store);
    return id;
  }

  std::string exported(const std::string& id) {
    const std::string file = (folder_ / "Books.quillex").string();
    flow().start_export(id, "Books", file);
    scheduler->run_until_idle();
    return file;
  }

  // The lines of a collection by table, without the stamps of their writing.
  std::map<std::string, std::size_t> counts(const std::string& id) {
    std::map<std::string, std::size_t> out;
    for (const auto& [table, count] :
         core_services::CollectionStore(model->collection_file(id), false).line_counts())
      out[table] = static_cast<std::size_t>(count);
    return out;
  }

  bool staging_empty() const {
    std::error_code none;
    return !fs::exists(folder_ / "importing", none) || fs::is_empty(folder_ / "importing", none);
  }

  std::string cover;
};

TEST_F(ArchiveFlowTest, ExportsAnArchiveAndImportsItBackAsANewCollectionWithItsLinesAndImages) {
  const std::string id = books();
  const std::string file = exported(id);
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(flow().notice()->title, "“Books” has been exported.");
  EXPECT_EQ(flow().notice()->show_file, file);
  EXPECT_FALSE(flow().progress());
  flow().close_notice(false);

  flow().open(file, std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview());
  EXPECT_EQ(flow().preview()->format, "quillex5");
  EXPECT_EQ(flow().preview()->manifest.name(), "Books");
  EXPECT_EQ(flow().preview()->manifest.counts.cards, 2);
  EXPECT_EQ(flow().preview()->manifest.counts.images, 1);

  const ArchivePreview preview = *flow().preview();
  flow().dismiss_preview();
  flow().import_preview(preview, false);
  EXPECT_TRUE(flow().progress());
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().progress());
  EXPECT_FALSE(flow().notice()) << flow().notice()->title;
  ASSERT_EQ(library->adopted.size(), 1u);
  const std::string copy = library->adopted[0].first;
  EXPECT_EQ(model->collection().id(), copy);
  EXPECT_EQ(counts(copy), counts(id));
  const core_services::ImageFolder images((folder_ / "collections" / (copy + ".images")).string());
  EXPECT_TRUE(images.has(cover, core_services::ImageFolder::Size::large));
  EXPECT_TRUE(images.has(cover, core_services::ImageFolder::Size::thumbnail));
  EXPECT_TRUE(staging_empty());
}

TEST_F(ArchiveFlowTest, RefusesNewerDamagedAndForeignFilesWithTheirSentences) {
  const std::string file = exported(books());
  flow().close_notice(false);
  // A manifest from a newer version of the format, the rest of the archive as it was.
  const fs::path newer = folder_ / "newer.quillex";
  const std::string rewrite =
      "import json, sys, zipfile\n"
      "src, out = sys.argv[1], sys.argv[2]\n"
      "with zipfile.ZipFile(src) as a, zipfile.ZipFile(out, 'w') as b:\n"
      "    for i in a.infolist():\n"
      "        data = a.read(i.filename)\n"
      "        if i.filename == 'manifest.json':\n"
      "            m = json.loads(data); m['version'] = 99; data = json.dumps(m).encode()\n"
      "        b.writestr(i, data)\n";
  std::ofstream(folder_ / "newer.py") << rewrite;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (folder_ / "newer.py").string() + "' '" + file + "' '" +
                         newer.string() + "'")
                            .c_str()),
            0);
  // The same archive cut short, as a copy that stopped.
  const fs::path cut = folder_ / "cut.quillex";
  fs::copy_file(file, cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const fs::path foreign = folder_ / "notes.bin";
  std::ofstream(foreign) << "\x01\x02 not a collection of any kind";

  const struct {
    fs::path file;
    const char* sentence;
  } cases[] = {
      {newer, "This collection comes from a newer version of Quillex. Update the app to open it."},
      {cut, "This file is incomplete: its copy must have stopped. Copy it again."},
      {foreign, "This file is not a Quillex collection."},
  };
  for (const auto& refused : cases) {
    flow().open(refused.file.string(), std::nullopt);
    scheduler->run_until_idle();
    EXPECT_FALSE(flow().preview()) << refused.file;
    ASSERT_TRUE(flow().notice()) << refused.file;
    EXPECT_EQ(flow().notice()->title, refused.sentence) << refused.file;
    flow().close_notice(false);
  }
  EXPECT_TRUE(library->adopted.empty());
}

TEST_F(ArchiveFlowTest, CancelLeavesNoStagingNoCollectionAndNoNotice) {
  const std::string file = exported(books());
  flow().close_notice(false);
  flow().open(file, std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview());
  flow().import_preview(*flow().preview(), false);
  flow().stop();
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().progress());
  EXPECT_FALSE(flow().notice());
  EXPECT_TRUE(library->adopted.empty());
  EXPECT_TRUE(staging_empty());

  // An export stopped before it writes leaves no file.
  const std::string again = (folder_ / "again.quillex").string();
  flow().start_export("c1", "Books", again);
  flow().stop();
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().notice());
  EXPECT_FALSE(fs::exists(again));
}

TEST_F(ArchiveFlowTest, ImportsACsvWrittenByPythonAsANewCollection) {
  const fs::path csv = folder_ / "films.csv";
  std::ofstream(folder_ / "films.py") << "import csv, sys\n"
                                         "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                                         "    w = csv.writer(f)\n"
                                         "    w.writerow(['Title [text]', 'Year [number]'])\n"
                                         "    w.writerow(['Alien', '1979'])\n"
                                         "    w.writerow(['Brazil, the film', '1985'])\n";
  ASSERT_EQ(
      std::system(
          ("/usr/bin/python3 '" + (folder_ / "films.py").string() + "' '" + csv.string() + "'").c_str()),
      0);
  flow().open(csv.string(), "csv");
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
  EXPECT_EQ(flow().preview()->format, "csv");
  ASSERT_TRUE(flow().preview()->csv);
  EXPECT_EQ(flow().preview()->csv->families.size(), 1u);
  EXPECT_FALSE(flow().preview()->in_place);

  // Stopped first: nothing reaches the library; then imported whole.
  flow().import_preview(*flow().preview(), false);
  flow().stop();
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().notice());
  EXPECT_TRUE(library->adopted.empty());
  EXPECT_TRUE(staging_empty());
  flow().import_preview(*flow().preview(), false);
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().notice()) << flow().notice()->title;
  ASSERT_EQ(library->adopted.size(), 1u);
  EXPECT_EQ(counts(library->adopted[0].first)["cards"], 2u);
  EXPECT_TRUE(staging_empty());
}

TEST_F(ArchiveFlowTest, ProgressReachesTheSheetAboutTwoHundredTimesPerCount) {
  EXPECT_TRUE(ArchiveFlow::reported(0, 1000));
  EXPECT_TRUE(ArchiveFlow::reported(995, 1000));
  EXPECT_FALSE(ArchiveFlow::reported(996, 1000));
  EXPECT_TRUE(ArchiveFlow::reported(1000, 1000));
  EXPECT_TRUE(ArchiveFlow::reported(397, 399));
  EXPECT_EQ(ArchiveFlow::counts_text("archive.progress", 1234, 5678), "Images: 1234 of 5678");
  EXPECT_EQ(ArchiveFlow::problem_text(
                core_services::ArchiveProblem(core_services::ArchiveProblem::Kind::cancelled)),
            "");
}

}  // namespace
}  // namespace quillex::app::testing
