#pragma once

// The latest covers of a collection, the window's or another's, as the "my covers" illustration pictures
// them: the thumbnails of the images its latest cards cite, newest first, at most four, read and decoded off
// the main thread. Views ask for a collection's covers when they come to show them, or when what they show
// may have changed (a new reading of the rows), and follow the one notice; the covers read last stay shown
// until newer ones came.
//
//   auto& covers = model.part<CollectionCovers>();
//   covers.read(id, decode_picture);
//   auto token = covers.observe([&](auto) { paint(covers.covers(id)); });
//
// Main thread only; the base and the image folder are read by the background work itself.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/window_part.hpp"

namespace quillex::app {

class AppModel;

enum class CollectionCoversChange { Read };

class CollectionCovers final : public NoticedPart<CollectionCoversChange> {
 public:
  // A thumbnail the collection cites but lacks, or that is no picture, is none.
  using Covers = std::vector<std::shared_ptr<const Picture>>;

  explicit CollectionCovers(AppModel& model) : model_(model) {}
  // Covers belong to collections, not to the one the window shows: they stay.
  void collection_closed() override {}

  // Reads the collection's covers again; an older reading of them still under way is dropped.
  void read(const std::string& collection, PictureDecoder decode);
  // The covers read last for the collection; none before a first reading ended.
  const Covers& covers(const std::string& collection) const;

 private:
  struct Reading {
    Delayed task;
    Covers covers;
  };

  AppModel& model_;
  std::map<std::string, Reading> readings_;
  Lifetime lifetime_;
};

}  // namespace quillex::app
