// Import sources opened, searched and read through the shared library, and a collection written as CSV
// files by the core and opened again as a source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/temp_dir.hpp"

namespace quillex::bridge {
namespace {

using quillex::testing::TempDir;

// Parent folders are made first, so a test can name a file in a folder that does not exist yet.
// The stream is binary and the text goes out by its length, so NULs and line ends land on the disk
// as given.
void put(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Judges by the ending of the name alone, case included, so the four letters "jpeg" stored in
// cover.jpg pass for an image.
class Jpegs : public ImportPlatform {
 public:
  bool mayBeAnImage(const std::string& fileName) override { return fileName.ends_with(".jpg"); }
};

// Has no settings to give, so what importFind returns in these tests owes nothing to another
// program's settings.
class NoSettings : public SettingsReader {
 public:
  std::optional<std::string> asJson(const Bytes&) override { return std::nullopt; }
};

// The device's large images are in no folder: every cover is reported missing.
class NoImages : public ArchiveWriteSource {
 public:
  std::string largeImagePath(const std::string& name) override { return "/nonexistent/" + name; }
  ArchiveVolume volume(const std::string&) override { return {}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool isCancelled() override { return false; }
};

// Opens the path afresh for each call. The source is a temporary that lives to the end of the
// expression, long enough for its preview to be read.
std::uint64_t cards_of(const std::filesystem::path& path) {
  return ImportSource::open("csv", path.string(), "", "en", std::make_shared<Jpegs>())->preview().cards;
}

TEST(ImportCalls, AFolderAZipAndAFileOpenAsSourcesAndAreFound) {
  TempDir dir;
  put(dir / "Shelf" / "Books.csv", "Title,Cover [image]\nDune,cover.jpg\nUbik,\n");
  put(dir / "Shelf" / "cover.jpg", "jpeg");
  put(dir / "Shelf" / "Films.csv", "Title\nAlien\n");
  const std::string zip = (dir / "Shelf.zip").string();
  // The cd lets the entries be named without their folder, and leaving out Films.csv makes the
  // ZIP's counts differ from the folder's. The && passes on a failed cd as a non-zero status,
  // which stops the test here.
  ASSERT_EQ(std::system(("cd '" + (dir / "Shelf").string() + "' && python3 -m zipfile -c '" + zip +
                         "' Books.csv cover.jpg")
                            .c_str()),
            0);

  // Dune and Ubik from Books.csv and Alien from Films.csv make 3; the ZIP lacks Alien, and
  // Films.csv alone has nothing else.
  EXPECT_EQ(cards_of(dir / "Shelf"), 3u);
  EXPECT_EQ(cards_of(zip), 2u);
  EXPECT_EQ(cards_of(dir / "Shelf" / "Films.csv"), 1u);
  const auto source = ImportSource::open("csv", zip, "", "en", std::make_shared<Jpegs>());
  // One image for two cards, as the row of Ubik leaves its cover empty.
  EXPECT_EQ(source->preview().images, 1u);
  EXPECT_EQ(source->csvDetails()->families.at(0).name, "Books");
  source->contents((dir / "scratch").string(), "2026-01-01T00:00:00.000Z", "dev");
  // Images are read by an index from 0. With one image, index 0 gives the bytes of cover.jpg and
  // index 1 is already past the end.
  EXPECT_EQ(source->read(0), (Bytes{'j', 'p', 'e', 'g'}));
  try {
    source->read(1);
    ADD_FAILURE() << "an entry past the images was read";
  } catch (const ImportProblem& problem) {
    // The whole problem is compared, its message as well as its kind.
    EXPECT_EQ(problem, ImportProblem(ImportProblem::Case::Damaged, "damaged file"));
  }
  try {
    // The identifier of a format is matched with its case, so "CSV" is refused even for a ZIP that
    // "csv" has just opened.
    ImportSource::open("CSV", zip, "", "en", std::make_shared<Jpegs>());
    ADD_FAILURE() << "a format of another case opened";
  } catch (const ImportProblem& problem) {
    EXPECT_EQ(problem.kind, ImportProblem::Case::NotAnArchive);
  }

  EXPECT_TRUE(importRecognizes("csv", zip));
  EXPECT_EQ(importCollectionName("csv", zip), "Shelf");
  // The root "~" is resolved through the HOME handed to importFind, here the temporary folder, so
  // the search does not depend on the real home of whoever runs the test.
  put(dir / "resources" / "import-formats.json",
      R"({"formats":[{"id":"csv","choose":{"extensions":["zip"]},"search":{"linux":{"roots":["~"]}}}]})");
  const auto found = importFind("csv", "linux", (dir / "resources").string(), {{"HOME", dir.path().string()}},
                                std::make_shared<NoSettings>());
  // The folder Shelf is found beside Shelf.zip although the extensions list names just "zip"; the
  // resources folder, which holds no CSV file, is not among the results. The checks below also fix
  // the order, folder first.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, (dir / "Shelf").string());
  EXPECT_EQ(found[1].name, "Shelf");
  EXPECT_TRUE(found[1].modified.has_value());
}

TEST(ImportCalls, ACollectionWrittenAsCsvImportsBack) {
  TempDir dir;
  const std::string base = (dir / "books.quillex").string();
  {
    // The store lives in a block of its own so that it is destroyed before csvWrite opens the same
    // base by its path.
    auto store = store::CollectionStore::open(base, false);
    ASSERT_TRUE(store);
    ASSERT_TRUE(model::demo::write(*store, 12, "mac-1", 5, {}));
  }
  const CsvWritten written = csvWrite({(dir / "out").string(), "Books", base, CsvSeparator::semicolon, "en"},
                                      std::make_shared<NoImages>());
  // The folder written is the collection's name with " (CSV)" added, inside the folder asked for.
  EXPECT_EQ(written.folder, (dir / "out" / "Books (CSV)").string());
  EXPECT_EQ(written.families, 1u);
  EXPECT_EQ(written.cards, 12u);

  const auto source = ImportSource::open("csv", written.folder, "", "en", std::make_shared<Jpegs>());
  const SourcePreview preview = source->preview();
  // The name comes back as "Books", without the " (CSV)" that the folder carries.
  EXPECT_EQ(preview.name, "Books");
  EXPECT_EQ(preview.cards, 12u);
  source->contents((dir / "scratch").string(), "2026-01-01T00:00:00.000Z", "dev");
  const std::string lines = source->lines({});
  // Identifiers are numbered by family, then by card: family csv-1 holds card csv-1-1.
  EXPECT_TRUE(lines.starts_with(R"({"cards":{"cards":{"csv-1-1":)"));
  EXPECT_NE(lines.find(R"("model":{"families":{"csv-1":{"name":"Livre")"), std::string::npos);

  try {
    // Any ArchiveProblem will do here, whatever its case; an exception of another type would leave
    // the try and fail the test.
    csvWrite({(dir / "out").string(), "Books", (dir / "none.quillex").string(), CsvSeparator::comma, "en"},
             std::make_shared<NoImages>());
    ADD_FAILURE() << "a missing base was written";
  } catch (const ArchiveProblem&) {
  }
}

// A file is tried as an archive, then by each format in turn: each is asked first whether it may open it,
// and a "no" must only ever stand for the open's own answer that the file is not of its format.
TEST(ImportCalls, AFormatThatMayNotOpenAFileWouldAnswerThatItIsNotOfTheFormat) {
  TempDir dir;
  put(dir / "labels.json", R"({"fr": {}, "en": {}})");
  put(dir / "Books.csv", "Title,Year [number]\nDune,1965\n");
  put(dir / "Shelf" / "Films.csv", "Title\nAlien\n");
  // The length is given because the first byte is NUL: built from the literal alone, the string
  // would be empty. Four bytes and the eight of " garbage" make 12.
  put(dir / "noise.bin", std::string("\x00\x01\xfe\xff garbage", 12));
  put(dir / "empty.txt", "");
  // The signature that begins a ZIP entry, with no archive behind it. The text is joined on as a
  // second string, since in one literal the escape \x04 would take in the "a" that follows as
  // another hexadecimal digit.
  put(dir / "cut.qlx", std::string("PK\x03\x04", 4) + "a cut ZIP");
  const std::string zip = (dir / "Shelf.zip").string();
  const std::string other_base = (dir / "other.sqlite").string();
  // Creating a table makes the last file a real SQLite database, though none of this
  // application's; a database merely connected to would stay an empty file.
  ASSERT_EQ(std::system(("cd '" + (dir / "Shelf").string() + "' && python3 -m zipfile -c '" + zip +
                         "' Films.csv && python3 -c \"import sqlite3; sqlite3.connect('" + other_base +
                         "').execute('CREATE TABLE t(a)')\"")
                            .c_str()),
            0);
  const std::vector<std::string> files = {
      (dir / "Books.csv").string(), (dir / "Shelf").string(),   zip,       (dir / "noise.bin").string(),
      (dir / "empty.txt").string(), (dir / "cut.qlx").string(), other_base};
  for (const std::string& file : files) {
    for (const char* format : {"quillex4", "quillex1", "deliciouslibrary3", "csv"}) {
      // A "yes" promises nothing and is passed over, so this loop would check nothing if every
      // answer were "yes". The fixed answers expected after it rule that out.
      if (importMayOpen(format, file)) continue;
      try {
        ImportSource::open(format, file, (dir / "labels.json").string(), "en", std::make_shared<Jpegs>());
        ADD_FAILURE() << format << " opened " << file << " that it said it may not";
      } catch (const ImportProblem& problem) {
        // Another kind of problem, such as Damaged, would mean that the "no" had hidden a file the
        // format recognizes as its own.
        EXPECT_EQ(problem.kind, ImportProblem::Case::NotAnArchive) << format << " " << file;
      }
    }
    // The same rule for the archive reader, which is asked once for each file, outside the loop
    // over formats.
    if (!archiveMayOpen(file)) {
      try {
        ArchiveReader::open(file);
        ADD_FAILURE() << "an archive was opened from " << file;
      } catch (const ArchiveProblem& problem) {
        EXPECT_EQ(problem, ArchiveProblem(ArchiveProblem::NotAnArchive{})) << file;
      }
    }
  }
  // The usual file is asked of its own reader only.
  for (const char* format : {"quillex4", "quillex1", "deliciouslibrary3"}) {
    EXPECT_FALSE(importMayOpen(format, (dir / "Books.csv").string())) << format;
  }
  EXPECT_FALSE(archiveMayOpen((dir / "Books.csv").string()));
  EXPECT_TRUE(importMayOpen("csv", (dir / "Books.csv").string()));
  // A cut ZIP is the fourth edition's to call incomplete, not to pass on.
  EXPECT_TRUE(importMayOpen("quillex4", (dir / "cut.qlx").string()));
  // An unknown format is answered with a plain "no", not an exception.
  EXPECT_FALSE(importMayOpen("unknown", (dir / "Books.csv").string()));
}

}  // namespace
}  // namespace quillex::bridge
