#pragma once

// The thumbnails a view of many cards draws, through the window's stored images: a picture the cache holds
// is drawn at once; another is loaded off the main thread and the view asked to paint again when it came.
// Only what a paint asked for is loaded: a load that the last paint no longer asked for is dropped, so that
// scrolling through a hundred thousand cards reads the images of the tiles seen, not of those passed.
//
//   pictures.begin_paint();
//   if (const auto picture = pictures.picture(name, 256)) painter.drawImage(box, image_of(*picture));
//   pictures.end_paint();

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/images/stored_images.hpp"

namespace quillex::app {

class TilePictures {
 public:
  // `arrived` runs on the main thread when a picture asked for came.
  TilePictures(std::shared_ptr<StoredImages> images, std::function<void()> arrived);
  ~TilePictures();
  TilePictures(const TilePictures&) = delete;
  TilePictures& operator=(const TilePictures&) = delete;

  // The image of a stored image at that size (its thumbnail unless told otherwise), no larger than `side`
  // pixels; none while it is loading or when its file is missing or no picture.
  std::shared_ptr<const Picture> picture(const std::string& name, int side,
                                         card_images::Size size = card_images::Size::thumbnail);
  // Whether the thumbnail cannot be shown: no file, or not a picture.
  bool missing(const std::string& name, int side) const {
    return failed_.contains({name, side, card_images::Size::thumbnail});
  }
  void begin_paint();
  // Drops the loads that the paint just ended did not ask for.
  void end_paint();
  std::size_t loading() const { return pending_.size(); }

 private:
  using Key = std::tuple<std::string, int, card_images::Size>;
  std::shared_ptr<StoredImages> images_;
  std::function<void()> arrived_;
  std::map<Key, Delayed> pending_;
  std::set<Key> asked_;
  std::set<Key> failed_;
};

// The side, in pixels, at which a view loads thumbnails drawn `points` wide: rounded up to a step, so that a
// size slider moved a little does not load every image again.
int picture_side(double points, double pixel_ratio);

}  // namespace quillex::app
