// The collection archive through the shared library: the demo collection with covers written through the
// application's write source, opened, checked and imported into a fresh base through an import target of the
// application's own; a damaged archive and a stop asked mid-way each give their problem.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "images/names.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "record_bytes.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/file_rows.hpp"

namespace quillex::bridge {
namespace {

namespace fs = std::filesystem;

const std::string now = "2026-03-04T05:06:07.890Z";
const std::string device = "mac-archive";
// Built from now, which must stay defined above it: objects at namespace scope are initialised in
// their order within a file. Rank and update marks are there to be dropped, as the manifest is
// expected to keep the name alone.
const std::string collection_line =
    R"({"name":"Livres","rank":2,"updatedAt":")" + now + R"(","updatedBy":"d"})";

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up as a
// failed comparison.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const fs::path& path, std::string_view bytes) {
  // The stream is a temporary, closed at the end of the statement, so the bytes are written out
  // before a caller reads the file back.
  std::ofstream(path, std::ios::binary) << bytes;
}

Bytes as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The application's side of a write: large images in a folder, and a stop asked at the n-th question.
class Source : public ArchiveWriteSource {
 public:
  // Without stop_at the write runs to its end, and asked then tells how many questions it put.
  explicit Source(fs::path images, std::optional<int> stop_at = std::nullopt)
      : images_(std::move(images)), stop_at_(stop_at) {}
  std::string largeImagePath(const std::string& name) override {
    return (images_ / (name + ".jpg")).string();
  }
  ArchiveVolume volume(const std::string&) override { return {"ext4", std::nullopt}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool isCancelled() override {
    ++asked;
    // True at the n-th question alone: with stop_at 3 the answers are no, no, yes, no. The write
    // has to act on the first yes, as the next answer would be no again.
    return stop_at_ && asked == *stop_at_;
  }

  int asked = 0;

 private:
  fs::path images_;
  std::optional<int> stop_at_;
};

// A fresh base opened through the interface and an image folder beside it.
class FreshBase : public ArchiveImportTarget {
 public:
  FreshBase(const fs::path& dir, bool stop) : folder(dir / "imported-images"), stop_(stop) {
    // This also creates dir itself when it is missing, so it must come before the base is opened
    // inside dir.
    fs::create_directories(folder);
    base = CollectionBase::open((dir / "imported.quillex").string(), true);
  }
  ArchiveImagesWritten writeImages(const std::vector<ArchiveImage>& images) override {
    // Holds image writes to one at a time, whichever threads they are called from.
    std::lock_guard guard(lock_);
    for (const ArchiveImage& image : images) {
      put_bytes(folder / (image.name + ".jpg"), std::string(image.data.begin(), image.data.end()));
    }
    return {{}, true};
  }
  void putLines(const std::string& lines) override { base->putLines(lines); }
  std::unordered_map<std::string, std::int64_t> lineCounts() override { return base->lineCounts(); }
  void progress(std::uint64_t, std::uint64_t) override {}
  // The answer is the same for the whole import, so with stop set the first question already
  // cancels it.
  bool isCancelled() override { return stop_; }

  fs::path folder;
  // Owned by the target, while importInto also takes it by reference: the target must outlive the
  // import.
  std::unique_ptr<CollectionBase> base;

 private:
  std::mutex lock_;
  bool stop_;
};

// The demo collection of 60 books, three with a cover in the image folder and one citing a cover that is
// not on this device.
class ArchiveThroughBindings : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share this folder and its base; each therefore writes
  // under file names or subfolders of its own. The process id keeps runs at the same time apart.
  static void SetUpTestSuite() {
    dir() = fs::temp_directory_path() / ("quillex-archive-bridge-" + std::to_string(::getpid()));
    fs::remove_all(dir());
    fs::create_directories(dir() / "images");
    auto store = store::CollectionStore::open(base_path(), false);
    ASSERT_TRUE(store);
    ASSERT_TRUE(model::demo::write(*store, 60, device, 5, {}));
    auto lines = store->all_lines();
    ASSERT_TRUE(lines);
    std::string cover_field;
    // The demo's field ids are not known beforehand, so the cover field is found by its label.
    for (auto [id, line] : *lines->table("fields")) {
      if (json::text_at(*line, "label") == "Couverture") cover_field = id;
    }
    std::vector<std::string> cards;
    for (auto [id, line] : *lines->table("cards")) cards.emplace_back(id);
    model::lines::LineState change;
    for (int i = 0; i < 4; ++i) {
      // The contents are 7, 507, 1007 and 1507 bytes long and all differ, so the names derived
      // from them differ too.
      const std::string bytes = "cover " + std::to_string(i) + std::string(500 * i, 'j');
      const std::string name = images::name_of(bytes);
      if (i < 3) {
        put_bytes(dir() / "images" / (name + ".jpg"), bytes);
        covers().push_back(name);
      } else {
        // The fourth name is cited by a card like the others, but its file is not put in the
        // folder.
        absent() = name;
      }
      // A value is keyed by card id, a dot and field id. The covers go to cards 0, 10, 20 and 30,
      // so the demo needs at least 31 cards.
      change.put("values", cards[i * 10] + "." + cover_field,
                 model::lines::restamped(
                     json::object({{"cardId", cards[i * 10]}, {"fieldId", cover_field}, {"value", name}}),
                     now, device));
    }
    ASSERT_TRUE(store->in_one_transaction([&](store::CollectionStore& s) { return s.put(change); }));
    // The reader's image names are later compared with this list element by element, so its order
    // matters.
    std::sort(covers().begin(), covers().end());
  }
  static void TearDownTestSuite() { fs::remove_all(dir()); }

  // The set-up and the tests are static or share state across fixture objects, so the value lives
  // in a function static, returned by reference for the set-up to assign.
  static fs::path& dir() {
    static fs::path folder;
    return folder;
  }
  static std::vector<std::string>& covers() {
    static std::vector<std::string> names;
    return names;
  }
  static std::string& absent() {
    static std::string name;
    return name;
  }
  static std::string base_path() { return (dir() / "books.sqlite").string(); }

  // Small parts, so that the cards fill several of them.
  static ArchiveWriteRequest request(const std::string& file) {
    // The closing 8192 is partBytes, far under the 1048576 that archiveConstants reports.
    return {(dir() / file).string(), collection_line, base_path(), "linux", "5.0.1", device, now, 8192};
  }
  static ArchiveManifest written(const std::string& file) {
    return archiveWrite(request(file), std::make_shared<Source>(dir() / "images"));
  }
};

// Passes only when the call throws an ArchiveProblem equal to the expected one, its fields
// included. An exception of another type leaves this function and fails the test in the framework.
template <class Variant>
void expect_problem(const std::function<void()>& call, const Variant& expected) {
  try {
    call();
    ADD_FAILURE() << "no problem, expected " << debug(ArchiveProblem(expected));
  } catch (const ArchiveProblem& problem) {
    EXPECT_EQ(problem, ArchiveProblem(expected)) << debug(problem);
  }
}

TEST(ArchiveRecords, FieldsInTheirWireOrder) {
  // The problem's case comes first as a four-byte number, high byte first, then the two counts in
  // eight bytes each: 5, 3, 10.
  EXPECT_EQ(encoded(ArchiveProblem(ArchiveProblem::DamagedCards{3, 10})),
            (Bytes{0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 10}));
  // A text is its four-byte length and then its bytes, so "p" takes five. The kind takes four
  // bytes, here 2 for cards, and the two closing numbers eight each.
  EXPECT_EQ(
      encoded(ArchivePart{"p", ArchivePartKind::cards, "d", 1, 2}),
      (Bytes{0, 0, 0, 1, 'p', 0, 0, 0, 2, 0, 0, 0, 1, 'd', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}));
  ArchiveWriteRequest request{"d", "c", "b", "mac", "5", "i", "n", std::nullopt};
  // An absent optional is a single 0 byte, and partBytes comes last in the record.
  EXPECT_EQ(encoded(request).back(), 0);
  request.partBytes = 256;
  const Bytes with_size = encoded(request);
  // A present optional is a 1 byte followed by the value: 256 in eight bytes ends in 1, 0.
  EXPECT_EQ(Bytes(with_size.end() - 9, with_size.end()), (Bytes{1, 0, 0, 0, 0, 0, 0, 1, 0}));
  // The six counts, then no part and no missing image.
  const Bytes manifest = encoded(ArchiveManifest{1, "", "", "", "{}", "", {1, 2, 3, 4, 5, 6}, {}, {}});
  // Sixteen bytes: eight for the sixth count, then a four-byte zero length for each of the two
  // empty lists.
  EXPECT_EQ(Bytes(manifest.end() - 16, manifest.end()),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ArchiveThroughBindings, NamesAndRecognisesAnArchive) {
  const ArchiveConstants constants = archiveConstants();
  EXPECT_EQ(constants.extension, "quillex");
  // An archive is a ZIP file, where a local header has 30 fixed bytes before the entry's name. The
  // head spans that header, the name of the signature entry and its content, the media type.
  EXPECT_EQ(constants.headBytes, 30 + constants.signatureEntry.size() + constants.mediaType.size());
  EXPECT_EQ(constants.partBytes, 1048576u);
  EXPECT_EQ(archiveFileName("Books"), "Books.quillex");
  EXPECT_EQ(archiveFileName(""), ".quillex");
  // The slash and the colon become hyphens, and the outer spaces and the final dot are dropped.
  EXPECT_EQ(archiveNameOf(" a/b:c. "), "a-b-c");
  // This is 2 to the 32nd, one byte more than a 32-bit file size can express.
  EXPECT_FALSE(archiveFits(4294967296u, "MSDOS"));
  EXPECT_TRUE(archiveFits(4294967296u, "ext4"));

  written("named.quillex");
  const std::string head = file_bytes(dir() / "named.quillex").substr(0, constants.headBytes);
  EXPECT_TRUE(archiveHasSignature(as_bytes(head)));
  // The signature needs the whole head: one byte fewer is not recognised.
  EXPECT_FALSE(archiveHasSignature(as_bytes(head.substr(0, head.size() - 1))));
}

TEST_F(ArchiveThroughBindings, WrittenReadBackAndImportedIntoAFreshBase) {
  auto source = std::make_shared<Source>(dir() / "images");
  // Of the four covers the cards cite, just the one without a file is named.
  EXPECT_EQ(archiveLackingImages(base_path(), source), std::vector<std::string>{absent()});

  const ArchiveManifest manifest = written("books.quillex");
  // The write works under this name, and a finished archive must not leave it behind.
  EXPECT_FALSE(fs::exists(dir() / "books.quillex.partial"));
  EXPECT_EQ(manifest.name, "Livres");
  EXPECT_EQ(manifest.collection, R"({"name":"Livres"})");
  EXPECT_EQ(manifest.platform, "linux");
  EXPECT_EQ(manifest.exportedAt, now);
  EXPECT_EQ(manifest.counts.cards, 60);
  EXPECT_EQ(manifest.counts.images, 3);
  EXPECT_EQ(manifest.imagesMissing, std::vector<std::string>{absent()});
  ASSERT_GE(manifest.parts.size(), 3u);
  EXPECT_EQ(manifest.parts.front().kind, ArchivePartKind::structure);
  // The damage test relies on this order when it takes the last part to hold cards.
  EXPECT_EQ(manifest.parts.back().kind, ArchivePartKind::cards);

  const auto reader = ArchiveReader::open((dir() / "books.quillex").string());
  EXPECT_EQ(reader->manifest(), manifest);
  EXPECT_EQ(reader->imageNames(), covers());
  EXPECT_EQ(reader->readImage(covers()[1]), as_bytes(file_bytes(dir() / "images" / (covers()[1] + ".jpg"))));
  EXPECT_NO_THROW(reader->verifyWhole());
  EXPECT_TRUE(reader->damagedParts().empty());
  const std::string copy = (dir() / "copied.jpg").string();
  reader->copyImage(covers()[0], copy);
  EXPECT_EQ(images::name_of(file_bytes(copy)), covers()[0]);
  EXPECT_TRUE(json::decode(reader->partLines(1)));
  // Parts are numbered from 0, so the size itself is one past the last, and is answered with the
  // same problem as a damaged part.
  expect_problem([&] { reader->partLines(manifest.parts.size()); }, ArchiveProblem::Damaged{});

  auto target = std::make_shared<FreshBase>(dir(), false);
  const ArchiveImportReport report = reader->importInto(*target->base, target, false);
  // The cover missing from the archive is reported and does not stop the import: all 60 cards
  // arrive and none is lost.
  EXPECT_EQ(report, (ArchiveImportReport{60, 3, {}, {absent()}, 0}));
  const auto original = CollectionBase::open(base_path(), false);
  EXPECT_EQ(target->base->lineCounts(), original->lineCounts());
  for (const std::string& name : covers()) EXPECT_TRUE(fs::exists(target->folder / (name + ".jpg"))) << name;
}

// The import writes each part into the base in the core: the base holds, row for row, what putting each
// part's text through the interface, as before, leaves.
TEST_F(ArchiveThroughBindings, AnImportIntoABaseHoldsTheRowsOfItsPartsPutAsText) {
  const ArchiveManifest manifest = written("rows.quillex");
  ASSERT_GT(manifest.parts.size(), 3u);
  const auto reader = ArchiveReader::open((dir() / "rows.quillex").string());
  const auto target = std::make_shared<FreshBase>(dir() / "into-base", false);
  EXPECT_EQ(reader->importInto(*target->base, target, false).cards, 60);
  const std::string text_road = (dir() / "text-road.quillex").string();
  const auto general = CollectionBase::open(text_road, true);
  // Parts are put in manifest order, so the structure is in the base before the cards that build
  // on it.
  for (std::uint64_t part = 0; part < manifest.parts.size(); ++part)
    general->putLines(reader->partLines(part));
  EXPECT_EQ(quillex::testing::file_rows((dir() / "into-base" / "imported.quillex").string()),
            quillex::testing::file_rows(text_road));
}

TEST_F(ArchiveThroughBindings, ADamagedArchiveGivesItsProblem) {
  const ArchiveManifest manifest = written("whole.quillex");
  const std::string whole = file_bytes(dir() / "whole.quillex");

  // The text begins with the four bytes of a ZIP local header, so this shows that those alone do
  // not make an archive.
  put_bytes(dir() / "other.quillex", "PK\x03\x04 not an archive at all");
  expect_problem([&] { ArchiveReader::open((dir() / "other.quillex").string()); },
                 ArchiveProblem::NotAnArchive{});
  // The first half still has the head that marks an archive, so the answer is Incomplete and not
  // NotAnArchive.
  put_bytes(dir() / "cut.quillex", whole.substr(0, whole.size() / 2));
  expect_problem([&] { ArchiveReader::open((dir() / "cut.quillex").string()); },
                 ArchiveProblem::Incomplete{});

  // A byte of the last card part's data changed: that part's cards are lost unless the loss is accepted.
  const ArchivePart& last = manifest.parts.back();
  std::string damaged = whole;
  // A ZIP file repeats its entry names in the directory at its end; find gives the first place,
  // which is the one in the local header, right before the data.
  const std::size_t name_at = damaged.find(last.path);
  ASSERT_NE(name_at, std::string::npos);
  const std::size_t header = name_at - 30;
  // Bytes 28 and 29 of the local header hold the length of the extra field, low byte first. The
  // casts keep a byte above 127 from being read as negative.
  const std::size_t extra = std::uint8_t(damaged[header + 28]) | std::uint8_t(damaged[header + 29]) << 8;
  // The data follows the name and the extra field. With name_at 1030, a path of 12 bytes and no
  // extra field, it begins at 1042 and byte 1044 is changed. Xor with a non-zero value is sure to
  // alter the byte.
  damaged[name_at + last.path.size() + extra + 2] ^= 0x55;
  put_bytes(dir() / "damaged.quillex", damaged);
  const auto reader = ArchiveReader::open((dir() / "damaged.quillex").string());
  // Opening succeeds on a damaged part; the damage is found when the parts are checked or read.
  EXPECT_EQ(reader->damagedParts(), std::vector<ArchivePart>{last});
  expect_problem([&] { reader->partLines(manifest.parts.size() - 1); }, ArchiveProblem::Damaged{});
  const auto refused = std::make_shared<FreshBase>(dir() / "refused", false);
  expect_problem([&] { reader->importInto(*refused->base, refused, false); },
                 ArchiveProblem::DamagedCards{last.cards, 60});

  const auto accepted = std::make_shared<FreshBase>(dir() / "accepted", false);
  // The last argument accepts the loss: the other parts are imported, and the lost cards are
  // counted in the report.
  const ArchiveImportReport report = reader->importInto(*accepted->base, accepted, true);
  EXPECT_EQ(report.cards, 60 - last.cards);
  EXPECT_EQ(report.lostCards, last.cards);
}

TEST_F(ArchiveThroughBindings, AStopAskedMidwayLeavesNothing) {
  // The last question a whole write asks, then the same write stopped there.
  auto counting = std::make_shared<Source>(dir() / "images");
  archiveWrite(request("counted.quillex"), counting);
  ASSERT_GT(counting->asked, 1);
  // Both writes have the same content, so the same number of questions is expected. Stopping at
  // the last one leaves the most work done, and so the most to clear away.
  auto stopping = std::make_shared<Source>(dir() / "images", counting->asked);
  expect_problem([&] { archiveWrite(request("stopped.quillex"), stopping); }, ArchiveProblem::Cancelled{});
  EXPECT_FALSE(fs::exists(dir() / "stopped.quillex"));
  EXPECT_FALSE(fs::exists(dir() / "stopped.quillex.partial"));

  const auto reader = ArchiveReader::open((dir() / "counted.quillex").string());
  auto target = std::make_shared<FreshBase>(dir() / "stopped", true);
  expect_problem([&] { reader->importInto(*target->base, target, false); }, ArchiveProblem::Cancelled{});
  // The operator gives 0 for a missing key as well, so a base without any "cards" entry passes
  // too.
  EXPECT_EQ(target->base->lineCounts()["cards"], 0);
}

}  // namespace
}  // namespace quillex::bridge
