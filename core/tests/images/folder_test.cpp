/*
 * Exercises a collection's image folder on real files in a temporary directory. Adding an image
 * stores two JPEG files named by the SHA-256 of the large one's bytes, the name plus ".jpg" and
 * the name plus "-256.jpg". Other tests remove, copy, take back or damage members of such a pair,
 * pass texts that are no names, or look at what a failed or killed write leaves. Some go through
 * CollectionImages, others use the ImageFolder below it, reached by folder(). The last test moves
 * a whole folder aside and then empties the place it went to.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "base/images.hpp"
#include "images/names.hpp"
#include "support/temp_dir.hpp"

namespace quillex::base::images {
namespace {

namespace fs = std::filesystem;
using quillex::images::is_name;
using quillex::images::name_of;
using quillex::images::folder::ImageFolder;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The unnamed stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. The parent folder must exist, since a failed open goes unreported.
void put(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Tells a file left alone from one replaced by a rename, which gives the path another inode. Gives
// 0 when stat fails, so two absent files would compare equal.
ino_t inode(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class ImagesTest : public ::testing::Test {
 protected:
  // The fixture does not create this folder; several tests check that a refused call leaves it
  // absent.
  fs::path folder() const { return dir_ / "c.images"; }

  // The folder's entries, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder(), ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // add() has three outcomes: an error, success without an image, and success with a name. The
  // first two fail the test here and give an empty text.
  std::string added(std::string_view data) {
    auto name = images_.add(data);
    EXPECT_TRUE(name) << name.error().message;
    EXPECT_TRUE(name && *name) << "no image";
    return name && *name ? **name : std::string();
  }

  // Members are built in the order declared, and images_ needs both the path under dir_ and
  // codec_, so it must come last.
  quillex::testing::TempDir dir_;
  std::shared_ptr<core_services::VipsImageCodec> codec_ = std::make_shared<core_services::VipsImageCodec>();
  CollectionImages images_ = CollectionImages::open(folder().string(), codec_);
};

TEST_F(ImagesTest, StoresALargeSizeAndAThumbnailNamedByTheLargeBytes) {
  const std::string name = added(core_services::testing::photo_jpeg(4000, 3000));
  ASSERT_TRUE(is_name(name));
  // The thumbnail sorts first because "-" comes before "." in ASCII.
  EXPECT_EQ(entries(), (std::vector<std::string>{name + "-256.jpg", name + ".jpg"}));

  const std::string large = read(images_.large_path(name));
  EXPECT_EQ(name_of(large), name);
  auto large_image = core_services::testing::decoded(large);
  auto thumbnail = core_services::testing::decoded(read(images_.thumbnail_path(name)));
  ASSERT_TRUE(large_image && thumbnail);
  // The longer side is brought down to 2048 and 256, and the shorter one follows: 3000 * 2048 /
  // 4000 = 1536 and 3000 * 256 / 4000 = 192.
  EXPECT_EQ(large_image->width, 2048);
  EXPECT_EQ(large_image->height, 1536);
  EXPECT_EQ(thumbnail->width, 256);
  EXPECT_EQ(thumbnail->height, 192);
}

TEST_F(ImagesTest, WritesOnlyTheSizesMissing) {
  const std::string photo = core_services::testing::photo_jpeg(600, 400);
  const std::string name = added(photo);
  const fs::path large = images_.large_path(name);
  const ino_t large_inode = inode(large);
  const ino_t thumbnail_inode = inode(images_.thumbnail_path(name));

  // The same photo gives the same name, and unchanged inodes show that neither file was replaced.
  EXPECT_EQ(added(photo), name);
  EXPECT_EQ(inode(large), large_inode);
  EXPECT_EQ(inode(images_.thumbnail_path(name)), thumbnail_inode);

  // With only the thumbnail gone, adding again must bring it back and leave the large file's inode
  // as it was.
  fs::remove(images_.thumbnail_path(name));
  EXPECT_EQ(added(photo), name);
  EXPECT_EQ(inode(large), large_inode);
  EXPECT_TRUE(images_.has_thumbnail(name));
}

TEST_F(ImagesTest, DataThatIsNoImageWritesNothing) {
  auto name = images_.add("Title;Author\nDune;Frank Herbert\n");
  // Data that is no image counts as success without a name, so the result itself is true and the
  // value inside is empty.
  ASSERT_TRUE(name);
  EXPECT_FALSE(*name);
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ImagesTest, TextsThatAreNoNamesNeverReachAFile) {
  const std::string name = added(core_services::testing::photo_jpeg(300, 200));
  EXPECT_EQ(images_.large_path(name), (folder() / (name + ".jpg")).string());
  EXPECT_EQ(images_.thumbnail_path(name), (folder() / (name + "-256.jpg")).string());

  // Put where "../<text>.jpg" would land, so that a path formed from the text would find it.
  put(dir_ / "x.jpg", "outside");
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const fs::path other_folder = dir_ / "other.images";
  auto other = CollectionImages::open(other_folder.string(), codec_);
  for (const std::string& text : {std::string("../x"), std::string("../../x"), upper, name + "/..",
                                  "/" + name, name.substr(1), std::string()}) {
    EXPECT_EQ(images_.large_path(text), "") << text;
    EXPECT_EQ(images_.thumbnail_path(text), "") << text;
    EXPECT_FALSE(images_.has_large(text)) << text;
    auto made = images_.make_thumbnail(text);
    ASSERT_TRUE(made) << text;
    EXPECT_FALSE(*made) << text;
    images_.mark_used(text);
    // Copying under a text that is no name succeeds and does nothing; the check after the loop
    // shows that the other folder was not even created.
    EXPECT_TRUE(other.copy_from(text, images_)) << text;
    auto taken = images_.take_large("bytes", text);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(*taken);
  }
  EXPECT_FALSE(fs::exists(other_folder));
  EXPECT_EQ(entries(), (std::vector<std::string>{name + "-256.jpg", name + ".jpg"}));
}

TEST_F(ImagesTest, PathsGiveTextWithTheReplacementCharacterForBytesThatAreNotUtf8) {
  // The lone byte 0xE9 is not valid UTF-8, so the returned text has U+FFFD in its place and no
  // longer spells the path on disk.
  auto images = CollectionImages::open("/tmp/caf\xE9.images", codec_);
  // Any 64 lower-case hexadecimal digits pass as a name, so path tests need neither a file nor a
  // real hash.
  const std::string name(64, 'a');
  EXPECT_EQ(images.large_path(name), "/tmp/caf\xEF\xBF\xBD.images/" + name + ".jpg");
}

TEST_F(ImagesTest, MakesAThumbnailFromTheLargeSizeOnDemand) {
  const std::string name = added(core_services::testing::photo_jpeg(600, 400));
  fs::remove(images_.thumbnail_path(name));
  auto made = images_.make_thumbnail(name);
  ASSERT_TRUE(made);
  EXPECT_TRUE(*made);
  auto thumbnail = core_services::testing::decoded(read(images_.thumbnail_path(name)));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 256);

  // Neither size, or a large size no decoder reads: no thumbnail, and no failure.
  const std::string absent(64, 'b');
  const std::string unreadable(64, 'c');
  put(images_.large_path(unreadable), "not a JPEG");
  for (const std::string& other : {absent, unreadable}) {
    auto none = images_.make_thumbnail(other);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(images_.has_thumbnail(other));
  }
}

TEST_F(ImagesTest, TakesBackOnlyTheLargeSizeOfItsName) {
  auto source = CollectionImages::open((dir_ / "source.images").string(), codec_);
  auto name = source.add(core_services::testing::photo_jpeg(600, 400));
  ASSERT_TRUE(name && *name);
  const std::string large = read(source.large_path(**name));
  const std::string thumbnail = read(source.thumbnail_path(**name));

  // The thumbnail is a genuine image, but its bytes do not hash to the name; it is refused without
  // the folder being created.
  auto refused = images_.take_large(thumbnail, **name);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(fs::exists(folder()));

  auto taken = images_.take_large(large, **name);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(*taken);
  EXPECT_EQ(read(images_.large_path(**name)), large);
  // Only the large bytes were handed over, so the thumbnail was made from them.
  EXPECT_TRUE(images_.has_thumbnail(**name));
}

TEST_F(ImagesTest, CopiesTheSizesItLacksFromAnotherFolder) {
  auto source = CollectionImages::open((dir_ / "source.images").string(), codec_);
  auto name = source.add(core_services::testing::photo_jpeg(600, 400));
  ASSERT_TRUE(name && *name);
  fs::create_directories(folder());
  // A large file is already there, though its content does not match its name. copy_from() must
  // leave it and bring only the thumbnail.
  put(images_.large_path(**name), "kept as it is");

  ASSERT_TRUE(images_.copy_from(**name, source));
  EXPECT_EQ(read(images_.large_path(**name)), "kept as it is");
  EXPECT_EQ(read(images_.thumbnail_path(**name)), read(source.thumbnail_path(**name)));

  // A name that the source lacks too is no failure and adds no file.
  ASSERT_TRUE(images_.copy_from(std::string(64, 'd'), source));
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(ImagesTest, AKilledWriteLeavesATemporaryFileThatIsNeverTakenForAnImage) {
  const ImageFolder& folder = images_.folder();
  // 4 MiB against the limit of 64 KiB set below, so the write cannot finish.
  const std::string bytes(4 << 20, 'x');
  const std::string name = name_of(bytes);
  // The limits and the signal act on a whole process, so they are confined to a child; in the
  // parent they would end the test run.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The system stops the child in the middle of its write, as a kill would.
    const rlimit file_size{64 << 10, 64 << 10};
    // SIGXFSZ dumps core by default; a limit of zero keeps that file from being written.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_FSIZE, &file_size);
    setrlimit(RLIMIT_CORE, &no_core);
    // The default action ends the process at once. Were the signal ignored, write() would fail
    // with EFBIG instead, and the code could clean up after itself.
    std::signal(SIGXFSZ, SIG_DFL);
    (void)folder.write_one(bytes, name, false);
    // Reached only if the signal did not end the child. _exit() keeps the child from returning
    // into the test runner and going on as a second run.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

  auto left = entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(name + ".jpg.") && left[0].ends_with(".partial")) << left[0];
  // Skips the 64 digits of the name and the 5 characters of ".jpg.", then takes the 36 characters
  // of the id, which holds no lower-case letter.
  const std::string id = left[0].substr(name.size() + 5, 36);
  EXPECT_TRUE(std::none_of(id.begin(), id.end(), ::islower)) << id;
  EXPECT_FALSE(images_.has_large(name));
  EXPECT_TRUE(folder.held_large().empty());

  // The leftover is counted as one file removed, although held_large() did not list it.
  EXPECT_EQ(folder.purge({name}).removed, 1u);
  EXPECT_TRUE(entries().empty());
}

TEST_F(ImagesTest, AFailedWriteKeepsTheFilesRenamedAndRemovesItsTemporaryFiles) {
  const ImageFolder& folder = images_.folder();
  const std::string name(64, 'e');
  // A folder under the thumbnail's name makes its rename fail.
  fs::create_directories(folder.path(name, true) / "inside");
  const quillex::images::folder::ImageFile files[] = {{"large", name, false}, {"thumbnail", name, true}};
  auto written = folder.write(files);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read(folder.path(name, false)), "large");
  // The first entry is the blocking directory and the second the large file, renamed before the
  // failure. No ".partial" file of the thumbnail remains.
  EXPECT_EQ(entries(), (std::vector<std::string>{name + "-256.jpg", name + ".jpg"}));

  // A folder that cannot be made.
  put(dir_ / "file", "");
  // The parent is a regular file, so making the folder fails with ENOTDIR (20), unlike the EISDIR
  // (21) of the rename above.
  ImageFolder blocked(dir_ / "file" / "c.images", codec_);
  auto refused = blocked.write_one("large", name, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Not a directory (os error 20)");
}

TEST_F(ImagesTest, MarkingUsedSetsTheModificationTimeOfTheLargeSizeOnly) {
  const ImageFolder& folder = images_.folder();
  const std::string name(64, 'f');
  ASSERT_TRUE(folder.write_one("large", name, false));
  // Access time first, then modification time. Both lie far in the past and differ, so a change to
  // either one shows.
  const timespec old[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.path(name, false).c_str(), old, 0), 0);

  images_.mark_used(name);
  struct stat status {};
  ASSERT_EQ(::stat(folder.path(name, false).c_str(), &status), 0);
  EXPECT_EQ(status.st_atim.tv_sec, 1000);
  EXPECT_GT(status.st_mtim.tv_sec, 1'600'000'000);

  // Marking a name that has no file must not create one.
  images_.mark_used(std::string(64, '0'));
  EXPECT_EQ(entries(), std::vector<std::string>{name + ".jpg"});
}

TEST_F(ImagesTest, HeldLargeSizesAreTheLargeFilesAlone) {
  const ImageFolder& folder = images_.folder();
  const std::string name(64, '1');
  ASSERT_TRUE(folder.write_one("12345", name, false));
  ASSERT_TRUE(folder.write_one("thumb", name, true));
  // A thumbnail whose large size is absent must not count as held; neither may the partial file
  // and the text file put below.
  ASSERT_TRUE(folder.write_one("thumb", std::string(64, '2'), true));
  put(folder.directory() / (name + ".jpg.0A0A.partial"), "partial");
  put(folder.directory() / "notes.txt", "notes");
  // UTIME_OMIT leaves the access time alone, while the modification time is set to a known second
  // for the check on held[0].modified.
  const timespec at[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.path(name, false).c_str(), at, 0), 0);

  auto held = folder.held_large();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].name, name);
  EXPECT_EQ(held[0].size, 5u);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(held[0].modified), 1'700'000'000);
}

TEST_F(ImagesTest, DiscardedFoldersAreMovedAsideThenEmptied) {
  const fs::path discarded = dir_ / ".discarded";
  ASSERT_TRUE(images_.folder().write_one("large", std::string(64, '3'), false));

  discard_images(folder().string(), discarded.string());
  EXPECT_FALSE(fs::exists(folder()));
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator(discarded)) moved.push_back(entry.path());
  ASSERT_EQ(moved.size(), 1u);
  const std::string id = moved[0].filename();
  // The folder is moved under an id of 36 characters without lower-case letters, not under its old
  // name, and its content moves with it.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(std::none_of(id.begin(), id.end(), ::islower)) << id;
  EXPECT_TRUE(fs::exists(moved[0] / (std::string(64, '3') + ".jpg")));

  // A second call finds nothing to do.
  discard_images(folder().string(), discarded.string());
  EXPECT_EQ(std::distance(fs::directory_iterator(discarded), fs::directory_iterator()), 1);

  // A plain file among the discarded folders must go too, while the discarded directory itself
  // stays.
  put(discarded / "left by a killed process", "");
  empty_discarded_images(discarded.string());
  EXPECT_TRUE(fs::is_directory(discarded));
  EXPECT_TRUE(fs::is_empty(discarded));
  // A directory that does not exist must not make the call throw.
  empty_discarded_images((dir_ / "absent").string());
}

}  // namespace
}  // namespace quillex::base::images
