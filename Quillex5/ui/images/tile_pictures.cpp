// Thumbnails of many cards through the window's stored images.

#include "Quillex5/ui/images/tile_pictures.hpp"

#include <algorithm>
#include <cmath>

#include "Quillex5/platform/qt_pictures.hpp"

namespace quillex::app {

TilePictures::TilePictures(std::shared_ptr<StoredImages> images, std::function<void()> arrived)
    : images_(std::move(images)), arrived_(std::move(arrived)) {}

TilePictures::~TilePictures() {
  // The load callbacks hold `this`, so none may run once the object is gone.
  for (auto& [key, loading] : pending_) loading.cancel();
}

std::shared_ptr<const Picture> TilePictures::picture(const std::string& name, int side,
                                                     card_images::Size size) {
  const Key key{name, side, size};
  // Noted before any early return: `end_paint` cancels a pending load whose key is not in this
  // set.
  asked_.insert(key);
  // A failed key stays failed for the life of this object. A missing path is not recorded, so it
  // is looked up again at the next paint.
  if (failed_.contains(key)) return nullptr;
  const auto path = images_->path(name, size);
  if (!path) return nullptr;
  if (auto cached = images_->cached(*path, side)) return cached;
  if (pending_.contains(key)) return nullptr;
  pending_.emplace(
      key, images_->load(*path, side, decode_picture, [this, key](std::shared_ptr<const Picture> picture) {
        pending_.erase(key);
        if (!picture) failed_.insert(key);
        arrived_();
      }));
  return nullptr;
}

void TilePictures::begin_paint() { asked_.clear(); }

void TilePictures::end_paint() {
  for (auto at = pending_.begin(); at != pending_.end();)
    if (asked_.contains(at->first)) {
      ++at;
    } else {
      at->second.cancel();
      // Erasing returns the next entry, so only the other branch steps forward.
      at = pending_.erase(at);
    }
}

int picture_side(double points, double pixel_ratio) {
  constexpr int step = 64;
  const auto pixels = static_cast<int>(std::ceil(points * pixel_ratio));
  // At least one step, also for zero points. 300 points at ratio 1.5 are 450 pixels and give 512.
  return std::max(step, (pixels + step - 1) / step * step);
}

}  // namespace quillex::app
