// A collection's image folder on the application's side: pictures stored at both sizes under their digest,
// thumbnails made again, names checked, readable formats judged by extension.
#include "image_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image_codec.hpp"
#include "sample_images.hpp"

namespace quillex::core_services {
namespace {

std::string file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_vips());
    dir_ = std::filesystem::temp_directory_path() / ("quillex-images-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

TEST_F(ImageFolderTest, StoresBothSizesOnceUnderTheDigestOfTheLarge) {
  ImageFolder folder((dir_ / "a").string());
  EXPECT_FALSE(folder.add("not an image"));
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
  EXPECT_EQ(decoded->width, 2048);
  EXPECT_EQ(decoded->height, 1536);
  EXPECT_EQ(ImageName::of(large), *name);
  EXPECT_EQ(folder.add(photo), name);

  // A thumbnail lost is made again from the large size; without a large size there is none.
  std::filesystem::remove(folder.path(*name, ImageFolder::Size::thumbnail));
  const auto thumbnail = folder.thumbnail(*name);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(testing::decoded(*thumbnail)->width, 256);
  EXPECT_TRUE(folder.has(*name, ImageFolder::Size::thumbnail));
  EXPECT_FALSE(folder.thumbnail(std::string(64, 'a')));

  ImageFolder other((dir_ / "b").string());
  other.copy(*name, folder);
  EXPECT_TRUE(other.has(*name, ImageFolder::Size::large));
}

TEST(ImageName, IsExactlySixtyFourLowerCaseDigits) {
  EXPECT_TRUE(ImageName::is_name(std::string(64, 'f')));
  EXPECT_FALSE(ImageName::is_name(std::string(63, 'f')));
  EXPECT_FALSE(ImageName::is_name(std::string(65, 'f')));
  EXPECT_FALSE(ImageName::is_name(std::string(63, 'f') + "A"));
}

TEST(ReadableImageFormats, NormalisesAndJudgesByTheLastExtension) {
  const ReadableImageFormats formats({".JPG", "jpg", "", "Png", "gz"});
  EXPECT_EQ(formats.extensions(), (std::vector<std::string>{"gz", "jpg", "png"}));
  const std::pair<const char*, bool> cases[] = {
      {"photo.JPG", true}, {".jpg", false}, {"photo", false}, {"photo.", false}, {"archive.tar.gz", true},
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(formats.accepts(name), accepted) << name;
  EXPECT_TRUE(ReadableImageFormats::system().accepts("scan.tiff"));
}

}  // namespace
}  // namespace quillex::core_services
