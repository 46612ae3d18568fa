// The window's export and import flows on virtual time, over real bases, archives and source files.
#include "Quillex5/model/exchange/archive_flow.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "Quillex5/model/library/adoption.hpp"
#include "Quillex5/model/library/export_scratch.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/killed_at_call.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/store/collection_import.hpp"
#include "QuillexCore/testing/failing_flush.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/tls_server.hpp"
#include "foundation/peak_memory.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;

class ArchiveFlowTest : public WindowTest {
 protected:
  ArchiveFlowTest() { library->resources_folder = QUILLEX_TEST_RESOURCES; }

  ArchiveFlow& flow() { return model->part<ArchiveFlow>(); }

  // Two books, one with a cover, and as many more as asked, each with a cover of its own; the collection
  // listed as "Books".
  std::string books(int more_covered = 0) {
    Shelf lines;
    lines.family("books", "Books", 1).field("title", "books", "Title", "text", 1);
    lines.field("cover", "books", "Cover", "image", 2);
    const std::string id = shelf("c1", lines);
    core_services::ImageFolder images((folder_ / "collections" / "c1.images").string());
    cover = *images.add(core_services::testing::photo_jpeg(64, 48));
    lines.card("dune", "books", "2026-01-01T00:00:00.000Z", {{"title", "Dune"}, {"cover", cover}});
    lines.card("emma", "books", "2026-01-02T00:00:00.000Z", {{"title", "Emma"}});
    if (more_covered > 0) {
      int n = 0;
      for (const std::string& photo : core_services::testing::photo_jpegs(more_covered, 64, 48))
        lines.card("more-" + std::to_string(n++), "books", "2026-01-03T00:00:00.000Z",
                   {{"cover", *images.add(photo)}});
    }
    core_services::CollectionStore(model->context().collection_file(id), false).put_lines(lines.lines);
    library->entries.push_back({id, "Books", 2 + more_covered, std::nullopt});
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
         core_services::CollectionStore(model->context().collection_file(id), false).line_counts())
      out[table] = static_cast<std::size_t>(count);
    return out;
  }

  // A CSV file opened for its preview and imported as the import sheet does it, run to its end.
  void import_csv(const fs::path& csv) {
    flow().open(csv.string(), "csv");
    scheduler->run_until_idle();
    ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
    flow().import_preview(*flow().preview(), false);
    scheduler->run_until_idle();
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

// An export removes what a killed export of an earlier run left, as its note names it, before it writes; its
// own note goes with its end, written or failed.
TEST_F(ArchiveFlowTest, AnExportRemovesTheScratchAKilledExportLeftAndNotesItsOwnWhileItRuns) {
  const std::string id = books();
  const fs::path exporting = library->exporting_folder();
  std::ofstream(folder_ / "Old.quillex.partial") << "half an archive";
  fs::create_directories(folder_ / "Old (CSV).partial");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const char* scratch : {"Old.quillex.partial", "Old (CSV).partial"})
      if (!export_scratch::note(exporting.string(), (folder_ / scratch).string())) ::_exit(2);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(killed_at_call::was_killed(status)) << status;

  flow().start_export(id, "Books", (folder_ / "Books.quillex").string());
  // Step by step until the archive is being written, its note beside it.
  const auto notes = [&] {
    std::error_code none;
    return std::distance(fs::directory_iterator(exporting, none), fs::directory_iterator());
  };
  for (int step = 0; step < 100 && notes() != 1; ++step)
    if (scheduler->run_posted() == 0) scheduler->run_background();
  EXPECT_EQ(notes(), 1);
  EXPECT_FALSE(fs::exists(folder_ / "Old.quillex.partial"));
  EXPECT_FALSE(fs::exists(folder_ / "Old (CSV).partial"));
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(flow().notice()->title, "“Books” has been exported.");
  EXPECT_EQ(notes(), 0);
  flow().close_notice(false);

  // A CSV export beside an earlier one notes the scratch of the next free name, the one it writes.
  fs::create_directories(folder_ / "Books (CSV)");
  flow().start_csv_export(id, "Books", folder_.string(), bridge::CsvSeparator::comma);
  for (int step = 0; step < 100 && notes() != 1; ++step)
    if (scheduler->run_posted() == 0) scheduler->run_background();
  ASSERT_EQ(notes(), 1);
  std::ifstream note(fs::directory_iterator(exporting)->path());
  const auto noted = core_services::JSONValue::read(std::string(std::istreambuf_iterator<char>(note), {}));
  ASSERT_TRUE(noted.as_object() && noted.as_object()->find("scratch"));
  EXPECT_EQ(*noted.as_object()->find("scratch"),
            core_services::JSONValue((folder_ / "Books (CSV) 2.partial").string()));
  scheduler->run_until_idle();
  EXPECT_TRUE(fs::is_directory(folder_ / "Books (CSV) 2"));
  EXPECT_EQ(notes(), 0);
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
      {folder_ / "gone.quillex",
       "“gone.quillex” cannot be read: it is not there, or you are not allowed to open it."},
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

// The import takes the cards its preview showed: the file is read once, and a file changed or removed after
// the preview changes nothing of what is imported.
TEST_F(ArchiveFlowTest, ACsvImportTakesTheCardsItsPreviewShowed) {
  const fs::path csv = folder_ / "shelf.csv";
  std::ofstream(csv) << "Title,Year [number]\nAlien,1979\nBrazil,1985\n";
  flow().open(csv.string(), "csv");
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
  EXPECT_EQ(flow().preview()->manifest.counts.cards, 2);
  const auto preview = *flow().preview();
  flow().dismiss_preview();
  fs::remove(csv);
  flow().import_preview(preview, false);
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().notice()) << flow().notice()->title;
  ASSERT_EQ(library->adopted.size(), 1u);
  EXPECT_EQ(counts(library->adopted[0].first)["cards"], 2u);
  EXPECT_EQ(counts(library->adopted[0].first)["values"], 4u);
}

// Only the new base's file is adopted. A disk that takes the WAL's frames but refuses to flush the base file
// itself fails every checkpoint: the import says so and adds nothing, for an archive as for a source.
TEST_F(ArchiveFlowTest, AnImportWhoseBaseFileTheDiskCannotFlushFailsAndAddsNothing) {
  const std::string archive = exported(books());
  flow().close_notice(false);
  const fs::path csv = folder_ / "films.csv";
  std::ofstream(csv) << "Title [text]\nAlien\nBrazil\n";
  core_services::testing::FailingFlush layer;
  const std::pair<std::string, std::optional<std::string>> files[] = {{archive, std::nullopt},
                                                                      {csv.string(), "csv"}};
  for (const auto& [file, format] : files) {
    SCOPED_TRACE(file);
    flow().open(file, format);
    scheduler->run_until_idle();
    ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
    layer.fail_base_flushes(1000);
    flow().import_preview(*flow().preview(), false);
    scheduler->run_until_idle();
    layer.fail_base_flushes(0);
    ASSERT_TRUE(flow().notice());
    EXPECT_EQ(flow().notice()->title,
              "The import did not finish: the new collection could not be written. No collection was added.");
    EXPECT_TRUE(library->adopted.empty());
    EXPECT_TRUE(staging_empty());
    flow().close_notice(false);
  }
}

// A folder the import cannot make is refused in a phrase of the system's answer, not in the system's words.
TEST_F(ArchiveFlowTest, AnImportWhoseFolderCannotBeMadeSaysWhyInAPhraseOfTheSystemsAnswer) {
  const std::string archive = exported(books());
  flow().close_notice(false);
  std::ofstream(folder_ / "importing") << "a file where the imports' folder goes";
  flow().open(archive, std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
  flow().import_preview(*flow().preview(), false);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(
      flow().notice()->title,
      "The import did not finish: a file or folder it needs is missing, or is not of the right kind. No "
      "collection was added.");
  EXPECT_TRUE(library->adopted.empty());
}

// A table wider than a table can be is refused in its own sentence, in the interface's language, before
// anything is imported.
TEST_F(ArchiveFlowTest, ACsvOfTooManyColumnsIsRefusedInItsOwnSentenceInEachLanguage) {
  const fs::path csv = folder_ / "wide.csv";
  {
    std::ofstream out(csv);
    for (int column = 0; column < 20'000; ++column) out << (column ? ";" : "") << "c" << column;
    out << "\n";
  }
  const std::pair<phrases::Locale, std::string> languages[] = {
      {{},
       "The import did not finish: the table “wide.csv” has 20,000 columns, more than the 16,384 a table can "
       "have. "
       "No collection was added."},
      {{"fr", " ", "-"},
       "L'import n'a pas abouti : le tableau «\u00A0wide.csv\u00A0» a 20\u202F000 colonnes, plus que les "
       "16\u202F384 qu'un tableau "
       "peut avoir. Aucune collection n'a été ajoutée."}};
  for (const auto& [locale, said] : languages) {
    SCOPED_TRACE(locale.language);
    phrases::use_locale(locale);
    flow().open(csv.string(), "csv");
    scheduler->run_until_idle();
    EXPECT_FALSE(flow().preview());
    ASSERT_TRUE(flow().notice());
    EXPECT_EQ(flow().notice()->title, said);
    flow().close_notice(false);
  }
  phrases::use_locale({});
  EXPECT_TRUE(library->adopted.empty());
}

// The thumbnails of an archive's images made by libvips, counted; the stop asked during the decode given.
class StoppingCodec final : public bridge::ImageCodec {
 public:
  StoppingCodec(int stop_during, std::function<void()> stop)
      : stop_during_(stop_during), stop_(std::move(stop)) {}

  std::optional<bridge::Bytes> reduced(const bridge::Bytes& data, std::uint32_t side,
                                       double quality) override {
    if (++decoded == stop_during_) stop_();
    return codec_.reduced(data, side, quality);
  }

  std::atomic<int> decoded = 0;

 private:
  const int stop_during_;
  const std::function<void()> stop_;
  core_services::CodecService codec_;
};

// The counts the export's work tells from its thread reach the progress sheet in order, the last before the
// end.
TEST_F(ArchiveFlowTest, AnExportsCountsReachItsProgressInOrderBeforeItsEnd) {
  const std::string id = books(15);
  std::vector<std::string> told;
  const auto token = flow().observe([&](ArchiveFlowChanges changed) {
    if (flow().progress() && (told.empty() || told.back() != flow().progress()->detail))
      told.push_back(flow().progress()->detail);
    if (changed.has(ArchiveFlowChange::Notice) && flow().notice()) told.push_back("end");
  });
  exported(id);
  std::vector<std::string> expected{"Fetching the images…", "Writing the archive…"};
  for (std::int64_t done = 0; done <= 16; ++done)
    expected.push_back(ArchiveFlow::counts_text("archive.progress", done, 16));
  expected.push_back("end");
  EXPECT_EQ(told, expected);
}

// Sixteen pictures make one group; a stop pressed while the third is decoded lets no other picture start,
// and ends as a stop does.
TEST_F(ArchiveFlowTest, AStopDuringAGroupOfImagesEndsAfterThePictureInWork) {
  const std::string file = exported(books(15));
  flow().close_notice(false);
  const auto codec = std::make_shared<StoppingCodec>(3, [this] { flow().stop(); });
  flow().set_image_codec(codec);
  flow().open(file, std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().preview());
  ASSERT_EQ(flow().preview()->manifest.counts.images, 16);
  flow().import_preview(*flow().preview(), false);
  scheduler->run_until_idle();
  EXPECT_EQ(codec->decoded, 3);
  EXPECT_FALSE(flow().notice()) << flow().notice()->title;
  EXPECT_TRUE(library->adopted.empty());
  EXPECT_TRUE(staging_empty());
}

// A file of a few thousand rows comes into the base in many parts: every card whole, with each of its values
// and tags under the field of its column, and the choices the rows added on the field.
TEST_F(ArchiveFlowTest, ACsvOfManyPartsGivesEveryCardWithAllItsValues) {
  constexpr int rows = 3000;
  const fs::path csv = folder_ / "books.csv";
  std::set<std::string> expected;
  {
    std::ofstream out(csv);
    out << "Title,Year [number],Words [tags],Kind [choice]\n";
    for (int i = 0; i < rows; ++i) {
      const std::string year = std::to_string(1900 + i % 120), kind = "kind " + std::to_string(i % 40);
      const std::string one = "w" + std::to_string(i % 5), two = "v" + std::to_string(i % 7);
      out << "Book " << i << "," << year << "," << one << ";" << two << "," << kind << "\n";
      expected.insert("Book " + std::to_string(i) + "|" + year + "|" + kind + "|" + std::min(one, two) + ";" +
                      std::max(one, two));
    }
  }
  ASSERT_NO_FATAL_FAILURE(import_csv(csv));
  ASSERT_FALSE(flow().notice()) << flow().notice()->title;
  ASSERT_EQ(library->adopted.size(), 1u);

  const core_services::LineState lines =
      core_services::CollectionStore(model->context().collection_file(library->adopted[0].first), false)
          .all_lines();
  const auto text = [](const core_services::JSONValue& line, const char* key) {
    const auto* member = line.find(key);
    if (!member) return std::string("<none>");
    if (const auto* number = member->as_number()) return std::to_string(static_cast<int>(*number));
    return member->as_string() ? *member->as_string() : std::string("<not a text>");
  };
  std::map<std::string, std::string> labels;
  for (const auto& [id, field] : lines.tables.at("fields")) {
    labels[id] = text(field, "label");
    if (labels[id] == "Kind") {
      EXPECT_EQ(field.find("choices")->as_array()->size(), 40u);
    }
  }
  // Every value and tag names a card and a field of the base.
  std::map<std::string, std::map<std::string, std::set<std::string>>> cards;
  for (const auto& [id, card] : lines.tables.at("cards")) cards[id];
  for (const char* table : {"values", "items"})
    for (const auto& [id, line] : lines.tables.at(table)) {
      ASSERT_TRUE(cards.contains(text(line, "cardId"))) << id;
      ASSERT_TRUE(labels.contains(text(line, "fieldId"))) << id;
      cards[text(line, "cardId")][labels[text(line, "fieldId")]].insert(
          text(line, table == std::string("values") ? "value" : "text"));
    }
  std::set<std::string> imported;
  for (auto& [id, values] : cards) {
    const auto joined = [](const std::set<std::string>& texts) {
      std::string out;
      for (const std::string& one : texts) out += (out.empty() ? "" : ";") + one;
      return out;
    };
    imported.insert(joined(values["Title"]) + "|" + joined(values["Year"]) + "|" + joined(values["Kind"]) +
                    "|" + joined(values["Words"]));
  }
  EXPECT_EQ(cards.size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(imported, expected);
}

// Each table's lines, ids and every id inside a line named by what they stand for: a family by its name, a
// field by its label, a card by its title, a line whose id joins ids by those names joined; so that two
// bases of the same rows compare equal whatever ids each was given.
std::map<std::string, std::map<std::string, std::string>> named_rows(const core_services::LineState& lines) {
  using core_services::JSONValue;
  const auto text = [](const JSONValue& line, const char* key) {
    const JSONValue* member = line.find(key);
    return member && member->as_string() ? *member->as_string() : std::string();
  };
  std::map<std::string, std::string> names;
  std::string title;
  for (const auto& [id, family] : lines.tables.at("families")) names[id] = "family " + text(family, "name");
  for (const auto& [id, field] : lines.tables.at("fields")) {
    names[id] = "field " + text(field, "label");
    if (text(field, "label") == "Title") title = id;
  }
  for (const auto& [id, value] : lines.tables.at("values"))
    if (text(value, "fieldId") == title) names[text(value, "cardId")] = "card " + text(value, "value");
  // Cut at dots, each piece the longest run of pieces that names an id (an id may hold dots itself).
  const auto renamed = [&](const std::string& id) {
    std::string out;
    for (std::size_t start = 0; start <= id.size();) {
      std::size_t end = id.size();
      while (end > start && !names.contains(id.substr(start, end - start))) {
        const std::size_t dot = id.rfind('.', end - 1);
        end = dot == std::string::npos || dot < start ? start : dot;
      }
      if (end == start) end = std::min(id.find('.', start), id.size());
      const std::string piece = id.substr(start, end - start);
      out += (start ? "." : "") + (names.contains(piece) ? names[piece] : piece);
      start = end + 1;
    }
    return out;
  };
  const std::function<JSONValue(const JSONValue&)> rewritten = [&](const JSONValue& value) -> JSONValue {
    if (const auto* string = value.as_string()) return JSONValue(renamed(*string));
    if (const auto* items = value.as_array()) {
      JSONValue::Array out;
      for (const JSONValue& item : *items) out.push_back(rewritten(item));
      return JSONValue(std::move(out));
    }
    if (const auto* members = value.as_object()) {
      JSONValue::Object out;
      for (const auto& [key, member] : *members) out.set(key, rewritten(member.value));
      return JSONValue(std::move(out));
    }
    return value;
  };
  std::map<std::string, std::map<std::string, std::string>> rows;
  for (const auto& [table, table_lines] : lines.tables)
    for (const auto& [id, line] : table_lines) rows[table][renamed(id)] = rewritten(line).canonical();
  return rows;
}

// The window's import writes each part into the base in the core, under fresh ids: the base holds, row for
// row, what the general road writes of the same file's lines made whole and put as they are.
TEST_F(ArchiveFlowTest, TheWindowsCsvImportWritesTheRowsOfTheGeneralRoad) {
  constexpr int rows = 1500;
  const fs::path csv = folder_ / "shelf.csv";
  {
    std::ofstream out(csv);
    out << "Title,Year [number],Words [tags],Kind [choice],Note\n";
    for (int i = 0; i < rows; ++i)
      out << "Book " << i << "," << 1900 + i % 120 << ",w" << i % 5 << ";v" << i % 7 << ",kind " << i % 40
          << "," << (i % 3 ? "" : "kept") << "\n";
  }
  ASSERT_NO_FATAL_FAILURE(import_csv(csv));
  ASSERT_EQ(library->adopted.size(), 1u) << (flow().notice() ? flow().notice()->title : "");

  // The general road: the source's lines whole, marked as the window marks them, written in one change.
  const auto source = core_services::ImportReader::of(core_services::ImportFormats::csv)
                          ->open(csv.string(), QUILLEX_TEST_RESOURCES, "en");
  fs::create_directories(folder_ / "scratch");
  source->contents((folder_ / "scratch").string(), model->context().scheduling.clock->now_text(),
                   model->context().device_id);
  const auto whole = core_services::JSONValue::read(source->lines({}));
  core_services::LineState general;
  for (const char* half : {"model", "cards"})
    for (const auto& [table, lines] : *whole.find(half)->as_object())
      for (const auto& [id, line] : *lines.value.as_object()) general.tables[table][id] = line.value;
  const std::string general_base = (folder_ / "general.sqlite").string();
  bridge::CollectionBase::open(general_base, false);
  core_services::CollectionStore(general_base, false).put_lines(general);

  const auto window_rows = named_rows(
      core_services::CollectionStore(model->context().collection_file(library->adopted[0].first), false)
          .all_lines());
  const auto general_rows = named_rows(core_services::CollectionStore(general_base, false).all_lines());
  EXPECT_EQ(window_rows.at("cards").size(), static_cast<std::size_t>(rows));
  // The first row that differs, told alone.
  std::string differs;
  for (const auto& [table, table_rows] : general_rows)
    for (const auto& [id, row] : table_rows) {
      const auto window_table = window_rows.find(table);
      const bool held = window_table != window_rows.end() && window_table->second.contains(id);
      if (differs.empty() && (!held || window_table->second.at(id) != row))
        differs = table + " " + id + ": " + row + " / " + (held ? window_table->second.at(id) : "none");
    }
  EXPECT_EQ(differs, "");
  EXPECT_EQ(window_rows, general_rows) << "the window's base holds rows the general road does not";
}

// Wide rows make many lines of few bytes each: the import holds a part of them at a time, never the whole
// lines of the file over and over. The memory rises by some tens of times this small file, a fixed cost of
// the preview, the base and one part; held whole, the lines took a thousand times it and more.
TEST_F(ArchiveFlowTest, AWideCsvIsImportedWithinABoundOfItsSize) {
  const fs::path csv = folder_ / "wide.csv";
  {
    std::ofstream out(csv);
    for (int cell = 0; cell < 200; ++cell) out << (cell ? ",C" : "C") << cell + 1;
    out << "\n";
    for (int row = 0; row < 250; ++row) {
      for (int cell = 0; cell < 200; ++cell) out << (cell ? ",v" : "v") << (row * 200 + cell) % 99991;
      out << "\n";
    }
  }
  const double file_mb = static_cast<double>(fs::file_size(csv)) / (1024 * 1024);
  const quillex::bench::PeakMemory memory;
  ASSERT_NO_FATAL_FAILURE(import_csv(csv));
  ASSERT_EQ(library->adopted.size(), 1u) << (flow().notice() ? flow().notice()->title : "");
  EXPECT_EQ(counts(library->adopted[0].first)["values"], 250u * 200u);
  EXPECT_LT(memory.rise_mb(), 200 * file_mb) << "a file of " << file_mb << " MiB";
}

TEST_F(ArchiveFlowTest, AnExportBringsTheLargeImagesOnlyTheAccountHoldsBeforeCountingWhatLacks) {
  const std::string id = books();
  const core_services::ImageFolder images((folder_ / "collections" / "c1.images").string());
  const std::string large = images.path(cover, core_services::ImageFolder::Size::large);
  std::ifstream in(large, std::ios::binary);
  library->images.account_large[cover] = std::string(std::istreambuf_iterator<char>(in), {});
  fs::remove(large);

  // Stopped while the images come: nothing is fetched past the stop, nothing written, nothing asked.
  const std::string stopped = (folder_ / "stopped.quillex").string();
  flow().stop();
  flow().start_export(id, "Books", stopped);
  flow().stop();
  scheduler->run_until_idle();
  EXPECT_FALSE(flow().progress());
  EXPECT_FALSE(flow().notice());
  EXPECT_FALSE(fs::exists(stopped));

  // Fetched first, the image no longer lacks: the archive is written without the question.
  const std::string file = exported(id);
  EXPECT_EQ(library->images.fetched_all, (std::vector<std::string>{id, id}));
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(flow().notice()->title, "“Books” has been exported.");
  EXPECT_TRUE(images.has(cover, core_services::ImageFolder::Size::large));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(ArchiveFlowTest, ACsvsImagesByWebAddressComeOverHttpsAndAFailureIsALineOfTheReport) {
  const std::string photo = core_services::testing::photo_jpeg(40, 30);
  core_services::testing::TlsServer server([&](const core_services::testing::Received& asked) {
    if (asked.target == "/cover.jpg")
      return core_services::testing::Reply{200, {{"Content-Type", "image/jpeg"}}, photo};
    return core_services::testing::Reply{404, {}, "gone"};
  });
  flow().set_web_transport(std::make_shared<core_services::testing::TrustingTransport>(server.authority()));
  const std::string at = "://127.0.0.1:" + std::to_string(server.port());
  const fs::path csv = folder_ / "films.csv";
  std::ofstream(csv) << "Title [text],Poster [image]\n"
                     << "Alien,https" << at << "/cover.jpg\n"
                     << "Brazil,https" << at << "/missing.jpg\n"
                     << "Heat,http" << at << "/cover.jpg\n";
  ASSERT_NO_FATAL_FAILURE(import_csv(csv));

  ASSERT_EQ(library->adopted.size(), 1u);
  const std::string copy = library->adopted[0].first;
  EXPECT_EQ(counts(copy)["cards"], 3u);
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(flow().notice()->text, phrases::filled("archive.reportUnread", {{"count", phrases::number(2)}}));
  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);  // the plain-http address is never asked
  const auto prepared = core_services::ImageFolder::prepared(photo);
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(core_services::ImageFolder((folder_ / "collections" / (copy + ".images")).string())
                  .has(prepared->name, core_services::ImageFolder::Size::thumbnail));
  EXPECT_TRUE(staging_empty());
}

// Every image of an import reaches the collection at both sizes, those of its last images too, whose
// thumbnails are made once every image is named.
TEST_F(ArchiveFlowTest, EveryImageOfAnImportIsStoredWithItsThumbnail) {
  constexpr int films = 12;
  const std::vector<std::string> posters = core_services::testing::photo_jpegs(films, 40, 30, 85);
  core_services::testing::TlsServer server([&](const core_services::testing::Received& asked) {
    for (int film = 0; film < films; ++film)
      if (asked.target == "/poster" + std::to_string(film) + ".jpg")
        return core_services::testing::Reply{200, {{"Content-Type", "image/jpeg"}}, posters[film]};
    return core_services::testing::Reply{404, {}, "gone"};
  });
  flow().set_web_transport(std::make_shared<core_services::testing::TrustingTransport>(server.authority()));
  const fs::path csv = folder_ / "films.csv";
  {
    std::ofstream out(csv);
    out << "Title [text],Poster [image]\n";
    for (int film = 0; film < films; ++film)
      out << "Film " << film << ",https://127.0.0.1:" << server.port() << "/poster" << film << ".jpg\n";
  }
  ASSERT_NO_FATAL_FAILURE(import_csv(csv));

  ASSERT_EQ(library->adopted.size(), 1u) << (flow().notice() ? flow().notice()->title : "");
  const core_services::ImageFolder stored(
      (folder_ / "collections" / (library->adopted[0].first + ".images")).string());
  for (int film = 0; film < films; ++film) {
    const auto prepared = core_services::ImageFolder::prepared(posters[film]);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(stored.has(prepared->name, core_services::ImageFolder::Size::large)) << film;
    EXPECT_TRUE(stored.has(prepared->name, core_services::ImageFolder::Size::thumbnail)) << film;
  }
  EXPECT_TRUE(staging_empty());
}

// A fourth-edition collection folder (its project, its base and a cover) and a Delicious
// Library 3 store (its Core Data tables, two media, one cover), each made by Python's sqlite3 as those
// programs leave them.
constexpr const char* older_sources_script = R"(
import os, sqlite3, sys
root, cover = sys.argv[1], open(sys.argv[2], 'rb').read()
books = os.path.join(root, 'Books')
os.makedirs(os.path.join(books, 'datas', 'book', '1'))
open(os.path.join(books, 'quillex_project.xml'), 'w').write('''<?xml version="1.0" encoding="UTF-8"?>
<project><mask_data_set><masks><ITEM class="MaskData"><name val="book"/><items>
 <ITEM class="MaskItem_String_Data"><db_name val="title"/></ITEM>
 <ITEM class="MaskItem_Image_Data"><db_name val="cover"/></ITEM>
</items></ITEM></masks></mask_data_set></project>''')
db = sqlite3.connect(os.path.join(books, 'datas', 'db.sqlite3'))
db.executescript("""CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, reserved_trash_tag INTEGER,
  reserved_date_creation INTEGER);
INSERT INTO book VALUES (1, 'Dune', 0, 86400), (2, 'Emma', 0, 86400);""")
db.commit(); db.close()
open(os.path.join(books, 'datas', 'book', '1', 'cover'), 'wb').write(cover)
db = sqlite3.connect(os.path.join(root, 'Home Items.deliciouslibrary3'))
db.executescript("""
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (1, 'AbstractMedium', 0, 0), (2, 'PhysicalMedium', 1, 0),
  (3, 'WishlistMedium', 1, 0), (4, 'AbstractSynopsis', 0, 0), (5, 'Synopsis', 4, 0), (6, 'Review', 4, 0),
  (7, 'Shelf', 0, 0), (8, 'YourShelf', 7, 0), (9, 'SmartShelf', 7, 0), (10, 'Person', 7, 0), (11, 'Loan', 0, 0);
CREATE TABLE ZABSTRACTMEDIUM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTYPE VARCHAR,
  ZCREATIONDATE TIMESTAMP, ZCOVERIMAGEDATAHOLDER INTEGER, ZUSERSYNOPSIS INTEGER, ZTITLE VARCHAR,
  ZCREATORSCOMPOSITESTRING VARCHAR, ZPUBLISHERSCOMPOSITESTRING VARCHAR, ZGENRESCOMPOSITESTRING VARCHAR,
  ZPUBLISHDATE TIMESTAMP, ZPAGES INTEGER, ZMINUTES INTEGER, ZEAN VARCHAR, ZISBN VARCHAR, ZRATING INTEGER,
  ZPRICE VARCHAR, ZSIGNED INTEGER, ZNOTES VARCHAR, ZPLATFORMSCOMPOSITESTRING VARCHAR);
CREATE TABLE ZCOVERIMAGEDATAHOLDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOMPRESSEDIMAGEDATA BLOB);
CREATE TABLE ZABSTRACTSYNOPSIS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCONCEPTUALMEDIUM INTEGER,
  ZORDER INTEGER, ZHTMLSTRING VARCHAR);
CREATE TABLE ZSHELF (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR, ZFIRSTNAME VARCHAR,
  ZLASTNAME VARCHAR, ZPREDICATESTRING VARCHAR, ZORDER INTEGER);
CREATE TABLE ZLOAN (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZPHYSICALMEDIUM INTEGER, ZBORROWER INTEGER,
  ZDUEDATE TIMESTAMP);
CREATE TABLE Z_2INCLUDEDSHELVES (Z_2INCLUDEDMEDIA INTEGER, Z_8INCLUDEDSHELVES INTEGER,
  PRIMARY KEY (Z_2INCLUDEDMEDIA, Z_8INCLUDEDSHELVES));
INSERT INTO ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCOVERIMAGEDATAHOLDER, ZTITLE) VALUES
  (1, 2, 'Book', 1, 'Dune'), (2, 2, 'Movie', NULL, 'Alien');
""")
db.execute('INSERT INTO ZCOVERIMAGEDATAHOLDER VALUES (1, 1, ?)', (cover,))
db.commit(); db.close()
)";

TEST_F(ArchiveFlowTest, AFourthEditionFolderAndADeliciousLibrary3StoreImportThroughTheSheet) {
  const fs::path cover = folder_ / "cover.jpg";
  std::ofstream(cover, std::ios::binary) << core_services::testing::photo_jpeg(64, 48);
  std::ofstream(folder_ / "older.py") << older_sources_script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (folder_ / "older.py").string() + "' '" + folder_.string() +
                         "' '" + cover.string() + "'")
                            .c_str()),
            0);
  const struct {
    fs::path path;
    const char* format;
    bool in_place;
  } sources[] = {{folder_ / "Books", "quillex4", true},
                 {folder_ / "Home Items.deliciouslibrary3", "deliciouslibrary3", false}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.format);
    const std::size_t before = library->adopted.size();
    flow().open(source.path.string(), source.format);
    scheduler->run_until_idle();
    ASSERT_TRUE(flow().preview()) << (flow().notice() ? flow().notice()->title : "");
    EXPECT_EQ(flow().preview()->format, source.format);
    EXPECT_EQ(flow().preview()->in_place, source.in_place);
    EXPECT_EQ(flow().preview()->manifest.counts.cards, 2);

    // Stopped: nothing reaches the library; then imported whole, the cover stored.
    flow().import_preview(*flow().preview(), false);
    flow().stop();
    scheduler->run_until_idle();
    EXPECT_EQ(library->adopted.size(), before);
    EXPECT_TRUE(staging_empty());
    flow().import_preview(*flow().preview(), false);
    scheduler->run_until_idle();
    ASSERT_EQ(library->adopted.size(), before + 1) << (flow().notice() ? flow().notice()->title : "");
    const std::string copy = library->adopted.back().first;
    EXPECT_EQ(model->collection().id(), copy);
    EXPECT_EQ(counts(copy)["cards"], 2u);
    // The one cover, at its two sizes, as any road that stores it makes them.
    const auto files = std::distance(fs::directory_iterator(folder_ / "collections" / (copy + ".images")),
                                     fs::directory_iterator());
    EXPECT_EQ(files, 2);
    std::ifstream cover_file(cover, std::ios::binary);
    const auto prepared = core_services::ImageFolder::prepared(
        std::string(std::istreambuf_iterator<char>(cover_file), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(prepared);
    const core_services::ImageFolder stored((folder_ / "collections" / (copy + ".images")).string());
    for (const auto& image : prepared->images) {
      std::ifstream in(stored.path(image.name, image.size), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), image.data)
          << core_services::ImageFolder::size_name(image.size);
    }
    EXPECT_TRUE(staging_empty());
    flow().close_notice(false);
  }
}

// The data folder, source and format of a child run's import, and after which rename into the collections
// folder it is killed; unset in every other run.
constexpr const char* child_variable = "QUILLEX_IMPORT_CHILD";

// A launch of the library on a data folder, on virtual time.
std::shared_ptr<Library> launch(const fs::path& data,
                                const std::shared_ptr<core_services::Preferences>& defaults,
                                ManualScheduler& scheduler) {
  auto library = std::make_shared<Library>(
      Library::Setup{data.string(), QUILLEX_TEST_RESOURCES, defaults, scheduler.scheduling(), nullptr, true});
  scheduler.run_until_idle();
  return library;
}

// Not a test of its own: the child run of the next test, which imports from a window until it is killed.
TEST(ArchiveFlowChild, ImportsUntilKilled) {
  const char* asked = std::getenv(child_variable);
  if (!asked)
    GTEST_SKIP() << "run by ArchiveFlowTest.AKillAfterEachRenameOfTheAdoptionKeepsTheCollectionWhole";
  std::istringstream words(asked);
  std::string data, source, format;
  int renames = 0;
  std::getline(words, data, '\n');
  std::getline(words, source, '\n');
  std::getline(words, format, '\n');
  words >> renames;
  auto scheduler = std::make_shared<ManualScheduler>();
  auto defaults = std::make_shared<core_services::MemoryPreferences>();
  const auto library = launch(data, defaults, *scheduler);
  const auto window = AppModel::make(
      std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults)),
      scheduler->scheduling());
  ArchiveFlow& import = window->part<ArchiveFlow>();
  import.open(source, format.empty() ? std::nullopt : std::optional(format));
  scheduler->run_until_idle();
  ASSERT_TRUE(import.preview()) << (import.notice() ? import.notice()->title : "");
  const std::string collections = (fs::path(data) / "collections").string() + "/";
  const char* home = std::getenv("HOME");
  const std::string documents = (fs::path(home ? home : ".") / "Documents").string() + "/";
  killed_at_call::after_renames(renames, [collections, documents](std::string_view to) {
    return (to.starts_with(collections) && (to.ends_with(".sqlite") || to.ends_with(".images"))) ||
           to.starts_with(documents);
  });
  import.import_preview(*import.preview(), false);
  scheduler->run_until_idle();
  FAIL() << "the import ended without its renames";
}

// The window's import of each road into a library of its own, in a child process killed right after one of
// the adoption's renames into the collections folder. The next launch lists the collection once, with every
// image it names, and leaves nothing in the importing folder.
TEST_F(ArchiveFlowTest, AKillAfterEachRenameOfTheAdoptionKeepsTheCollectionWhole) {
  const std::string archive = exported(books(1));
  const fs::path cover = folder_ / "cover.jpg";
  std::ofstream(cover, std::ios::binary) << core_services::testing::photo_jpeg(64, 48);
  std::ofstream(folder_ / "older.py") << older_sources_script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (folder_ / "older.py").string() + "' '" + folder_.string() +
                         "' '" + cover.string() + "'")
                            .c_str()),
            0);
  const struct {
    std::string path;
    std::string format;
    std::int64_t cards;
    long image_files;
  } roads[] = {{archive, "", 3, 4},
               {(folder_ / "Home Items.deliciouslibrary3").string(), "deliciouslibrary3", 2, 2}};
  int run = 0;
  for (const auto& road : roads)
    for (const int renames : {1, 2}) {
      SCOPED_TRACE(road.path + ", killed after rename " + std::to_string(renames));
      const fs::path data = folder_ / ("data-" + std::to_string(++run));
      const int status =
          killed_at_call::run_child("ArchiveFlowChild.ImportsUntilKilled",
                                    {{child_variable, data.string() + "\n" + road.path + "\n" + road.format +
                                                          "\n" + std::to_string(renames)}});
      ASSERT_TRUE(killed_at_call::was_killed(status)) << "the child ended with " << status;

      const auto library = launch(data, std::make_shared<core_services::MemoryPreferences>(), *scheduler);
      ASSERT_EQ(library->collections().size(), 1u);
      const std::string id = library->collections()[0].id;
      EXPECT_EQ(core_services::CollectionStore(library->collection_path(id), false).card_count(), road.cards);
      std::error_code missing;
      EXPECT_EQ(
          std::distance(fs::directory_iterator(library->images_path(id), missing), fs::directory_iterator()),
          road.image_files);
      EXPECT_FALSE(fs::exists(data / "importing"));
      EXPECT_FALSE(fs::exists(Adoption::record_of(data / "collections", id)));
      EXPECT_FALSE(fs::exists(data / "recovered"));
      EXPECT_EQ(library->status(), "");
    }
}

// An import of a fourth edition folder holding a file no card names, killed right after each of its renames
// into the collections folder or the user's documents: the next launch lists the collection once, and the
// kept file lies in its folder of the documents beside it, whatever rename the kill followed.
TEST_F(ArchiveFlowTest, AnImportsKeptFilesAppearOnlyBesideItsListedCollection) {
  const fs::path cover = folder_ / "cover.jpg";
  std::ofstream(cover, std::ios::binary) << core_services::testing::photo_jpeg(64, 48);
  std::ofstream(folder_ / "older.py") << older_sources_script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (folder_ / "older.py").string() + "' '" + folder_.string() +
                         "' '" + cover.string() + "'")
                            .c_str()),
            0);
  fs::create_directories(folder_ / "Books" / "datas_files" / "book" / "1");
  std::ofstream(folder_ / "Books" / "datas_files" / "book" / "1" / "notes.txt")
      << "kept beside the collection";
  for (const int renames : {1, 2, 3}) {
    SCOPED_TRACE("killed after rename " + std::to_string(renames));
    const fs::path data = folder_ / ("kept-" + std::to_string(renames));
    const fs::path home = folder_ / ("home-" + std::to_string(renames));
    const int status =
        killed_at_call::run_child("ArchiveFlowChild.ImportsUntilKilled",
                                  {{child_variable, data.string() + "\n" + (folder_ / "Books").string() +
                                                        "\nquillex4\n" + std::to_string(renames)},
                                   {"HOME", home.string()}});
    ASSERT_TRUE(killed_at_call::was_killed(status)) << "the child ended with " << status;

    const auto library = launch(data, std::make_shared<core_services::MemoryPreferences>(), *scheduler);
    ASSERT_EQ(library->collections().size(), 1u);
    const std::string id = library->collections()[0].id;
    EXPECT_EQ(core_services::CollectionStore(library->collection_path(id), false).card_count(), 2);
    // One folder of the documents, holding the file somewhere within it.
    std::error_code missing;
    ASSERT_EQ(std::distance(fs::directory_iterator(home / "Documents", missing), fs::directory_iterator()),
              1);
    std::vector<std::string> kept;
    for (fs::recursive_directory_iterator it(home / "Documents", missing), end; !missing && it != end; ++it)
      if (it->is_regular_file()) {
        std::ifstream file(it->path());
        kept.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      }
    EXPECT_EQ(kept, std::vector<std::string>{"kept beside the collection"});
    EXPECT_FALSE(fs::exists(data / "importing"));
    EXPECT_FALSE(fs::exists(Adoption::record_of(data / "collections", id)));
  }
}

// The destination of a child run's export, and the file it names its own folder in; unset in every other run.
constexpr const char* export_child_variable = "QUILLEX_EXPORT_CHILD";

// Not a test of its own: the child run of the next test, which exports an archive, killed with its scratch
// written and flushed, before its rename.
class ArchiveExportChild : public ArchiveFlowTest {};
TEST_F(ArchiveExportChild, ExportsUntilKilledBeforeItsRename) {
  const char* asked = std::getenv(export_child_variable);
  if (!asked)
    GTEST_SKIP()
        << "run by ArchiveFlowTest.AnArchiveExportKilledBeforeItsRenameLeavesNothingAfterTheNextLaunch";
  std::istringstream words(asked);
  std::string destination, told;
  std::getline(words, destination, '\n');
  std::getline(words, told, '\n');
  const std::string id = books();
  std::ofstream(told) << folder_.string();
  killed_at_call::before_renames(1, [destination](std::string_view to) { return to == destination; });
  flow().start_export(id, "Books", destination);
  scheduler->run_until_idle();
  FAIL() << "the export ended without its rename";
}

TEST_F(ArchiveFlowTest, AnArchiveExportKilledBeforeItsRenameLeavesNothingAfterTheNextLaunch) {
  const fs::path destination = folder_ / "Books.quillex";
  const fs::path told = folder_ / "child-folder";
  const int status =
      killed_at_call::run_child("ArchiveExportChild.ExportsUntilKilledBeforeItsRename",
                                {{export_child_variable, destination.string() + "\n" + told.string()}});
  std::ifstream read(told);
  const fs::path data{std::string(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>())};
  ASSERT_FALSE(data.empty()) << status;
  ASSERT_TRUE(killed_at_call::was_killed(status)) << status;
  EXPECT_TRUE(fs::exists(destination.string() + ".partial"));
  EXPECT_FALSE(fs::exists(destination));

  launch(data, std::make_shared<core_services::MemoryPreferences>(), *scheduler);
  EXPECT_FALSE(fs::exists(destination.string() + ".partial"));
  EXPECT_TRUE(fs::is_empty(data / "exporting"));
  fs::remove_all(data);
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

TEST_F(ArchiveFlowTest, TheCsvExportStartsOnTheSeparatorLastChosenElseOnTheLocalesDefault) {
  open(books());
  const auto asked = [&](const std::string& decimal) {
    flow().ask_csv_export(decimal);
    const bridge::CsvSeparator separator = flow().csv_export()->separator;
    flow().dismiss_csv_export();
    return separator;
  };
  EXPECT_EQ(asked(","), bridge::CsvSeparator::semicolon);
  EXPECT_EQ(asked("."), bridge::CsvSeparator::comma);
  // Without preferences nothing is remembered.
  flow().keep_csv_separator(bridge::CsvSeparator::tab);
  EXPECT_EQ(asked("."), bridge::CsvSeparator::comma);

  const auto kept = std::make_shared<core_services::MemoryPreferences>();
  flow().set_preferences(kept);
  EXPECT_EQ(asked("."), bridge::CsvSeparator::comma);
  for (const auto& [separator, word] :
       {std::pair{bridge::CsvSeparator::tab, "tab"}, std::pair{bridge::CsvSeparator::semicolon, "semicolon"},
        std::pair{bridge::CsvSeparator::comma, "comma"}}) {
    flow().keep_csv_separator(separator);
    EXPECT_EQ(kept->text("csvSeparator"), word);
    EXPECT_EQ(asked(separator == bridge::CsvSeparator::comma ? "," : "."), separator) << word;
  }
  // A word no separator keeps is the locale's default again.
  kept->set_text("csvSeparator", "pipe");
  EXPECT_EQ(asked(","), bridge::CsvSeparator::semicolon);
}

TEST_F(ArchiveFlowTest, AMenusImportFindsItsFormatInTheCatalogueAndThePreviewNamesAnotherFormatFound) {
  const auto format = flow().import_format("quillex5");
  ASSERT_TRUE(format);
  EXPECT_TRUE(format->is_the_app);
  ASSERT_TRUE(flow().import_format("csv"));
  EXPECT_EQ(flow().import_format("csv")->id, "csv");
  EXPECT_FALSE(flow().import_format("nonesuch"));
  library->resources_folder = (folder_ / "no resources").string();
  EXPECT_FALSE(flow().import_format("csv"));
  library->resources_folder.reset();
  EXPECT_FALSE(flow().import_format("quillex5"));

  ArchivePreview preview;
  preview.format = "quillex4";
  EXPECT_FALSE(ArchiveFlow::other_format_text(preview));
  preview.chosen = "quillex4";
  EXPECT_FALSE(ArchiveFlow::other_format_text(preview));
  preview.chosen = "csv";
  EXPECT_EQ(ArchiveFlow::other_format_text(preview),
            "This is not a “CSV (Spreadsheet)” collection but a “Quillex 2, 3 and 4” collection: it can be "
            "imported too.");
  preview.chosen = "quillex5";
  EXPECT_EQ(
      ArchiveFlow::other_format_text(preview),
      "This is not a “Quillex” collection but a “Quillex 2, 3 and 4” collection: it can be imported too.");
  // A format without a name for the user says nothing.
  preview.chosen = "nonesuch";
  EXPECT_FALSE(ArchiveFlow::other_format_text(preview));
}

}  // namespace
}  // namespace quillex::app::testing
