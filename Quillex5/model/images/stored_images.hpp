#pragma once

// The loading of stored images for the views of a collection window: a file of the image folder is read and
// decoded off the main thread, in the shape a view draws it (at most at its side, or as its tile), and kept
// in a cache shared by the window's views, so that redrawing, scrolling back or opening the same card again
// reads nothing. When large sizes arrive from the account the image generation grows, the cache empties and
// the views ask again.
//
//   auto& images = model.part<StoredImages>();
//   if (auto picture = images.cached(path, 256)) show(*picture);
//   else loading = images.load(path, 256, decoder, [this](auto picture) { show(picture); });
//
// Main thread only; the decoder is the platform's and runs on the background runner, one processor fewer at
// once than the process has, so that a page of pictures coming leaves the window's thread a processor.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "Quillex5/model/images/picture.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "QuillexCore/store/image_folder.hpp"

namespace quillex::app {

class AppModel;

enum class StoredImagesChange { Generation };

class StoredImages final : public NoticedPart<StoredImagesChange> {
 public:
  // Decoded pixels the cache holds at most, as 4 bytes a pixel.
  static constexpr std::int64_t cache_bytes = 256ll << 20;

  explicit StoredImages(AppModel& model);
  ~StoredImages() override;
  // The window's stored images, sharing the ownership of the window model: what a view of them keeps.
  static std::shared_ptr<StoredImages> of(const std::shared_ptr<AppModel>& model);

  void collection_closed() override;

  // Grows by one each time large sizes arrived for the collection shown.
  std::int64_t generation() const { return generation_; }
  void images_arrived();

  // The file of the open collection's image at that size, as `card_images::image_path` finds it.
  std::optional<std::string> path(const std::string& name, core_services::ImageFolder::Size size) const;
  // The picture of the file in that shape when the cache holds it.
  std::shared_ptr<const Picture> cached(const std::string& path, PictureShape shape);
  // Reads and decodes the file off the main thread, then tells `shown` its picture (none when it cannot be
  // read or decoded) on the main queue. Cancelling the handle drops the answer: a view that moved on to
  // another file never shows the old one.
  Delayed load(const std::string& path, PictureShape shape, PictureDecoder decode,
               std::function<void(std::shared_ptr<const Picture>)> shown);

 private:
  using Key = std::tuple<std::string, PictureShape, std::int64_t>;
  struct Entry {
    std::shared_ptr<const Picture> picture;
    std::list<Key>::iterator use;
  };
  void keep(const Key& key, std::shared_ptr<const Picture> picture);

  AppModel& model_;
  // The window's scheduling with the decoding's narrower runner.
  const Scheduling decoding_;
  std::int64_t generation_ = 0;
  std::map<Key, Entry> cache_;
  // Least recently used first.
  std::list<Key> uses_;
  std::int64_t held_bytes_ = 0;
  // Guards the loads in flight: an answer for a window model gone is dropped.
  Lifetime lifetime_;
};

}  // namespace quillex::app
