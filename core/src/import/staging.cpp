/*
 * Builds a new collection in a randomly named folder and moves it into the library once it is
 * finished. The folder is filled through the paths the class hands out, and adopt then renames the
 * base and the images into place. A non-empty folder_ stands for ownership: while it holds a path,
 * the destructor deletes that folder.
 */
#include "import/staging.hpp"

#include "foundation/disk.hpp"
#include "import/names.hpp"

namespace quillex::import {

std::expected<Staging, ImportProblem> Staging::begin(const std::filesystem::path& data_folder) {
  const std::filesystem::path folder = data_folder / "importing" / random_name();
  std::error_code error;
  std::filesystem::create_directories(folder / "source", error);
  if (!error) std::filesystem::create_directory(folder / "collection.images", error);
  if (error) {
    std::filesystem::remove_all(folder, error);
    return std::unexpected(ImportProblem::io(archive::disk::error_text(error.value())));
  }
  return Staging(data_folder, folder);
}

// The exchange leaves the source's folder_ empty, so its destructor cannot delete the folder that
// now belongs to the new object.
Staging::Staging(Staging&& other) noexcept
    : data_folder_(std::move(other.data_folder_)), folder_(std::exchange(other.folder_, {})) {}

Staging::~Staging() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::expected<void, ImportProblem> Staging::adopt(std::string_view id) {
  if (!safe_component(id) || id.find('/') != std::string_view::npos) {
    return std::unexpected(ImportProblem::io("not a collection id: " + std::string(id)));
  }
  const std::filesystem::path collections = data_folder_ / "collections";
  const std::filesystem::path base = collections / (std::string(id) + ".sqlite");
  const std::filesystem::path images = collections / (std::string(id) + ".images");
  std::error_code error;
  std::filesystem::create_directories(collections, error);
  if (error) return std::unexpected(ImportProblem::io(archive::disk::error_text(error.value())));
  if (std::filesystem::exists(base, error) || std::filesystem::exists(images, error)) {
    return std::unexpected(ImportProblem::io(archive::disk::error_text(EEXIST)));
  }
  // The images first: a base is only ever adopted with its images beside it.
  if (auto moved = rename_durably(this->images(), images); !moved) {
    return std::unexpected(ImportProblem::io(moved.error()));
  }
  if (auto moved = rename_durably(this->base(), base); !moved) {
    // Puts the images back under folder_, where the destructor removes them, so that the library
    // does not keep images without a base.
    std::filesystem::rename(images, this->images(), error);
    return std::unexpected(ImportProblem::io(moved.error()));
  }
  std::filesystem::remove_all(folder_, error);
  // Ends the ownership, so the destructor returns at once.
  folder_.clear();
  return {};
}

}  // namespace quillex::import
