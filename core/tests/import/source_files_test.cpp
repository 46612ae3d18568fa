/*
 * Builds ZIP files and folders in a temporary directory and checks what SourceFiles lists, reads
 * and copies from them. Archives come from Python snippets passed to python_zip, some then altered
 * byte by byte, so the reader meets input it did not write itself. Opening yields a listing or a
 * ListFailure; the listed entries are then handed back to read and copy, which fail with their own
 * errors. problem_of and listing_problem turn those errors into the texts and kinds compared here.
 */
#include "import/source_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import_support.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

using quillex::testing::file_bytes;
using quillex::testing::put_bytes;
using quillex::testing::python_zip;
using quillex::testing::TempDir;
using Kind = ImportProblem::Kind;

// Three entries, one stored, one deflated, one in a folder, as Python writes them.
constexpr const char* three_entries = R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr("hello.txt", b"hello world", zipfile.ZIP_STORED)
    z.writestr("datas/db.txt", b"deflated " * 1000, zipfile.ZIP_DEFLATED)
    z.writestr("datas/caf\u00e9.jpg", b"\xff\xd8" + bytes(range(256)) * 64, zipfile.ZIP_DEFLATED)
)";

std::vector<std::string> names_of(const SourceFiles& files) {
  std::vector<std::string> names;
  for (const ListedFile& file : files.files()) names.push_back(file.name);
  return names;
}

// The parameter is passed to python_zip as zip64, so the TEST_P body runs once with it and once
// without. The plain TEST cases that share the suite name do not use this class and run once.
class ZipSource : public ::testing::TestWithParam<bool> {};

TEST_P(ZipSource, ListsReadsAndCopiesWhatPythonWrote) {
  TempDir dir;
  const auto zip = dir / "source.zip";
  ASSERT_TRUE(python_zip(zip, three_entries, /*zip64=*/GetParam()));
  auto files = SourceFiles::zip(zip);
  ASSERT_TRUE(files);
  // A ZIP is listed in the order its entries were written, not sorted: hello.txt stays ahead of
  // datas/, and index counts from 0 in that order. Folder listings further down are sorted
  // instead.
  EXPECT_EQ(names_of(*files), (std::vector<std::string>{"hello.txt", "datas/db.txt", "datas/caf\u00e9.jpg"}));
  EXPECT_TRUE(files->unread().empty());

  const ListedFile* db = files->by_name("datas/db.txt");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->index, 1u);
  EXPECT_EQ(db->size, 9000u);
  // A name written in its decomposed form finds the same file.
  ASSERT_NE(files->by_name("datas/cafe\u0301.jpg"), nullptr);

  auto read = files->read(*db, db->size);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->substr(0, 18), "deflated deflated ");
  // The limit is inclusive: 9 bytes times 1000 gives 9000, which reads under a limit of 9000 and
  // is TooLarge under 8999.
  EXPECT_EQ(files->read(*db, db->size - 1).error(), FileFailure::TooLarge);

  for (const ListedFile& file : files->files()) {
    const auto target = dir / ("copy-" + std::to_string(file.index));
    ASSERT_TRUE(files->copy(file, target.string(), SourceFiles::copy_limit)) << file.name;
    EXPECT_EQ(file_bytes(target), *files->read(file, SourceFiles::image_limit));
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutZip64, ZipSource, ::testing::Bool());

TEST(ZipSource, RefusesACrcMismatchATruncatedFileAndANameThatEscapes) {
  TempDir dir;
  const auto zip = dir / "source.zip";
  ASSERT_TRUE(python_zip(zip, three_entries));
  std::string bytes = file_bytes(zip);

  // One byte of the stored entry changed: its CRC no longer holds, the other entries still read.
  std::string flipped = bytes;
  // The search finds the content because this entry is stored, not deflated, and its name,
  // hello.txt, does not match the text. The length stays the same, so the CRC alone gives the
  // change away.
  flipped[flipped.find("hello world")] = 'j';
  put_bytes(dir / "flipped.zip", flipped);
  auto files = SourceFiles::zip(dir / "flipped.zip");
  ASSERT_TRUE(files);
  EXPECT_EQ(problem_of(files->read(files->files()[0], 100).error()).text(), "damaged file");
  // The target gets a folder of its own, so that the emptiness check below also catches a
  // temporary file left under another name.
  const auto target = dir / "out" / "hello.txt";
  std::filesystem::create_directories(target.parent_path());
  auto copied = files->copy(files->files()[0], target.string(), SourceFiles::copy_limit);
  ASSERT_FALSE(copied);
  EXPECT_EQ(problem_of(copied.error()).kind, Kind::Damaged);
  EXPECT_TRUE(std::filesystem::is_empty(target.parent_path())) << "no partial file is left";
  EXPECT_TRUE(files->read(files->files()[1], SourceFiles::image_limit));

  // Cut short: its first bytes without the directory.
  put_bytes(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
  auto cut = SourceFiles::zip(dir / "cut.zip");
  ASSERT_FALSE(cut);
  // Neither this file nor the text file below has a directory at its end, yet the verdicts differ:
  // half an archive is incomplete, plain words are no archive. listing_problem takes the path
  // along with the failure to tell them apart.
  EXPECT_EQ(listing_problem(cut.error(), dir / "cut.zip").text(), "incomplete");
  put_bytes(dir / "text.zip", "not a zip, only words long enough to be searched");
  EXPECT_EQ(listing_problem(SourceFiles::zip(dir / "text.zip").error(), dir / "text.zip").kind,
            Kind::NotAnArchive);

  // Names that would land outside the folder they are extracted into.
  for (const std::string& name :
       std::vector<std::string>{"../evil.txt", "a/../../evil.txt", "/etc/passwd", "a\\..\\evil", "a//b",
                                "a/./b", std::string("a\0b", 3)}) {
    // The list also holds names that would stay inside the folder, such as "a//b" and "a/./b":
    // empty and "." parts are refused as well, and so are backslashes and a NUL. That last name is
    // built with its length, 3, or it would end at the NUL and become a plain "a".
    EXPECT_EQ(path_in(dir.path(), name).error().kind, Kind::Damaged) << name;
  }
  EXPECT_EQ(*path_in(dir.path(), "datas/p/12/a.jpg"), dir.path() / "datas" / "p" / "12" / "a.jpg");
}

// ZIP files that lie, written byte by byte.
struct Lie {
  const char* what;
  const char* body;  // Python, with `raw` and `deflated` at hand
  bool opens;        // false: not a ZIP
};

class LyingZip : public ::testing::TestWithParam<Lie> {};

TEST_P(LyingZip, IsRefusedWhereItLies) {
  TempDir dir;
  const auto zip = dir / "lie.zip";
  ASSERT_TRUE(python_zip(zip, GetParam().body));
  auto files = SourceFiles::zip(zip);
  // A lie in the end record or directory must already stop the opening. A lie about one entry's
  // content still lets the archive open and list, and must surface in both read and copy, without
  // leaving a target behind.
  ASSERT_EQ(files.has_value(), GetParam().opens);
  if (!files) {
    EXPECT_EQ(files.error(), ListFailure::NotAZip);
    return;
  }
  const ListedFile& first = files->files().at(0);
  EXPECT_EQ(files->read(first, SourceFiles::image_limit).error(), FileFailure::Damaged);
  const auto target = dir / "target";
  EXPECT_FALSE(files->copy(first, target.string(), SourceFiles::copy_limit));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The tuples given to raw hold name, data, method, CRC, size and flags. Without a comment the end
// record is the last 22 bytes, so b[-12:-10] is its total entry count: the true value 1 is
// replaced by 0xFFFF, 0 or 2. "too short" is 4 + 17 = 21 bytes, one less than that record needs.
// Among the entries that open, one stores 3 bytes but claims 4, and another inflates to 100000
// bytes but claims 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, LyingZip,
    ::testing::Values(
        Lie{"comment one byte longer than said",
            "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 3, 0)], b'hi')\nopen(out, 'ab').write(b'!')",
            false},
        Lie{"0xFFFF entries without a ZIP64 locator",
            "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 3, 0)])\n"
            "b = bytearray(open(out, 'rb').read()); b[-12:-10] = b'\\xff\\xff'; open(out, 'wb').write(b)",
            false},
        Lie{"entries ending before the directory does",
            "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 3, 0)])\n"
            "b = bytearray(open(out, 'rb').read()); b[-12:-10] = b'\\x00\\x00'; open(out, 'wb').write(b)",
            false},
        Lie{"entries running past the directory",
            "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 3, 0)])\n"
            "b = bytearray(open(out, 'rb').read()); b[-12:-10] = b'\\x02\\x00'; open(out, 'wb').write(b)",
            false},
        Lie{"too short", "open(out, 'wb').write(b'PK\\x05\\x06' + bytes(17))", false},
        Lie{"encrypted", "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 3, 1)])", true},
        Lie{"stored with two sizes", "raw(out, [(b'a', b'abc', 0, zlib.crc32(b'abc'), 4, 0)])", true},
        Lie{"bytes after the deflate stream",
            "d = b'x' * 5000\nraw(out, [(b'a', deflated(d) + b'junk', 8, zlib.crc32(d), len(d), 0)])", true},
        Lie{"deflate stream cut short",
            "d = bytes(range(256)) * 40\nraw(out, [(b'a', deflated(d)[:-20], 8, zlib.crc32(d), len(d), 0)])",
            true},
        Lie{"inflating past its size",
            "d = b'x' * 100000\nraw(out, [(b'a', deflated(d), 8, zlib.crc32(d), 1000, 0)])", true},
        Lie{"unknown method", "raw(out, [(b'a', b'abc', 12, zlib.crc32(b'abc'), 3, 0)])", true}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must differ: "too short" becomes "too_short". Two descriptions that differ only in
      // punctuation would collide.
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(ZipSource, DecodesNamesAndReadsTheirDates) {
  TempDir dir;
  const auto zip = dir / "names.zip";
  ASSERT_TRUE(python_zip(zip, R"(
raw(out, [(b'caf\xe9', b'', 0, 0, 0, 0), (b'x\x81\xff', b'', 0, 0, 0, 0)])
)"));
  auto files = SourceFiles::zip(zip);
  ASSERT_TRUE(files);
  // Both names have flags 0, so neither is marked as UTF-8. The lone byte 0xE9 still comes out as
  // é, while 0x81 and 0xFF each become U+FFFD.
  EXPECT_EQ(names_of(*files), (std::vector<std::string>{"caf\u00e9", "x\uFFFD\uFFFD"}));

  // Dates: the earliest MS-DOS time is none, the next one a real time, a 13th month none.
  for (auto [stamp, expected] : std::vector<std::pair<std::uint32_t, std::optional<DosTime>>>{
           {0x00210000, std::nullopt},
           {0x00210001, DosTime{1980, 1, 1, 0, 0, 2}},
           {0x01A10000 | (5 << 16), std::nullopt}}) {
    // The stamp overwrites bytes 12 to 15 of the central directory entry, time in the low half and
    // date in the high half. 0x0021 is 1 January 1980, and a time of 1 means 2 seconds, as MS-DOS
    // counts in steps of two. 0x01A1 with 5 merged into the day bits is 0x01A5: month 13, day 5.
    ASSERT_TRUE(python_zip(dir / "dated.zip",
                           "raw(out, [(b'd', b'', 0, 0, 0, 0)])\n"
                           "b = bytearray(open(out, 'rb').read())\n"
                           "i = b.index(b'PK\\x01\\x02')\n"
                           "b[i+12:i+16] = (" +
                               std::to_string(stamp) + ").to_bytes(4, 'little')\nopen(out, 'wb').write(b)"));
    EXPECT_EQ(zip_entry_modified(dir / "dated.zip", "d"), expected) << stamp;
  }
}

TEST(FolderSource, ListsFilesSortedSkipsLinksAndHoldsToTheListing) {
  TempDir dir;
  const auto root = dir / "collection";
  put_bytes(root / "notes.txt", "top");
  put_bytes(root / "datas" / "notes.txt", "inner");
  put_bytes(root / "datas" / "b" / "z.jpg", "zz");
  put_bytes(root / "mask" / ".hidden", "h");
  std::filesystem::create_symlink(root / "datas" / "notes.txt", root / "datas" / "link.txt");

  auto all = SourceFiles::folder(root);
  ASSERT_TRUE(all);
  // Names are relative to the root, with forward slashes, and sorted across folders. The hidden
  // file is listed; the link is left out and not reported as unread either.
  EXPECT_EQ(names_of(*all),
            (std::vector<std::string>{"datas/b/z.jpg", "datas/notes.txt", "mask/.hidden", "notes.txt"}));
  EXPECT_TRUE(all->unread().empty());

  quillex::platform_text::KeyedSet<> top;
  top.insert("datas");
  top.insert("mask");
  // The set limits the listing to these top-level names, so notes.txt in the root drops out while
  // everything below datas and mask stays.
  auto some = SourceFiles::folder(root, top);
  ASSERT_TRUE(some);
  EXPECT_EQ(names_of(*some), (std::vector<std::string>{"datas/b/z.jpg", "datas/notes.txt", "mask/.hidden"}));

  EXPECT_EQ(SourceFiles::folder(root / "notes.txt").error(), ListFailure::NotAFolder);
  std::filesystem::create_directory_symlink(root, dir / "linked");
  // A link to a folder is refused as the root too, even though its target is a folder that was
  // listed above.
  EXPECT_EQ(SourceFiles::folder(dir / "linked").error(), ListFailure::NotAFolder);

  // A copy onto an existing target replaces it.
  const ListedFile& notes = *all->by_name("datas/notes.txt");
  put_bytes(dir / "target.txt", "old bytes");
  ASSERT_TRUE(all->copy(notes, (dir / "target.txt").string(), SourceFiles::copy_limit));
  EXPECT_EQ(file_bytes(dir / "target.txt"), "inner");

  // A file that grew since the listing is damaged for both, and the target is left as it was.
  put_bytes(root / "datas" / "notes.txt", "inner and more");
  // The listing recorded 5 bytes and the file now has 14. The limit of 100 is above both, so the
  // failure comes from the mismatch with the listing and not from the limit.
  EXPECT_EQ(all->read(notes, 100).error(), FileFailure::Damaged);
  auto copied = all->copy(notes, (dir / "target.txt").string(), SourceFiles::copy_limit);
  ASSERT_FALSE(copied);
  EXPECT_EQ(problem_of(copied.error()).kind, Kind::Damaged);
  EXPECT_EQ(file_bytes(dir / "target.txt"), "inner");

  // The disk refusing the target is the system's error.
  auto refused =
      all->copy(*all->by_name("notes.txt"), (dir / "missing" / "x").string(), SourceFiles::copy_limit);
  ASSERT_FALSE(refused);
  // copy does not create the missing parent folder; the system's ENOENT, number 2, reaches the
  // text unchanged.
  EXPECT_EQ(problem_of(refused.error()).text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quillex::import
