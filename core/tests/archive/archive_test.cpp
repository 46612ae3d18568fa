/*
 * Exercises the archive writer and reader end to end, through real files in a temporary folder. A
 * demo collection of 300 cards with covers is written to an archive, which is then reopened,
 * checked and imported into a fresh base, and the two bases' lines are compared. Two test doubles
 * stand in for the platform: one answers the writer's questions about images, volume and stop, the
 * other receives what the reader imports and can be set to refuse, stop, miscount or run out of
 * memory. Damaged archives come from rewriting a sound one with a single change, or from building
 * a ZIP by hand where an ordinary writer could not produce it. Where a problem is expected, the
 * tests mostly also check that nothing was left on the disk or put in the target.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "archive/format.hpp"
#include "archive/lines.hpp"
#include "archive/reader.hpp"
#include "archive/store_line_source.hpp"
#include "archive/writer.hpp"
#include "images/names.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/collection.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "zip/zip_file.hpp"
#include "zip/zip_writer.hpp"
#include "zip_tools.hpp"

namespace quillex::archive {
namespace {

using quillex::archive::reader::Reader;
using quillex::model::lines::LineState;
using quillex::store::CollectionStore;
using quillex::testing::file_bytes;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;
using Kind = ArchiveProblem::Kind;

constexpr std::string_view kDevice = "archive-device";
// One fixed instant serves both the lines put into the base and the write requests, so two writes
// of the same base have no clock to differ by.
constexpr std::string_view kNow = "2026-03-04T05:06:07.890Z";
// Holds more than an archive keeps: the manifest's collection is expected to have only the
// illustration and the name, in that order, without the rank and the two update marks.
constexpr std::string_view kCollection =
    R"({"name":"Livres","illustration":"books","rank":2,"updatedAt":"2026-01-01T00:00:00.000Z","updatedBy":"d"})";

CollectionStore opened(const std::filesystem::path& path) {
  auto store = CollectionStore::open(path.string(), false);
  EXPECT_TRUE(store) << store.error().message;
  return std::move(*store);
}

// A failed read is recorded as a test failure and gives an empty state, so the caller goes on
// without touching a missing value.
LineState all_lines(CollectionStore& store) {
  auto lines = store.all_lines();
  EXPECT_TRUE(lines) << lines.error().message;
  return lines ? std::move(*lines) : LineState();
}

// The lines put into the base as they are, marked by the test's device.
bool put_marked(CollectionStore& store, const LineState& change) {
  // Rebuilt line by line, because the marks sit inside the lines: each keeps its table and id and
  // is restamped with the fixed instant and device.
  LineState marked;
  for (auto [table, lines] : change.tables) {
    for (auto [id, line] : lines)
      marked.put(table, id, quillex::model::lines::restamped(*line, kNow, kDevice));
  }
  // One transaction for the whole change, so a base is not left with half of a test's lines.
  auto put = store.in_one_transaction([&](CollectionStore& s) { return s.put(marked); });
  EXPECT_TRUE(put) << put.error().message;
  return put.has_value();
}

// The platform of a write: images in a folder, a volume that says what the test wants, and a stop asked at
// the n-th question.
struct Platform : ArchiveWriteSource {
  std::filesystem::path images;
  // Left as it is, it says nothing of the volume. The tests fill it with the file system's name
  // and the room left in bytes, either of which may be unknown.
  ArchiveVolume said;
  std::optional<int> stop_at;
  int asked = 0;
  // Each report as done and total, in the order received; the tests look at the last one.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;

  std::string large_image_path(const std::string& name) override {
    return (images / (name + ".jpg")).string();
  }
  ArchiveVolume volume(const std::string&) override { return said; }
  void progress(std::uint64_t done, std::uint64_t total) override { reported.emplace_back(done, total); }
  // Questions are counted only while a stop is set, since the left side is tested first. The
  // answer is yes to the n-th question alone and no again afterwards: with a stop at 3 the answers
  // run no, no, yes, no. The writer must therefore act on the first yes.
  bool is_cancelled() override { return stop_at && ++asked == *stop_at; }
};

// A fresh base and image folder that an import fills.
struct FreshBase : ArchiveImportTarget {
  std::filesystem::path folder;
  CollectionStore store;
  // Guards the list of written names and the writing of the files, as groups of images may arrive
  // from several threads.
  std::mutex lock;
  std::vector<std::string> written;
  std::optional<int> stop_at;
  std::atomic<int> asked = 0;
  bool refuse = false;
  // The stop comes while a group is written, which is then not written.
  bool stop_while_writing = false;
  // Raised by the image writing and read by the stop question, possibly on different threads,
  // hence atomic.
  std::atomic<bool> stopped = false;
  // Added to the count of cards the base says it holds.
  std::int64_t extra_cards = 0;
  // Counts the calls that put lines, so that zero proves the base was never written to.
  int puts = 0;
  // Writing images fails as an allocation does.
  bool out_of_memory = false;
  // The bytes of images handed over and not yet written, across threads, and the most at once.
  std::atomic<std::uint64_t> held = 0;
  std::atomic<std::uint64_t> most_held = 0;

  // Both the folder and the base take the given name as their prefix, so several targets can share
  // one temporary folder, and a test can tell which files belong to which target.
  FreshBase(const TempDir& dir, const std::string& name)
      : folder(dir / (name + "-images")), store(opened(dir / (name + ".base"))) {
    std::filesystem::create_directories(folder);
  }

  // The failures a test asks for come first, before the bytes are counted or a file is touched, so
  // a refused group leaves no trace in the folder, the names or the counters.
  ArchiveImagesWritten write_images(std::vector<ArchiveImage> images) override {
    // Thrown rather than returned, as a real allocation failure would be; the import is expected
    // to turn it into an ordinary problem.
    if (out_of_memory) throw std::bad_alloc();
    if (refuse) return {{}, false};
    if (stop_while_writing) {
      // Set before the refusal is returned, so that the reader, on asking afterwards, learns that
      // the group failed because of a stop. The import must then end as cancelled and not as a
      // disk that refused.
      stopped = true;
      return {{}, false};
    }
    std::uint64_t bytes = 0;
    for (const ArchiveImage& image : images) bytes += image.data.size();
    // The atomic addition gives the total just after this group joined it. Reading the total in a
    // second step could include or miss another thread's group.
    const std::uint64_t now = held += bytes;
    // Raises the maximum without a lock. When the exchange fails, the current maximum is loaded
    // into the local copy and compared again: with 300 held against a maximum of 200, the maximum
    // becomes 300, but if another thread has meanwhile stored 400, the loop ends and leaves it.
    for (std::uint64_t most = most_held; now > most && !most_held.compare_exchange_weak(most, now);) {
    }
    {
      std::lock_guard guard(lock);
      for (const ArchiveImage& image : images) {
        put_bytes(folder / (image.name + ".jpg"), image.data);
        written.push_back(image.name);
      }
    }
    // Taken off after the files are written, so the time spent waiting for the lock counts as
    // holding the bytes.
    held -= bytes;
    return {};
  }
  ArchiveResult<void> put_lines(std::string lines) override {
    // Counted before the transaction, so a put that fails is counted too.
    ++puts;
    auto state = LineState::from_owned(*quillex::json::decode(lines));
    auto put = store.in_one_transaction([&](CollectionStore& s) { return s.put(*state); });
    if (!put) return std::unexpected(ArchiveProblem::io(put.error().message));
    return {};
  }
  ArchiveResult<std::map<std::string, std::int64_t>> line_counts() override {
    std::map<std::string, std::int64_t> counts;
    for (auto [table, lines] : all_lines(store).tables) counts[std::string(table)] = lines.size();
    // The index creates the entry at zero when the base has no table of cards, so the count is
    // present even for an empty base. With one extra card, a full import reports 301 where the
    // archive holds 300.
    counts["cards"] += extra_cards;
    return counts;
  }
  void progress(std::uint64_t, std::uint64_t) override {}
  // A stop raised during a group of images answers yes from then on, whereas the counted stop
  // answers yes once. The counter does not move while the first holds or when no number is set.
  bool is_cancelled() override { return stopped || (stop_at && ++asked == *stop_at); }
};

// The demo collection of 300 books (two groups of cards), five of them with a cover in the image folder and
// one citing a cover that is not there.
struct Collection {
  // Declared before the base's path, which is built from it, and destroyed after the other
  // members.
  TempDir dir;
  std::filesystem::path base = dir / "books.base";
  Platform platform;
  // The names of the covers that have a file, without the absent one, sorted once the constructor
  // has run.
  std::vector<std::string> covers;
  std::string absent_cover;

  Collection() {
    platform.images = dir / "images";
    std::filesystem::create_directories(platform.images);
    // Local to the constructor, so the base is closed again before a test writes an archive from
    // it.
    CollectionStore store = opened(base);
    auto demo = quillex::model::demo::write(store, 300, kDevice, 7, {});
    EXPECT_TRUE(demo) << demo.error().message;
    LineState lines = all_lines(store);
    std::string cover_field;
    // The demo makes its own field ids, so the cover field is found by its label.
    for (auto [id, line] : *lines.table("fields")) {
      if (quillex::json::text_at(*line, "label") == "Couverture") cover_field = id;
    }
    std::vector<std::string> cards;
    for (auto [id, line] : *lines.table("cards")) cards.emplace_back(id);
    LineState change;
    for (int i = 0; i < 6; ++i) {
      // Six different contents of growing length: the first has 7 bytes, the sixth 5007. Different
      // contents give different names.
      const std::string bytes = "cover " + std::to_string(i) + std::string(1000 * i, 'j');
      // An image is named after its own bytes, which is what lets the reader and the writer notice
      // a file whose content has changed.
      const std::string name = quillex::images::name_of(bytes);
      // The sixth cover gets a value line like the others but no file, which makes it the missing
      // one.
      if (i < 5) {
        put_bytes(platform.images / (name + ".jpg"), bytes);
        covers.push_back(name);
      } else {
        absent_cover = name;
      }
      // Cards 0, 40, 80, 120, 160 and 200 cite a cover each. The line's id is the card's id and
      // the field's id joined by a dot.
      change.put(
          "values", cards[i * 40] + "." + cover_field,
          quillex::json::object({{"cardId", cards[i * 40]}, {"fieldId", cover_field}, {"value", name}}));
    }
    // The same cover for a second card: written once.
    change.put("values", cards[1] + "." + cover_field,
               quillex::json::object({{"cardId", cards[1]}, {"fieldId", cover_field}, {"value", covers[0]}}));
    EXPECT_TRUE(put_marked(store, change));
    // The archive lists images in the order of their names, so the tests can compare the two lists
    // directly.
    std::sort(covers.begin(), covers.end());
  }

  // Parts are limited to 64 KiB by default, small enough for the 300 cards to spread over several
  // card parts, which the tests on lost parts rely on.
  ArchiveWriteRequest request(const std::string& file,
                              std::optional<std::uint64_t> part_bytes = 64 << 10) const {
    return {(dir / file).string(), std::string(kCollection), base.string(), "linux", "5.0.1",
            std::string(kDevice),  std::string(kNow),        part_bytes};
  }

  // Opens the base anew at each call, so the lines are those stored at that moment.
  LineState lines() {
    CollectionStore store = opened(base);
    return all_lines(store);
  }
};

// Two writes of an unchanged base must agree to the byte, and tools outside the project must
// accept the result.
TEST(ArchiveWrite, WritesTheSameBytesTwiceInAFileTheZipToolsRead) {
  Collection books;
  auto first = archive_write(books.request("a.quillex"), books.platform);
  ASSERT_TRUE(first) << first.error().text();
  auto second = archive_write(books.request("b.quillex"), books.platform);
  ASSERT_TRUE(second) << second.error().text();
  const std::string bytes = file_bytes(books.dir / "a.quillex");
  EXPECT_EQ(bytes, file_bytes(books.dir / "b.quillex"));
  EXPECT_TRUE(archive_has_signature(bytes.substr(0, 102)));
  EXPECT_FALSE(std::filesystem::exists(books.dir / "a.quillex.partial"));
  EXPECT_TRUE(quillex::testing::unzip_accepts(books.dir / "a.quillex"));
  EXPECT_TRUE(quillex::testing::python_accepts(books.dir / "a.quillex"));

  EXPECT_EQ(first->counts.cards, 300);
  // Seven value lines cite a cover, but two cite the same one and one cites the absent file: six
  // names, five images.
  EXPECT_EQ(first->counts.images, 5);
  EXPECT_EQ(first->images_missing, std::vector<std::string>{books.absent_cover});
  EXPECT_EQ(first->platform, "linux");
  EXPECT_EQ(first->collection, R"({"illustration":"books","name":"Livres"})");
  EXPECT_EQ(first->name, "Livres");
  // The total is the five images that were found, not the six that are cited.
  EXPECT_EQ(books.platform.reported.back(), (std::pair<std::uint64_t, std::uint64_t>{5, 5}));

  // Signature, structure parts, card parts, images in the order of their names, manifest last.
  auto zip = quillex::zip::ZipFile::open(books.dir / "a.quillex");
  ASSERT_TRUE(zip);
  std::vector<std::string> names;
  for (const auto& entry : zip->entries()) names.push_back(entry.name);
  EXPECT_EQ(names.front(), "quillex-collection.txt");
  EXPECT_EQ(names.back(), "manifest.json");
  // At least three parts, so that the checks on the first and last part and on the numbering in
  // between mean something.
  ASSERT_GT(first->parts.size(), 2u);
  EXPECT_EQ(first->parts[0].kind, ArchivePartKind::Structure);
  EXPECT_EQ(first->parts.back().kind, ArchivePartKind::Cards);
  std::int64_t cards = 0;
  for (std::size_t i = 0; i < first->parts.size(); ++i) {
    // The signature is entry 0, so part i is entry i + 1, and the parts' names are numbered from
    // 1.
    EXPECT_EQ(names[i + 1], format::part_entry(i + 1));
    cards += first->parts[i].cards;
  }
  EXPECT_EQ(cards, 300);
  // The images follow the signature and the parts: with four parts they would be entries 5 to 9,
  // and the manifest entry 10.
  for (std::size_t i = 0; i < books.covers.size(); ++i) {
    EXPECT_EQ(names[1 + first->parts.size() + i], format::image_entry(books.covers[i]));
  }

  // The same question asked of the base and the image folder alone must name the same missing
  // cover as the write did.
  auto lacking = archive_lacking_images(books.base.string(), books.platform);
  ASSERT_TRUE(lacking);
  EXPECT_EQ(*lacking, std::vector<std::string>{books.absent_cover});
}

TEST(ArchiveWrite, ReadsBackAndImportsIntoAFreshBaseWithTheSameLines) {
  Collection books;
  ASSERT_TRUE(archive_write(books.request("books.quillex"), books.platform));
  auto archive = Reader::open(books.dir / "books.quillex");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->manifest().name(), "Livres");
  EXPECT_TRUE(archive->verify_whole());
  EXPECT_EQ(archive->image_names(), books.covers);
  // The index just past the last part is answered with a problem, not with a read out of range.
  EXPECT_EQ(archive->part_lines(archive->manifest().parts.size()).error().kind, Kind::Damaged);

  FreshBase fresh(books.dir, "fresh");
  // The second argument says whether lost cards are accepted; here nothing may be lost.
  auto report = archive->import_into(fresh, false);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->cards, 300);
  EXPECT_EQ(report->images, 5);
  EXPECT_EQ(report->images_missing, std::vector<std::string>{books.absent_cover});
  EXPECT_TRUE(report->damaged_images.empty());
  // The canonical texts cover whole lines, marks included, so the import must keep the dates and
  // devices as they were.
  EXPECT_EQ(all_lines(fresh.store).canonical(), books.lines().canonical());
  for (const std::string& cover : books.covers) {
    EXPECT_EQ(file_bytes(fresh.folder / (cover + ".jpg")),
              file_bytes(books.platform.images / (cover + ".jpg")));
  }

  // An existing file is replaced by a successful copy, and a copy that fails must leave it as it
  // was: the last check finds the earlier cover still in place.
  const auto target = books.dir / "copied.jpg";
  put_bytes(target, "old");
  ASSERT_TRUE(archive->copy_image(books.covers[1], target));
  EXPECT_EQ(quillex::images::name_of(file_bytes(target)), books.covers[1]);
  EXPECT_EQ(archive->copy_image(books.absent_cover, target).error().kind, Kind::Damaged);
  EXPECT_EQ(quillex::images::name_of(file_bytes(target)), books.covers[1]);
}

// A line source that counts the reads of card lines it passes on.
struct CountedReads final : writer::LineSource {
  // Held by reference, so the wrapped source must outlive the count.
  writer::LineSource& inner;
  int card_reads = 0;

  explicit CountedReads(writer::LineSource& source) : inner(source) {}
  quillex::store::sqlite::Result<void> begin() override { return inner.begin(); }
  quillex::store::sqlite::Result<LineState> whole_lines() override { return inner.whole_lines(); }
  quillex::store::sqlite::Result<std::vector<quillex::store::StoredCard>> stored_cards() override {
    return inner.stored_cards();
  }
  quillex::store::sqlite::Result<LineState> card_lines(
      std::span<const quillex::store::StoredCard> cards) override {
    // Counted before the read is passed on, one per batch of cards asked for, whatever the batch's
    // size.
    ++card_reads;
    return inner.card_lines(cards);
  }
  void end() override { inner.end(); }
};

TEST(ArchiveWrite, ReadsTheCardsOnceWithinItsBoundAndWritesTheSameBytesBeyondIt) {
  Collection books;
  // Opened for reading and shared by the survey and the three writes below.
  auto store = CollectionStore::open_reading(books.base.string());
  ASSERT_TRUE(store);
  writer::StoreLineSource source(*store);
  // What keeping both batches of cards costs, from a first pass alone.
  writer::KeptBatches both;
  {
    // The reading is bracketed by a begin and an end, and the block closes it before the writes
    // begin their own.
    ASSERT_TRUE(source.begin());
    auto reading = writer::Reading::make(source);
    ASSERT_TRUE(reading);
    // The survey hands over the batches it read, and with them their cost in bytes, from which the
    // bounds below are set.
    ASSERT_TRUE(reading->survey(books.platform, &both));
    source.end();
  }
  ASSERT_EQ(both.batches.size(), 2u);

  // Both batches kept, the first only, none: the card lines are read once, then again for each batch not
  // kept, and the bytes are the same.
  std::string first;
  // The first pass reads the two batches once each. With room for both that is all: 2 reads. One
  // byte less and only the first is kept: 3. With no room both are read again: 4. The first pair
  // is spelled out to give the braced ones their type.
  for (auto [bound, reads] : {std::pair{both.bytes, 2}, {both.bytes - 1, 3}, {0, 4}}) {
    CountedReads counted(source);
    // Named after the number of reads, so each run has its own file; the first is opened again
    // below as kept-2.
    const auto request = books.request("kept-" + std::to_string(reads) + ".quillex");
    auto written = writer::write(request, counted, books.platform, bound);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(counted.card_reads, reads);
    const std::string bytes = file_bytes(request.destination);
    // The first run sets the bytes the two others are held to.
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << "read " << reads << " times";
  }

  // Each part is the batch text of its own lines, as the lines' state writes it.
  auto zip = quillex::zip::ZipFile::open(books.dir / "kept-2.quillex");
  ASSERT_TRUE(zip);
  int parts = 0;
  for (const auto& entry : zip->entries()) {
    if (!entry.name.starts_with("lines/")) continue;
    const std::string text = *zip->read(entry, 1 << 30);
    auto state = lines::read_batch(text);
    ASSERT_TRUE(state) << entry.name;
    // Reading a part and writing it again with the request's own device and instant must give the
    // same text, so nothing is lost or reordered in between.
    EXPECT_EQ(lines::batch_json(*state, kDevice, kNow), text) << entry.name;
    ++parts;
  }
  // Shows that the loop did check parts, and more than the two batches of cards.
  EXPECT_GT(parts, 2);
}

// One stored card whose read brings a line of another card as well.
struct StrayLine final : writer::LineSource {
  quillex::store::sqlite::Result<void> begin() override { return {}; }
  quillex::store::sqlite::Result<LineState> whole_lines() override { return LineState(); }
  quillex::store::sqlite::Result<std::vector<quillex::store::StoredCard>> stored_cards() override {
    // Card c1 is the single one listed, so any line of another card is a stray.
    return std::vector<quillex::store::StoredCard>{{1, "c1"}};
  }
  quillex::store::sqlite::Result<LineState> card_lines(std::span<const quillex::store::StoredCard>) override {
    LineState state;
    state.put("cards", "c1", quillex::json::object({{"familyId", "fa"}}));
    // The stray: a value of card c2, which was not asked for. The error is expected to name it by
    // its table and id.
    state.put("values", "c2.f", quillex::json::object({{"cardId", "c2"}, {"fieldId", "f"}}));
    return state;
  }
  void end() override {}
};

TEST(ArchiveWrite, ALineOfACardNotReadStopsTheWrite) {
  TempDir dir;
  Platform platform;
  // The base's path is empty because the lines come from the source passed in, and the last field
  // leaves the size of parts unset.
  const ArchiveWriteRequest request{
      (dir / "stray.quillex").string(), "{}", "", "linux", "5", "d", std::string(kNow), {}};
  // Found in the first pass when it keeps the cards, in the writing pass when it does not.
  for (std::uint64_t bound : {writer::kept_lines_bytes, std::uint64_t{0}}) {
    // A fresh source for each bound, and the same error expected from both passes, so the outcome
    // does not depend on how much is kept in memory.
    StrayLine source;
    auto written = writer::write(request, source, platform, bound);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), ArchiveProblem::io("values/c2.f: a line outside the cards read"));
    EXPECT_FALSE(std::filesystem::exists(request.destination + ".partial"));
  }
}

TEST(ArchiveWrite, CardLinesKeptWholeGoIntoTheirCardsPart) {
  quillex::testing::Collection c;
  // Two lines of structure, the family and the field, and two of the card, itself and its value:
  // the two parts below hold two lines each.
  c.family("fa", "Films").field("f1", "fa", "Titre", "text").card("c1", "fa").value("c1", "f1", "Alien");
  writer::LinesInMemory source(c.lines);
  TempDir dir;
  Platform platform;
  ArchiveWriteRequest request{
      (dir / "m.quillex").string(), "{}", "", "linux", "5", "d", std::string(kNow), {}};
  auto manifest = writer::write(request, source, platform);
  ASSERT_TRUE(manifest) << manifest.error().text();
  ASSERT_EQ(manifest->parts.size(), 2u);
  EXPECT_EQ(manifest->parts[0].lines, 2);
  EXPECT_EQ(manifest->parts[1].kind, ArchivePartKind::Cards);
  EXPECT_EQ(manifest->parts[1].lines, 2);
  EXPECT_EQ(manifest->parts[1].cards, 1);
  EXPECT_EQ(manifest->counts.values, 1);

  // An empty collection: the signature, one empty structure part and the manifest.
  writer::LinesInMemory nothing{LineState()};
  // Same request and so same destination: the earlier archive is replaced by the empty one.
  auto empty = writer::write(request, nothing, platform);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->parts.size(), 1u);
  EXPECT_EQ(empty->parts[0].lines, 0);
  EXPECT_EQ(empty->counts, ArchiveCounts{});
}

TEST(ArchiveWrite, RefusesBeforeWritingAndLeavesNothingBehind) {
  Collection books;
  // A cover of 4.5 GB that takes no room: the estimate passes what FAT holds.
  const std::string huge = std::string(64, '0');
  {
    std::ofstream(books.platform.images / (huge + ".jpg"));
    // More than the 4,294,967,295 bytes a FAT file can hold. No card cites this image yet, so the
    // cases just below run as if it were not there.
    std::filesystem::resize_file(books.platform.images / (huge + ".jpg"), 4'500'000'000);
  }
  struct Case {
    std::string what;
    ArchiveVolume volume;
    std::optional<int> stop_at;
    std::string collection;
    ArchiveProblem expected;
  };
  // The numbers of the stops are positions in the sequence of questions the writer asks: the 1st
  // falls in the first pass, the 3rd among the cards, the 5th at the first image. A change in when
  // the writer asks shifts them.
  const std::vector<Case> cases = {
      {"no room left",
       {std::nullopt, 10'000},
       {},
       std::string(kCollection),
       ArchiveProblem::of(Kind::NoRoom)},
      {"stopped in the first pass", {}, 1, std::string(kCollection), ArchiveProblem::of(Kind::Cancelled)},
      {"stopped among the cards", {}, 3, std::string(kCollection), ArchiveProblem::of(Kind::Cancelled)},
      {"stopped at the first image", {}, 5, std::string(kCollection), ArchiveProblem::of(Kind::Cancelled)},
      {"a collection that is no object", {}, {}, "[]", ArchiveProblem::io("collection: not a JSON object")},
  };
  for (const Case& c : cases) {
    books.platform.said = c.volume;
    books.platform.stop_at = c.stop_at;
    // The platform is shared by all the cases; without this the count would go on from the
    // previous case, and the awaited question might already be past.
    books.platform.asked = 0;
    auto request = books.request("refused.quillex");
    request.collection = c.collection;
    auto written = archive_write(request, books.platform);
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error(), c.expected) << c.what;
    EXPECT_FALSE(std::filesystem::exists(books.dir / "refused.quillex")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(books.dir / "refused.quillex.partial")) << c.what;
  }

  // The huge cover, cited by a card, is refused up front on a FAT volume.
  LineState cite;
  {
    // Opened in its own block, so the base is closed before the archive is written from it.
    CollectionStore store = opened(books.base);
    LineState lines = all_lines(store);
    for (auto [id, line] : *lines.table("values")) {
      if (quillex::json::text_at(*line, "value") == books.covers[0]) {
        // A copy of the line's object with its value alone changed, put back under the same id.
        // One citation is enough, hence the break after it.
        auto object = *line->as_object();
        object["value"] = huge;
        cite.put("values", id, quillex::json::Value(object));
        break;
      }
    }
    ASSERT_TRUE(put_marked(store, cite));
  }
  // The room left is unknown here, so the refusal must come from the kind of file system.
  books.platform.said = {"vfat", std::nullopt};
  books.platform.stop_at.reset();
  EXPECT_EQ(archive_write(books.request("fat.quillex"), books.platform).error(),
            ArchiveProblem::of(Kind::TooLargeForFileSystem));
  EXPECT_FALSE(std::filesystem::exists(books.dir / "fat.quillex.partial"));
}

TEST(ArchiveWrite, ReportsAFullDiskAndAFailedRename) {
  Collection books;
  // The disk fills up during the write: the system's own error, and no partial left. The limit leaves room
  // for the base's shared-memory file, not for the archive.
  ::signal(SIGXFSZ, SIG_IGN);
  // Kept so that the limit can be put back, which is done before the first assertion: a failed
  // assertion leaves the test at once and would leave the limit on the whole process. The signal
  // is ignored meanwhile because its default action ends the process, where ignoring it makes the
  // write fail with an error.
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // A copy, so the hard limit stays as it was and the soft one can be raised again without
  // privileges.
  rlimit small = before;
  small.rlim_cur = 128 << 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto full = archive_write(books.request("full.quillex"), books.platform);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(full);
  // Error 27 is the EFBIG of Linux, given by a write that passes the file size limit.
  EXPECT_EQ(full.error(), ArchiveProblem::io("File too large (os error 27)"));
  EXPECT_FALSE(std::filesystem::exists(books.dir / "full.quillex.partial"));

  // A destination that cannot be replaced: the whole archive stays as the partial.
  std::filesystem::create_directories(books.dir / "taken.quillex" / "inside");
  // The destination is a folder that is not empty, which a rename cannot replace with a file.
  auto taken = archive_write(books.request("taken.quillex"), books.platform);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), ArchiveProblem::of(Kind::NotRenamed));
  // The archive is larger than the 128 KiB limit used above, which confirms that the first half of
  // the test did hit the limit.
  EXPECT_GT(std::filesystem::file_size(books.dir / "taken.quillex.partial"), 128u << 10);
  auto kept = Reader::open(books.dir / "taken.quillex.partial");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->verify_whole());

  // A cover whose bytes are no longer its name is left out and said missing.
  put_bytes(books.platform.images / (books.covers[2] + ".jpg"), "changed");
  auto changed = archive_write(books.request("changed.quillex"), books.platform);
  ASSERT_TRUE(changed) << changed.error().text();
  // Five files were there and one no longer matches its name: four are written, and the missing
  // are that one and the cover that had no file.
  EXPECT_EQ(changed->counts.images, 4);
  EXPECT_EQ(changed->images_missing.size(), 2u);
  // The image left out still counts as done, so progress reaches its total.
  EXPECT_EQ(books.platform.reported.back(), (std::pair<std::uint64_t, std::uint64_t>{5, 5}));
}

// The first part of cards of a manifest.
const ArchivePart& first_cards(const ArchiveManifest& manifest) {
  // The result refers into the manifest given, which must outlive it.
  for (const ArchivePart& part : manifest.parts) {
    if (part.kind == ArchivePartKind::Cards) return part;
  }
  // Reached only without a card part; the list must not be empty then.
  return manifest.parts.back();
}

// An archive's entries rewritten with one change, in the same order.
struct Rewrite {
  // Names of entries: the first is left out, the second keeps its name and place but takes the new
  // content. The skip is tested first.
  std::string skip;
  std::string replace;
  std::string with;
};

// The manifest is not adjusted to the change, so a replaced part no longer matches its digest and
// a skipped one is listed but absent. The ZIP itself stays well formed, which leaves the fault to
// the archive's own checks.
std::filesystem::path rewritten(const std::filesystem::path& from, const std::filesystem::path& to,
                                const Rewrite& change) {
  auto zip = quillex::zip::ZipFile::open(from);
  auto out = zip_writer::ZipWriter::create(to);
  for (const auto& entry : zip->entries()) {
    if (entry.name == change.skip) continue;
    std::string data = *zip->read(entry, 1 << 30);
    if (entry.name == change.replace) data = change.with;
    // Content is packed afresh, replaced or not, and the writer keeps the packed form only when it
    // is the shorter.
    const std::string packed = zip_writer::deflate(data);
    EXPECT_TRUE(out->add(entry.name, data, packed));
  }
  // Finishing consumes the writer, hence the move; before it the file has no central directory.
  EXPECT_TRUE(std::move(*out).finish());
  return to;
}

TEST(ArchiveRead, EachFaultHasItsOwnProblem) {
  Collection books;
  auto written = archive_write(books.request("books.quillex"), books.platform);
  ASSERT_TRUE(written);
  const auto sound = books.dir / "books.quillex";
  const std::string bytes = file_bytes(sound);
  const std::string structure = written->parts[0].path;
  const std::string cards = first_cards(*written).path;
  // Entry 0 is the signature, so the entry at the number of parts is the last part: valid card
  // lines, but not those the first card part's digest stands for.
  const std::string other_part = *quillex::zip::ZipFile::open(sound)->read(
      quillex::zip::ZipFile::open(sound)->entries()[written->parts.size()], 1 << 30);

  std::string signature = bytes;
  // Within the signature at the head of the file; the rest of the archive is intact.
  signature[60] = 'X';
  put_bytes(books.dir / "signature.quillex", signature);
  // The first half keeps the signature but loses the directory at the end, which is why it is
  // incomplete and not foreign.
  put_bytes(books.dir / "cut.quillex", bytes.substr(0, bytes.size() / 2));
  put_bytes(books.dir / "text.quillex", "just some text that is no archive at all, not even a ZIP file.");
  auto manifest = Reader::open(sound)->manifest().canonical();
  // The last occurrence is changed, over the 11 characters of the key and its value, so the text
  // keeps its length.
  manifest.replace(manifest.rfind("\"version\":1"), 11, "\"version\":2");

  // Opening a pipe for reading normally waits for a writer, and none ever comes here: the reader
  // must turn it down without hanging.
  ASSERT_EQ(::mkfifo((books.dir / "pipe.quillex").c_str(), 0600), 0);

  const std::pair<std::filesystem::path, Kind> at_open[] = {
      {books.dir / "pipe.quillex", Kind::NotAnArchive},
      {books.dir / "signature.quillex", Kind::NotAnArchive},
      {books.dir / "cut.quillex", Kind::Incomplete},
      {books.dir / "text.quillex", Kind::NotAnArchive},
      {books.dir / "absent.quillex", Kind::NotAnArchive},
      {rewritten(sound, books.dir / "nomanifest.quillex", {"manifest.json", "", ""}), Kind::Incomplete},
      {rewritten(sound, books.dir / "newer.quillex", {"", "manifest.json", manifest}), Kind::NewerVersion},
  };
  for (const auto& [path, kind] : at_open) {
    auto opened = Reader::open(path);
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error().kind, kind) << path;
  }

  // A part of more than 64 MiB once inflated is refused before it is inflated.
  auto swollen =
      Reader::open(rewritten(sound, books.dir / "swollen.quillex", {"", cards, std::string(65 << 20, ' ')}));
  // Opening succeeds, since the size of a part is judged when its lines are asked for. The 65 MiB
  // of spaces take little room once deflated.
  ASSERT_TRUE(swollen);
  EXPECT_EQ(swollen->lines(first_cards(*written)).error().kind, Kind::TooLarge);

  struct Case {
    std::string what;
    Rewrite change;
    bool accepting_loss;
    ArchiveProblem expected;
  };
  const std::int64_t lost = first_cards(*written).cards;
  // Losing structure is refused even when loss is accepted, as the first case shows. Damaged or
  // missing cards are refused here because loss is not accepted, with the number lost out of the
  // 300.
  const std::vector<Case> at_import = {
      {"a missing structure part", {structure, "", ""}, true, ArchiveProblem::of(Kind::DamagedStructure)},
      {"a card part of another digest",
       {"", cards, other_part},
       false,
       ArchiveProblem::damaged_cards(lost, 300)},
      {"a missing card part", {cards, "", ""}, false, ArchiveProblem::damaged_cards(lost, 300)},
  };
  for (const Case& c : at_import) {
    auto archive = Reader::open(rewritten(sound, books.dir / "changed.quillex", c.change));
    ASSERT_TRUE(archive) << c.what;
    EXPECT_EQ(archive->verify_whole().error().kind, Kind::Damaged) << c.what;
    FreshBase fresh(books.dir, "target");
    auto imported = archive->import_into(fresh, c.accepting_loss);
    ASSERT_FALSE(imported) << c.what;
    EXPECT_EQ(imported.error(), c.expected) << c.what;
    // The damage is found before the first image or line is handed over, so a refused import
    // leaves the target empty.
    EXPECT_EQ(fresh.puts, 0) << c.what;
    EXPECT_TRUE(fresh.written.empty()) << c.what;
  }
}

TEST(ArchiveRead, ImportsWhatIsLeftWhenTheLossIsAccepted) {
  Collection books;
  auto written = archive_write(books.request("books.quillex"), books.platform);
  ASSERT_TRUE(written);
  const ArchivePart& lossy = first_cards(*written);
  const std::string cards = lossy.path;
  const std::string cover = format::image_entry(books.covers[0]);
  // Two faults in one archive: the first card part is left out, and a cover's content no longer
  // matches its name.
  auto archive = Reader::open(
      rewritten(books.dir / "books.quillex", books.dir / "lossy.quillex", {cards, cover, "not the cover"}));
  ASSERT_TRUE(archive);
  FreshBase fresh(books.dir, "fresh");
  auto report = archive->import_into(fresh, true);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->lost_cards, lossy.cards);
  // The cards of the missing part are the whole loss, and the damaged cover is reported apart:
  // five images less one gives four.
  EXPECT_EQ(report->cards, 300 - lossy.cards);
  EXPECT_EQ(report->damaged_images, std::vector<std::string>{books.covers[0]});
  EXPECT_EQ(report->images, 4);
}

// Parts are held to their digests before anything is written, and their lines read once, as they are put:
// a card part whose bytes match their digest but whose lines do not read is found only then, and counts as
// the parts found damaged before do.
TEST(ArchiveRead, ACardPartOfItsOwnDigestWhoseLinesDoNotReadIsLostWithTheOthers) {
  Collection books;
  auto written = archive_write(books.request("books.quillex"), books.platform);
  ASSERT_TRUE(written);
  std::vector<ArchivePart> cards;
  for (const ArchivePart& part : written->parts)
    if (part.kind == ArchivePartKind::Cards) cards.push_back(part);
  // The first and the last card parts are damaged below, so at least a third is needed for some
  // cards to remain.
  ASSERT_GE(cards.size(), 3u);
  // The first card part of another digest, the last one's bytes replaced and its digest in the manifest
  // with them.
  const std::string unread = R"({"format":"quillex5.collection","version":1,"lines":"none"})";
  auto manifest = Reader::open(books.dir / "books.quillex")->manifest().canonical();
  // The manifest's digest of a part is computed as an image's name is, so the new digest fits the
  // replaced bytes and the part passes the digest check.
  manifest.replace(manifest.find(cards.back().sha256), cards.back().sha256.size(),
                   quillex::images::name_of(unread));
  // A rewrite carries one change, so three follow one another: the first card part, the manifest,
  // then the last card part.
  const auto damaged = rewritten(
      rewritten(books.dir / "books.quillex", books.dir / "one.quillex", {"", cards.front().path, "{}"}),
      books.dir / "two.quillex", {"", "manifest.json", manifest});
  const auto archive =
      Reader::open(rewritten(damaged, books.dir / "both.quillex", {"", cards.back().path, unread}));
  ASSERT_TRUE(archive);
  const std::int64_t lost = cards.front().cards + cards.back().cards;
  // Asked for directly, the damaged parts include the one whose digest is right but whose lines do
  // not read.
  EXPECT_EQ(archive->damaged_parts()->size(), 2u);

  FreshBase refused(books.dir, "refused");
  // The refusal counts the cards of both parts, though they fail at different checks.
  EXPECT_EQ(archive->import_into(refused, false).error(), ArchiveProblem::damaged_cards(lost, 300));
  FreshBase accepted(books.dir, "accepted");
  auto report = archive->import_into(accepted, true);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->lost_cards, lost);
  EXPECT_EQ(report->cards, 300 - lost);
}

TEST(ArchiveRead, StopsOnAStopOrARefusalOfTheTarget) {
  Collection books;
  ASSERT_TRUE(archive_write(books.request("books.quillex"), books.platform));
  auto archive = Reader::open(books.dir / "books.quillex");
  ASSERT_TRUE(archive);
  // The search for damaged parts asks once a part, the images once a group, then the lines once a part.
  const auto parts = static_cast<int>(archive->manifest().parts.size());
  FreshBase stopped_in_images(books.dir, "a");
  // With four parts, questions 1 to 4 go to the search for damage and the 5th to the images: the
  // stop falls there, before any line is put.
  stopped_in_images.stop_at = parts + 1;
  EXPECT_EQ(archive->import_into(stopped_in_images, false).error().kind, Kind::Cancelled);
  EXPECT_EQ(stopped_in_images.puts, 0);
  FreshBase stopped_in_lines(books.dir, "b");
  // The five small covers make one group, so after its question the next allows the first part of
  // lines and the one after stops: exactly one put.
  stopped_in_lines.stop_at = parts + 3;
  EXPECT_EQ(archive->import_into(stopped_in_lines, false).error().kind, Kind::Cancelled);
  EXPECT_EQ(stopped_in_lines.puts, 1);
  FreshBase stopped_in_a_group(books.dir, "e");
  // The group fails without a numbered stop, and the reader must tell this from the plain refusal
  // tested last.
  stopped_in_a_group.stop_while_writing = true;
  EXPECT_EQ(archive->import_into(stopped_in_a_group, false).error().kind, Kind::Cancelled);
  EXPECT_EQ(stopped_in_a_group.puts, 0);
  FreshBase miscounting(books.dir, "d");
  // The lines go in whole, but the base then claims 301 cards for 300, which the closing
  // comparison of counts must notice.
  miscounting.extra_cards = 1;
  EXPECT_EQ(archive->import_into(miscounting, false).error().kind, Kind::WrongCounts);
  FreshBase refusing(books.dir, "c");
  refusing.refuse = true;
  EXPECT_EQ(archive->import_into(refusing, false).error(),
            ArchiveProblem::io("the disk refused to write the images of the archive"));
}

// Archives written by another ZIP writer, one of them with ZIP64 end records it did not need.
TEST(ArchiveRead, ReadsArchivesOfOtherZipWritersAndZip64EndRecords) {
  const std::filesystem::path corpus = std::filesystem::path(QUILLEX_SOURCE_DIR) / "core/fuzz/corpus/archive";
  for (const char* file : {"whole.quillex", "zip64.quillex"}) {
    auto archive = Reader::open(corpus / file);
    ASSERT_TRUE(archive) << file << ": " << archive.error().text();
    EXPECT_TRUE(archive->verify_whole()) << file;
    // A new folder for each archive, so the second import does not find the first one's base.
    TempDir dir;
    FreshBase fresh(dir, "fresh");
    auto report = archive->import_into(fresh, false);
    ASSERT_TRUE(report) << file << ": " << report.error().text();
    EXPECT_EQ(report->cards, 1) << file;
    EXPECT_EQ(report->images, 1) << file;
  }
}

// The names in a folder, not its subfolders'.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.insert(item.path().filename());
  return names;
}

// Archives made to cost their reader far more than their size, or to hold more memory than a reader may: each
// ends with its problem, or imports under its bound, and writes nothing but its target.
TEST(ArchiveRead, EndsHostileArchivesWithTheirProblem) {
  using quillex::testing::hand_zip;
  using quillex::testing::HandEntry;
  Collection books;
  auto written = archive_write(books.request("books.quillex"), books.platform);
  ASSERT_TRUE(written);
  const auto sound = books.dir / "books.quillex";
  const ArchivePart cards = first_cards(*written);
  // A copy, as the reader it comes from is gone at the end of the statement.
  const manifest::Manifest sound_manifest = Reader::open(sound)->manifest();
  auto zip = quillex::zip::ZipFile::open(sound);
  ASSERT_TRUE(zip);
  std::vector<HandEntry> entries;
  // Kept inflated, by name and content, so that the archives below can be put together again by
  // hand.
  for (const auto& entry : zip->entries()) entries.push_back({entry.name, *zip->read(entry, 1 << 30)});
  // The sound archive's entries with another manifest and more entries.
  const auto crafted = [&](const std::string& file, manifest::Manifest manifest,
                           std::vector<HandEntry> more) {
    std::vector<HandEntry> all = entries;
    for (HandEntry& entry : all) {
      if (entry.name == format::manifest_entry) entry.data = manifest.canonical();
    }
    // The extra entries come after the manifest, which is then no longer the last entry.
    all.insert(all.end(), more.begin(), more.end());
    put_bytes(books.dir / file, hand_zip(all));
    return books.dir / file;
  };

  manifest::Manifest twice = sound_manifest;
  // The same path and digest listed a second time, with no entry added to the ZIP.
  twice.parts.push_back(cards);
  // A hundred card parts whose records all point at the first card part's local header.
  manifest::Manifest on_one_header = sound_manifest;
  std::vector<HandEntry> shared;
  for (int n = 0; n < 100; ++n) {
    ArchivePart copy = cards;
    // Paths lines/900000.json to lines/900099.json, far from the numbers of the real parts, so
    // that no name is repeated.
    copy.path = "lines/" + std::to_string(900000 + n) + ".json";
    on_one_header.parts.push_back(copy);
    // No content of its own: the third field names the entry whose local header the record points
    // at.
    shared.push_back({copy.path, "", cards.path});
  }
  std::vector<HandEntry> large_images;
  // Eight images of 256 KiB, from a to h, 2 MiB together, each under the true name of its bytes so
  // that it counts as sound.
  for (char c = 'a'; c < 'i'; ++c) {
    const std::string bytes(256 << 10, c);
    large_images.push_back({format::image_entry(quillex::images::name_of(bytes)), bytes});
  }
  // Room for three of the large images at once, far less than the eight together.
  constexpr std::uint64_t small_budget = 768 << 10;

  // A case without an expected problem must import, and within its budget.
  struct Case {
    std::string what;
    std::filesystem::path archive;
    std::function<void(FreshBase&)> set_up;
    std::uint64_t budget;
    std::optional<ArchiveProblem> expected;
  };
  // For the shared header, the real part and its hundred copies all count as damaged, hence 101
  // times its cards, against a total that stays at the manifest's 300.
  const std::vector<Case> cases = {
      {"a part listed twice",
       crafted("twice.quillex", twice, {}),
       {},
       Reader::images_in_flight,
       ArchiveProblem::of(Kind::Incomplete)},
      {"card parts on one local header",
       crafted("shared.quillex", on_one_header, shared),
       {},
       Reader::images_in_flight,
       ArchiveProblem::damaged_cards(101 * cards.cards, 300)},
      // The second question: the first is for the structure part, and the images come after every part.
      {"a stop in the search for damaged parts", sound, [](FreshBase& target) { target.stop_at = 2; },
       Reader::images_in_flight, ArchiveProblem::of(Kind::Cancelled)},
      {"an allocation that fails in a worker", sound, [](FreshBase& target) { target.out_of_memory = true; },
       Reader::images_in_flight, ArchiveProblem::io(std::generic_category().message(ENOMEM))},
      {"large images under a small budget",
       crafted("large.quillex", sound_manifest, large_images),
       {},
       small_budget,
       std::nullopt},
  };
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const Case& c = cases[at];
    const std::string target_name = "target-" + std::to_string(at);
    // Taken before the archive is opened, so whatever the reader leaves beside its target shows up
    // as a new name.
    const std::set<std::string> before = names_in(books.dir.path());
    ArchiveResult<ArchiveImportReport> imported = problem(Kind::Io);
    std::int64_t imported_images = 0;
    int puts = 0;
    std::uint64_t most_held = 0;
    // A case may fail on opening or on importing, and both end in the same result, to be compared
    // with the one expected problem.
    if (auto archive = Reader::open(c.archive); !archive) {
      imported = std::unexpected(archive.error());
    } else {
      FreshBase target(books.dir, target_name);
      if (c.set_up) c.set_up(target);
      imported = archive->import_into(target, false, c.budget);
      // Copied out here, because the target ends with this block.
      most_held = target.most_held;
      puts = target.puts;
      imported_images = static_cast<std::int64_t>(target.written.size());
    }
    if (c.expected) {
      ASSERT_FALSE(imported) << c.what;
      EXPECT_EQ(imported.error(), *c.expected) << c.what;
      EXPECT_EQ(imported_images, 0) << c.what;
      EXPECT_EQ(puts, 0) << c.what;
    } else {
      ASSERT_TRUE(imported) << c.what << ": " << imported.error().text();
      EXPECT_EQ(imported->images, imported_images) << c.what;
      // The five covers and the eight added images: entries are imported even though the manifest
      // was left as it was.
      EXPECT_EQ(imported->images, 5 + 8) << c.what;
      // The most bytes handed over at any moment, summed across threads, must stay within the
      // budget.
      EXPECT_LE(most_held, c.budget) << c.what;
    }
    for (const std::string& name : names_in(books.dir.path())) {
      // New names must begin with this case's target, which covers its base, the files the
      // database keeps beside it and its image folder. Those of earlier cases are already in the
      // first listing.
      EXPECT_TRUE(before.contains(name) || name.starts_with(target_name)) << c.what << ": " << name;
    }
  }
}

}  // namespace
}  // namespace quillex::archive
