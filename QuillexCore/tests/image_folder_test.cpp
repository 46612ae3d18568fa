// A collection's image folder on the application's side: pictures stored at both sizes under their digest,
// thumbnails made again, names checked, readable formats judged by extension.
#include "QuillexCore/store/image_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "foundation/embedded.hpp"
#include "json/reader.hpp"

namespace quillex::core_services {
namespace {

// Runs an image folder in a temporary directory and reads the resulting files back to compare them
// with the expected bytes, names and sizes. Pictures enter through add, or through prepared
// followed by write. The fixture starts the image library, then clears the directory before each
// of its tests and removes it afterwards, so a test can tell whether an operation created the
// folder. This reading helper gives an empty string for a file it cannot open, so an absent file
// shows up as a mismatch in contents. The plain tests at the end check format constants, name
// shape and extensions without touching that directory.
std::string file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no picture is handled without
    // the library started.
    ASSERT_TRUE(start_vips());
    // The process id keeps test programs running side by side apart; tests within one process
    // share the path, which is why it is cleared first.
    dir_ = std::filesystem::temp_directory_path() / ("quillex-images-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

TEST_F(ImageFolderTest, StoresBothSizesOnceUnderTheDigestOfTheLarge) {
  ImageFolder folder((dir_ / "a").string());
  EXPECT_FALSE(folder.add("not an image"));
  // Neither constructing the object nor refusing a picture creates the folder on disk.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));

  const auto photo = testing::photo_jpeg(4000, 3000);
  const auto name = folder.add(photo);
  ASSERT_TRUE(name);
  EXPECT_TRUE(ImageName::is_name(*name));
  EXPECT_TRUE(folder.has(*name, ImageFolder::Size::large));
  EXPECT_TRUE(folder.has(*name, ImageFolder::Size::thumbnail));
  const auto large = file(folder.path(*name, ImageFolder::Size::large));
  const auto decoded = testing::decoded(large);
  ASSERT_TRUE(decoded);
  // The longer side is brought down to 2048 and the other follows in proportion: 3000 * 2048 /
  // 4000 = 1536.
  EXPECT_EQ(decoded->width, 2048);
  EXPECT_EQ(decoded->height, 1536);
  // The name is the digest of the stored large file, not of the photo handed in, so it can be
  // recomputed from the disk alone.
  EXPECT_EQ(ImageName::of(large), *name);
  // Adding the same photo again has to give the same name, which holds only while shrinking and
  // encoding give the same bytes each time.
  EXPECT_EQ(folder.add(photo), name);

  // A thumbnail lost is made again from the large size; without a large size there is none.
  std::filesystem::remove(folder.path(*name, ImageFolder::Size::thumbnail));
  const auto thumbnail = folder.thumbnail(*name);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(testing::decoded(*thumbnail)->width, 256);
  // The remade thumbnail is also written back to the folder, not just returned.
  EXPECT_TRUE(folder.has(*name, ImageFolder::Size::thumbnail));
  // A well-formed name with no files behind it gives an empty result rather than an error.
  EXPECT_FALSE(folder.thumbnail(std::string(64, 'a')));

  ImageFolder other((dir_ / "b").string());
  other.copy(*name, folder);
  EXPECT_TRUE(other.has(*name, ImageFolder::Size::large));
}

TEST_F(ImageFolderTest, PreparesWithoutWritingThenWritesDurablyInOrder) {
  EXPECT_FALSE(ImageFolder::prepared("not an image"));
  const auto prepared = ImageFolder::prepared(testing::photo_jpeg(1000, 500));
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->images.size(), 2u);
  // The large size comes first and lends its digest to the pair; the thumbnail is filed under that
  // same name, not under a digest of its own.
  EXPECT_EQ(prepared->name, ImageName::of(prepared->images[0].data));
  EXPECT_EQ(prepared->images[0].size, ImageFolder::Size::large);
  EXPECT_EQ(prepared->images[1].size, ImageFolder::Size::thumbnail);

  ImageFolder folder((dir_ / "a").string());
  // An empty batch returns without creating the folder.
  folder.write({});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
  folder.write(prepared->images);
  for (const auto& image : prepared->images) EXPECT_EQ(file(folder.path(image.name, image.size)), image.data);
  // Exactly two entries also shows that no temporary file stayed behind after a successful write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "a"), {}), 2);
}

TEST_F(ImageFolderTest, AFailedWriteLeavesNoTemporaryFile) {
  // These names have the right shape but are not the digests of the texts stored under them: write
  // does not compare a name with its contents.
  const std::string first(64, 'a');
  const std::string second(64, 'b');
  ImageFolder folder((dir_ / "a").string());
  // A folder holding a file stands where the second file should go, so its rename fails.
  std::filesystem::create_directories(folder.path(second, ImageFolder::Size::large) + "/inside");
  EXPECT_THROW(
      folder.write({{"one", first, ImageFolder::Size::large}, {"two", second, ImageFolder::Size::large}}),
      ImageFileError);
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "a")) {
    EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
  }
  // The batch is not undone as a whole: the file placed before the failure stays, complete, under
  // its final name.
  EXPECT_EQ(file(folder.path(first, ImageFolder::Size::large)), "one");
}

// An import's private folder: each file straight under its final name, a name from outside passed over, then
// every file flushed in one batch before the folder is adopted.
TEST_F(ImageFolderTest, AStagedFolderWritesUnderTheFinalNamesThenFlushesThemTogether) {
  const auto prepared = ImageFolder::prepared(testing::photo_jpeg(1000, 500));
  ASSERT_TRUE(prepared);
  const auto folder = ImageFolder::staged((dir_ / "a").string());
  folder.write({});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
  auto files = prepared->images;
  // Joined to the folder's path, this name would land one level up, as escaped.jpg beside the
  // folder. It is skipped without an exception, and the valid files of the same batch are still
  // written.
  files.push_back({"outside", "../escaped", ImageFolder::Size::large});
  folder.write(files);
  folder.make_durable();
  for (const auto& image : prepared->images) EXPECT_EQ(file(folder.path(image.name, image.size)), image.data);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "a"), {}), 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.jpg"));

  // A folder that is not there cannot be made durable: the import fails rather than adopt it.
  EXPECT_THROW(ImageFolder::staged((dir_ / "gone").string()).make_durable(), ImageFileError);
}

TEST_F(ImageFolderTest, MovesAFileIntoPlace) {
  std::filesystem::create_directories(dir_);
  { std::ofstream((dir_ / "kept").string()) << "bytes"; }
  ImageFolder::move_into_place((dir_ / "kept").string(), (dir_ / "placed").string());
  EXPECT_EQ(file((dir_ / "placed").string()), "bytes");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "kept"));
  // The first move took the source away, so moving it again has nothing to work on and throws.
  EXPECT_THROW(ImageFolder::move_into_place((dir_ / "kept").string(), (dir_ / "again").string()),
               ImageFileError);
}

TEST(InternalImageFormat, IsTheCoresInternalFormat) {
  const auto document = json::parse(*embedded::document("app/image-formats.json"));
  ASSERT_TRUE(document);
  const json::Value formats = document->value();
  // The pointers found below lead into this local value, so it has to stay alive until the last
  // comparison.
  const json::Value* internal = formats.find("internal");
  ASSERT_TRUE(internal);
  // The constants repeat what the embedded document says; changing one side alone fails here.
  EXPECT_EQ(*internal->find("id")->as_string(), InternalImageFormat::id);
  EXPECT_EQ(*internal->find("extension")->as_string(), InternalImageFormat::file_extension);
  EXPECT_EQ(*internal->find("mediaType")->as_string(), InternalImageFormat::media_type);
}

TEST(ImageName, IsExactlySixtyFourLowerCaseDigits) {
  EXPECT_TRUE(ImageName::is_name(std::string(64, 'f')));
  EXPECT_FALSE(ImageName::is_name(std::string(63, 'f')));
  EXPECT_FALSE(ImageName::is_name(std::string(65, 'f')));
  // The length is right at 64, so this one is refused for its capital letter alone.
  EXPECT_FALSE(ImageName::is_name(std::string(63, 'f') + "A"));
}

TEST(ReadableImageFormats, NormalisesAndJudgesByTheLastExtension) {
  const ReadableImageFormats formats({".JPG", "jpg", "", "Png", "gz"});
  // The leading dot and the capitals go, which makes .JPG and jpg one entry; the empty text is
  // dropped and the rest is sorted.
  EXPECT_EQ(formats.extensions(), (std::vector<std::string>{"gz", "jpg", "png"}));
  // A leading dot alone starts a hidden file's name, not an extension, so .jpg is refused. In
  // archive.tar.gz only gz counts.
  const std::pair<const char*, bool> cases[] = {
      {"photo.JPG", true}, {".jpg", false}, {"photo", false}, {"photo.", false}, {"archive.tar.gz", true},
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(formats.accepts(name), accepted) << name;
  EXPECT_TRUE(ReadableImageFormats::system().accepts("scan.tiff"));
}

}  // namespace
}  // namespace quillex::core_services
