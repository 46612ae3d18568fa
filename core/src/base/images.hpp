#pragma once

// The image folder of a collection as the application holds it, and the disposal of the folder of a
// deleted collection.
//
//   auto images = CollectionImages::open(directory, codec);
//   auto name = images.add(dropped_bytes);  // the name a line cites; nothing when no decoder reads the bytes

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "images/folder.hpp"
#include "services/services.hpp"

namespace quillex::base::images {

// The failure of an operation on the folder: what the system said of the file it refused.
struct ImagesProblem {
  enum class Kind { Disk };

  Kind kind = Kind::Disk;
  std::string message;

  static ImagesProblem disk(std::string message) { return {Kind::Disk, std::move(message)}; }
  const std::string& display() const { return message; }
};

template <class T>
using ImagesResult = std::expected<T, ImagesProblem>;

using ImagesPurged = quillex::images::folder::ImagesPurged;

class CollectionImages {
 public:
  // Touches no file: the folder is made by its first write.
  static CollectionImages open(std::string_view directory, std::shared_ptr<boundary::ImageCodec> codec);

  const quillex::images::folder::ImageFolder& folder() const { return folder_; }

  // The image's name, nothing when no decoder reads the data; only the sizes missing are written.
  ImagesResult<std::optional<std::string>> add(std::string_view data) const;
  // Copies the sizes of the image that this folder lacks and the other has.
  ImagesResult<void> copy_from(std::string_view name, const CollectionImages& other) const;
  bool has_large(std::string_view name) const;
  bool has_thumbnail(std::string_view name) const;
  // Where a size is or would be, as text; the empty text for a text that is no image name.
  std::string large_path(std::string_view name) const;
  std::string thumbnail_path(std::string_view name) const;
  // Whether the thumbnail exists at the end: it was there, or it was made from the large size.
  ImagesResult<bool> make_thumbnail(std::string_view name) const;
  void mark_used(std::string_view name) const;
  // Removes the image files that no text of the base at `base` names; nothing when nothing was touched.
  std::optional<ImagesPurged> purge(std::string_view base) const;
  // Stores bytes that left the application and came back as the large size of `name`, never re-encoded;
  // false, writing nothing, when the bytes are not that large size (a thumbnail never is).
  ImagesResult<bool> take_large(std::string_view data, std::string_view name) const;

 private:
  explicit CollectionImages(quillex::images::folder::ImageFolder folder) : folder_(std::move(folder)) {}

  quillex::images::folder::ImageFolder folder_;
};

// Moves the folder of a deleted collection whole into `discarded`, where `empty_discarded_images` erases it.
// Never fails.
void discard_images(std::string_view directory, std::string_view discarded);
// Erases what `discarded` holds; run after a discard and at launch, off the interface's thread. Never fails.
void empty_discarded_images(std::string_view discarded);

}  // namespace quillex::base::images
