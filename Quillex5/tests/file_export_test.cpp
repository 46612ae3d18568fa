// Exporting a copy of a file over a target the user chose, on real files: the copy replaces the target
// whole, and a copy that fails says why and leaves the target as it was, with nothing beside it.
#include "Quillex5/platform/file_export.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FileExportTest : public ::testing::Test {
 protected:
  FileExportTest() : folder_(fs::temp_directory_path() / ("quillex-export-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
  }
  ~FileExportTest() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(FileExportTest, ACopyReplacesTheTargetWholeAndAFailedOneLeavesItAsItWas) {
  const fs::path image = folder_ / "image.jpg";
  const fs::path chosen = folder_ / "Dune.jpg";
  write_file(image, std::string(70'000, 'j'));
  write_file(chosen, "the user's own file");

  ASSERT_TRUE(export_file(image.string(), chosen.string()));
  EXPECT_EQ(read_file(chosen), read_file(image));

  // A source gone: the target keeps its bytes and the error says why.
  write_file(chosen, "the user's own file");
  const auto gone = export_file((folder_ / "gone.jpg").string(), chosen.string());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "a file or folder it needs is missing, or is not of the right kind");
  EXPECT_EQ(read_file(chosen), "the user's own file");
  // A target in a folder that is not there: nothing written anywhere, and the phrase of the system's answer.
  const auto nowhere = export_file(image.string(), (folder_ / "nowhere" / "Dune.jpg").string());
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "a file or folder it needs is missing, or is not of the right kind");
  // A target that is a folder is not replaced by the file.
  fs::create_directories(folder_ / "album");
  EXPECT_FALSE(export_file(image.string(), (folder_ / "album").string()));
  EXPECT_TRUE(fs::is_directory(folder_ / "album"));

  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 3u) << "no scratch copy is left beside the target";
}

}  // namespace
}  // namespace quillex::app::testing
