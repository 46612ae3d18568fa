/*
 * Tests the ZIP writer and reader against each other, against outside ZIP tools and against
 * damaged input, then the disk helpers that replace a file. Most tests write a small archive into
 * a temporary folder with written, then open it or alter its bytes first. Damage to the end record
 * or directory must stop the file from opening, while damage to one entry shows only when that
 * entry is read. Entries changed in memory are copies, so the file on disk stays sound.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/disk.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "zip/zip_file.hpp"
#include "zip/zip_writer.hpp"
#include "zip_tools.hpp"

namespace quillex::zip {
namespace {

using quillex::archive::zip_writer::deflate;
using quillex::archive::zip_writer::ZipWriter;
using quillex::testing::file_bytes;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// Reads from the highest byte down, shifting the earlier ones up. The cast to unsigned char keeps
// a byte above 7F from being sign-extended over the others.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct Entry {
  std::string name;
  std::string data;
  bool deflated;
};

// A ZIP of these entries, each offered deflated when asked.
std::filesystem::path written(const TempDir& dir, const std::string& file,
                              const std::vector<Entry>& entries) {
  auto path = dir / file;
  auto zip = ZipWriter::create(path);
  // The error is evaluated only when the check fails, since the streamed message belongs to the
  // failure branch. EXPECT is used because ASSERT cannot return from a function with a result.
  EXPECT_TRUE(zip) << zip.error();
  for (const Entry& entry : entries) {
    // Compressed even when not offered, and kept in a local because add receives only a view of
    // it.
    std::string packed = deflate(entry.data);
    auto added = zip->add(entry.name, entry.data,
                          entry.deflated ? std::optional<std::string_view>(packed) : std::nullopt);
    EXPECT_TRUE(added) << added.error();
  }
  // finish consumes the writer and has to run before the file can be read, as the directory stands
  // at the end of a ZIP.
  auto finished = std::move(*zip).finish();
  EXPECT_TRUE(finished) << finished.error();
  return path;
}

const std::vector<Entry> sample_entries = {
    {"first.txt", "stored as it is", false},
    {"empty", "", true},
    {"text.json", std::string(5000, 'a') + "{\"b\":1}", true},
    {"tiny", "x", true},
};

TEST(ZipWriter, WritesAFileThatTheZipToolsAndOurReaderReadTheSame) {
  TempDir dir;
  auto path = written(dir, "sample.zip", sample_entries);
  EXPECT_TRUE(quillex::testing::unzip_accepts(path));
  EXPECT_TRUE(quillex::testing::python_accepts(path));
  // The same entries give the same bytes, which holds only because entries carry a fixed time
  // instead of the clock's.
  EXPECT_EQ(file_bytes(path), file_bytes(written(dir, "again.zip", sample_entries)));

  auto zip = ZipFile::open(path);
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->entries().size(), sample_entries.size());
  const std::string bytes = file_bytes(path);
  EXPECT_EQ(zip->entries()[0].local_header_offset, 0u);
  // The second header follows the first entry's 30-byte header, its 9-byte name and its 15 bytes
  // of content, at offset 54.
  EXPECT_EQ(zip->entries()[1].local_header_offset, 30u + 9 + 15);
  for (std::size_t i = 0; i < sample_entries.size(); ++i) {
    const auto& entry = zip->entries()[i];
    EXPECT_EQ(entry.name, sample_entries[i].name);
    // The date is the high half, 0x0021, which is 1 January 1980, the earliest a ZIP can express;
    // the time is midnight.
    EXPECT_EQ(entry.dos_time, 0x00210000u);
    EXPECT_EQ(zip->read(entry, entry.uncompressed_size).value_or("<failed>"), sample_entries[i].data);
  }
  // Stored: an empty entry (CRC 0) and one whose deflate saves nothing; deflated: the text that shrinks.
  EXPECT_EQ(zip->entries()[1].method, 0);
  EXPECT_EQ(zip->entries()[1].crc32, 0u);
  EXPECT_EQ(zip->entries()[2].method, 8);
  EXPECT_EQ(zip->entries()[3].method, 0);
  EXPECT_EQ(zip->entries()[3].compressed_size, 1u);
}

TEST(ZipWriter, RefusesAnEntryOfFourGibibytesBeforeWritingAnyOfIt) {
  TempDir dir;
  // One byte below 4 GiB. In a 32-bit size field this value is the marker for ZIP64, so it cannot
  // stand for a plain size.
  constexpr std::size_t size = 0xFFFFFFFF;
  // Untouched anonymous pages: the writer must refuse before reading them.
  void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto zip = ZipWriter::create(dir / "big.zip");
  ASSERT_TRUE(zip);
  // The mapping is released before the result is asserted, because a failed ASSERT leaves the test
  // at once.
  auto added = zip->add("big", std::string_view(static_cast<const char*>(pages), size), std::nullopt);
  ::munmap(pages, size);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "an entry of 4 GiB or more");
  EXPECT_EQ(zip->offset(), 0u);
}

// 65535 is 0xFFFF, which the 16-bit entry count uses to point to the ZIP64 records, so 65534 is
// the last count that needs none.
TEST(ZipWriter, TurnsOnZip64RecordsAtTheSixtyFiveThousandFiveHundredAndThirtyFifthEntry) {
  TempDir dir;
  for (std::size_t count : {65534u, 65535u}) {
    auto path = dir / ("many-" + std::to_string(count) + ".zip");
    auto zip = ZipWriter::create(path);
    ASSERT_TRUE(zip);
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(zip->add(std::to_string(i), "", std::nullopt));
    ASSERT_TRUE(std::move(*zip).finish());
    const std::string bytes = file_bytes(path);
    // The end record is 22 bytes when there is no comment, so it starts that far from the end.
    const std::size_t end = bytes.size() - 22;
    const bool zip64 = count == 65535;
    // The ZIP64 locator is 20 bytes long and sits directly before the end record; this is its
    // signature.
    EXPECT_EQ(le32(bytes, end - 20) == 0x07064B50, zip64);
    // At 65535 entries the marker and the true count look alike, so the locator checked above is
    // what tells the two layouts apart.
    EXPECT_EQ(le16(bytes, end + 10), zip64 ? 0xFFFF : count);
    auto read = ZipFile::open(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries().size(), count);
    if (zip64) {
      EXPECT_TRUE(quillex::testing::unzip_accepts(path));
      EXPECT_TRUE(quillex::testing::python_accepts(path));
    }
  }
}

// Hostile files: each a sound ZIP with one fault, and what opening or reading it gives.
TEST(ZipFile, RefusesDamagedFilesWithoutReadingPastThem) {
  TempDir dir;
  const std::string sound = file_bytes(written(dir, "sound.zip", sample_entries));
  const std::size_t end = sound.size() - 22;
  // The end record keeps the directory's offset at 16, next to the entry counts at 8 and 10 and
  // the comment length at 20.
  const std::size_t directory = le32(sound, end + 16);

  struct Case {
    std::string what;
    std::string bytes;
    OpenFailure expected;
  };
  std::string with_comment = sound;
  with_comment[end + 20] = 4;  // says 4 bytes of comment, 3 follow
  with_comment += "abc";
  std::string claims_zip64 = sound;
  claims_zip64[end + 10] = claims_zip64[end + 11] = '\xFF';
  std::string short_count = sound;
  short_count[end + 10] = static_cast<char>(sample_entries.size() - 1);
  // Both counts are lowered together, so they still agree and the fault is that the directory goes
  // on after the third entry.
  short_count[end + 8] = short_count[end + 10];
  std::string long_count = sound;
  long_count[end + 10] = static_cast<char>(sample_entries.size() + 1);
  std::string directory_outside = sound;
  // Setting the highest byte of the offset places the directory more than 2 GB into a file of a
  // few hundred bytes.
  directory_outside[end + 16 + 3] = '\x7F';
  std::string bad_header = sound;
  bad_header[directory] = 'X';
  const std::vector<Case> cases = {
      {"21 bytes", sound.substr(0, 21), OpenFailure::NotAZip},
      {"a comment shorter than said", with_comment, OpenFailure::NotAZip},
      {"0xFFFF entries without ZIP64 locator", claims_zip64, OpenFailure::NotAZip},
      {"entries ending before the directory", short_count, OpenFailure::NotAZip},
      {"entries running past the directory", long_count, OpenFailure::NotAZip},
      {"a directory beyond the file", directory_outside, OpenFailure::NotAZip},
      {"a directory header without signature", bad_header, OpenFailure::NotAZip},
      {"cut before its end record", sound.substr(0, directory + 10), OpenFailure::NotAZip},
  };
  for (const Case& c : cases) {
    put_bytes(dir / "case.zip", c.bytes);
    auto opened = ZipFile::open(dir / "case.zip");
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), c.expected) << c.what;
  }
  EXPECT_FALSE(ZipFile::open(dir / "absent.zip"));
  EXPECT_FALSE(ZipFile::open(dir.path()));
}

TEST(ZipFile, ReadsAnEntryOnlyWhenItsBytesAreWhatTheDirectorySays) {
  TempDir dir;
  const std::string sound = file_bytes(written(dir, "sound.zip", sample_entries));
  auto zip = ZipFile::open(dir / "sound.zip");
  ASSERT_TRUE(zip);
  const auto& stored = zip->entries()[0];
  EXPECT_TRUE(zip->read(stored, stored.uncompressed_size));
  // The limit is the caller's and has its own failure: a sound entry one byte over it is TooLarge,
  // not Damaged.
  EXPECT_EQ(zip->read(stored, stored.uncompressed_size - 1).error(), ReadFailure::TooLarge);

  struct Case {
    std::string what;
    std::size_t entry;
    std::function<void(quillex::zip::ZipEntry&)> change;
  };
  // Entry 0 is stored and entry 2 is deflated, so both ways of reading are covered. In the size
  // case the text inflates to 5007 bytes while the entry says 5006. In the last case the 30 header
  // bytes still end one byte before the end of the file.
  const std::vector<Case> cases = {
      {"a wrong CRC-32", 0, [](auto& e) { e.crc32 ^= 1; }},
      {"encrypted", 0, [](auto& e) { e.flags = 1; }},
      {"stored with two sizes", 0, [](auto& e) { e.compressed_size -= 1; }},
      {"an unknown method", 0, [](auto& e) { e.method = 12; }},
      {"a local header out of place", 2, [](auto& e) { e.local_header_offset += 1; }},
      {"deflated bytes followed by more", 2, [](auto& e) { e.compressed_size += 1; }},
      {"an uncompressed size too small", 2, [](auto& e) { e.uncompressed_size -= 1; }},
      {"data past the end", 2, [&](auto& e) { e.local_header_offset = sound.size() - 31; }},
  };
  for (const Case& c : cases) {
    auto entry = zip->entries()[c.entry];
    c.change(entry);
    // A limit of 1 MiB is well above every size here, so TooLarge cannot hide the damage being
    // tested.
    auto read = zip->read(entry, 1 << 20);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), ReadFailure::Damaged) << c.what;
  }
}

// Entries that overlap are damaged, so that a small file cannot have its bytes inflated once an entry.
TEST(ZipFile, RefusesEntriesThatOverlap) {
  TempDir dir;
  struct Case {
    std::string what;
    std::vector<quillex::testing::HandEntry> entries;
    std::vector<bool> reads;
  };
  const std::string data(1000, 'z');
  // In the third case the extra 41 bytes cover the next entry's 30-byte header, its 1-byte name
  // and 10 bytes of its data. Only the entry that runs over is refused; the one it runs into still
  // reads. Two records sharing one header are both refused, and c beside them is not.
  const std::vector<Case> cases = {
      {"apart", {{"a", data}, {"b", data}}, {true, true}},
      {"two records on one header", {{"a", data}, {"b", "", "a"}, {"c", data}}, {false, false, true}},
      {"data that runs over the next entry", {{"a", data, "", 30 + 1 + 10}, {"b", data}}, {false, true}},
      {"data that runs into the directory", {{"a", data}, {"b", data, "", 20}}, {true, false}},
  };
  for (const Case& c : cases) {
    put_bytes(dir / "case.zip", quillex::testing::hand_zip(c.entries));
    auto zip = ZipFile::open(dir / "case.zip");
    // Overlap does not stop the file from opening; it is reported by reading the entries
    // concerned.
    ASSERT_TRUE(zip) << c.what;
    ASSERT_EQ(zip->entries().size(), c.reads.size()) << c.what;
    for (std::size_t at = 0; at < c.reads.size(); ++at) {
      EXPECT_EQ(zip->read(zip->entries()[at], 1 << 20).has_value(), c.reads[at]) << c.what << " " << at;
    }
  }
}

TEST(ZipFile, DecodesNamesAsUtf8ThenWindows1252) {
  TempDir dir;
  // E9 alone is not UTF-8, so the first name is read as Windows-1252. The second has 81, which
  // Windows-1252 leaves undefined, so both of its bad bytes become U+FFFD, although C3 alone would
  // have a meaning there. The third is valid UTF-8 and stays as it is.
  for (auto [raw, expected] :
       std::vector<std::pair<std::string, std::string>>{{"caf\xE9", "caf\xC3\xA9"},
                                                        {"a\x81\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                                                        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"}}) {
    auto path = written(dir, "names.zip", {{raw, "x", false}});
    auto zip = ZipFile::open(path);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->entries()[0].name, expected);
  }
}

TEST(Disk, WritesAFileForGoodOrNotAtAll) {
  TempDir dir;
  auto target = dir / "image.jpg";
  put_bytes(target, "old");
  ASSERT_TRUE(quillex::archive::disk::write_for_good(target, "new bytes"));
  EXPECT_EQ(file_bytes(target), "new bytes");
  EXPECT_FALSE(quillex::archive::disk::write_for_good(dir / "missing" / "image.jpg", "x"));
  // One file in the folder means that neither the replacement nor the failed write left a
  // temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // The folder does not exist; the call has no result to check and only has to return.
  quillex::archive::disk::sync_folder(dir / "missing" / "deeper" / "file");
  EXPECT_EQ(quillex::archive::disk::random_name().size(), 32u);
}

}  // namespace
}  // namespace quillex::zip
