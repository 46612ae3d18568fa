/*
 * Pins down the fixed points of the archive format: its constants, signature, size limit, file and
 * entry names, and problem texts. Expected values are written out as literals, so a changed
 * constant fails here instead of being compared with itself. The signature test starts from one
 * hand-built head and alters a single byte at a time.
 */
#include "archive/format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "archive/problem.hpp"

namespace quillex::archive {
namespace {

TEST(ArchiveFormat, ConstantsComeFromTheArchiveDescription) {
  const ArchiveConstants constants = archive_constants();
  EXPECT_EQ(constants.extension, "quillex");
  EXPECT_EQ(constants.uniform_type, "com.lanternwick.quillex5.collection");
  EXPECT_EQ(constants.signature_entry, "quillex-collection.txt");
  EXPECT_EQ(constants.media_type, "application/vnd.lanternwick.quillex-collection+zip");
  EXPECT_EQ(constants.format, "quillex5.archive");
  EXPECT_EQ(constants.current_version, 1);
  EXPECT_EQ(constants.head_bytes, 102u);
  EXPECT_EQ(constants.part_bytes, 1048576u);
  EXPECT_EQ(archive_file_name("Films"), "Films.quillex");
  EXPECT_EQ(archive_file_name(""), ".quillex");
}

// A ZIP local header of 30 bytes, the 22-byte entry name and its 50 bytes of content: 30 + 22 + 50
// = 102, the value of head_bytes. The explicit lengths matter because these literals hold NUL
// bytes, where a plain literal would stop.
std::string head() {
  std::string bytes("PK\x03\x04\x14\0\0\0\0\0\0\0\x21\0", 14);
  bytes += std::string(12, '\x7F');  // CRC and sizes: not looked at
  bytes += std::string("\x16\0\0\0", 4);
  return bytes + "quillex-collection.txt" + "application/vnd.lanternwick.quillex-collection+zip";
}

TEST(ArchiveFormat, RecognisesAnArchiveByItsFirstBytesAlone) {
  ASSERT_EQ(head().size(), 102u);
  EXPECT_TRUE(archive_has_signature(head()));
  EXPECT_TRUE(archive_has_signature(head() + "and the rest of the file"));
  EXPECT_FALSE(archive_has_signature(head().substr(0, 101)));
  std::string deflated = head();
  // Offset 8 is the low byte of the compression method, and 8 means deflate; the content must be
  // stored to be readable in place.
  deflated[8] = 8;
  EXPECT_FALSE(archive_has_signature(deflated));
  std::string with_extra = head();
  // Offset 28 holds the length of the extra field; a nonzero one would push the content away from
  // offset 52.
  with_extra[28] = 1;
  EXPECT_FALSE(archive_has_signature(with_extra));
  std::string other_first = head();
  other_first[30] = 'Q';
  EXPECT_FALSE(archive_has_signature(other_first));
  std::string other_type = head();
  other_type[101] = 'Z';
  EXPECT_FALSE(archive_has_signature(other_type));
}

// The largest file that fits is 2^32 - 1 bytes. Case does not matter in the file system's name,
// exfat is not taken for FAT, and an empty name sets no limit.
TEST(ArchiveFormat, FatVolumesRefuseFilesOfFourGibibytes) {
  const struct {
    std::uint64_t bytes;
    std::string file_system;
    bool fits;
  } cases[] = {
      {4294967295u, "msdos", true}, {4294967296u, "MSDOS", false},   {4294967296u, "FAT32", false},
      {4294967296u, "vfat", false}, {4294967296u, "fat", false},     {1000000000000u, "ext4", true},
      {1000000000000u, "", true},   {1000000000000u, "exfat", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(archive_fits(c.bytes, c.file_system), c.fits) << c.file_system << c.bytes;
}

// Length is limited in bytes without splitting a character: 199 letters and a two-byte character
// make 201, so that character goes whole and 199 bytes remain. A reserved device name gets its
// dash before the first dot, and a name trimmed to nothing becomes Quillex.
TEST(ArchiveFormat, NamesOfCollectionsAreValidFileNamesEverywhere) {
  const std::pair<std::string, std::string> cases[] = {
      {"Films: 2024/2025", "Films- 2024-2025"},
      {" . .. ", "Quillex"},
      {"", "Quillex"},
      {"...Notes.", "Notes"},
      {"nul", "nul-"},
      {"aux.notes", "aux-.notes"},
      {"LPT1", "LPT1-"},
      {"COM0", "COM0"},
      {"com9.x", "com9-.x"},
      {"a\tb|c\x7F", "a-b-c-"},
      {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(archive_name_of(in), out) << in;
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  // 600 bytes are cut to 200, which is 100 whole characters.
  EXPECT_EQ(archive_name_of(accents), accents.substr(0, 200));
}

TEST(ArchiveFormat, EntryNames) {
  EXPECT_EQ(format::part_entry(1), "lines/000001.json");
  EXPECT_EQ(format::part_entry(1234567), "lines/1234567.json");
  for (const char* yes : {"lines/000001.json", "lines/1234567.json"})
    EXPECT_TRUE(format::is_part_entry(yes)) << yes;
  for (const char* no :
       {"lines/00001.json", "lines/00000a.json", "lines/000001.JSON", "images/000001.json"}) {
    EXPECT_FALSE(format::is_part_entry(no)) << no;
  }
  const std::string name(64, 'a');
  EXPECT_EQ(format::image_entry(name), "images/" + name + ".jpg");
  EXPECT_EQ(format::image_name_of_entry("images/" + name + ".jpg"), name);
  // In turn: an uppercase letter, 63 characters, 65 characters, and another extension.
  for (const std::string& no : {"images/A" + name.substr(1) + ".jpg", "images/" + name.substr(1) + ".jpg",
                                "images/" + name + "0.jpg", "images/" + name + ".jpeg"}) {
    EXPECT_FALSE(format::image_name_of_entry(no)) << no;
  }
}

TEST(ArchiveProblem, DisplaysItsOwnTexts) {
  EXPECT_EQ(ArchiveProblem::damaged_cards(3, 120).text(), "3 cards of 120 unreadable");
  EXPECT_EQ(ArchiveProblem::io("No space left on device (os error 28)").text(),
            "No space left on device (os error 28)");
  EXPECT_EQ(ArchiveProblem::of(ArchiveProblem::Kind::NotAnArchive).text(), "not a collection of Quillex");
  EXPECT_EQ(ArchiveProblem::of(ArchiveProblem::Kind::Damaged).text(), "damaged entry");
  EXPECT_EQ(ArchiveProblem::of(ArchiveProblem::Kind::DamagedStructure).text(), "damaged structure");
}

}  // namespace
}  // namespace quillex::archive
