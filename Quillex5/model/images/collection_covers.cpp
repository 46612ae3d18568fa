// The latest covers of a collection, read off the main thread.
#include "Quillex5/model/images/collection_covers.hpp"

#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/store/image_folder.hpp"

namespace quillex::app {

void CollectionCovers::read(const std::string& collection, PictureDecoder decode) {
  Reading& reading = readings_[collection];
  // The earlier reading of this collection is cancelled before a new task takes its place, so that
  // an older result does not replace a newer one. The covers already held stay until the new ones
  // arrive.
  reading.task.cancel();
  reading.task = new_task();
  hand_off(
      model_.context().scheduling, lifetime_.guard(), reading.task,
      [base = model_.context().collection_file(collection),
       folder = model_.context().images_folder(collection), decode = std::move(decode)] {
        Covers covers;
        const core_services::ImageFolder images(folder);
        for (const std::string& name : appearance::recent_covers(base)) {
          // Each name gets one slot, left null when the name, the file or the decoding fails:
          // three names with a bad second give picture, null, picture, so positions still match.
          std::shared_ptr<const Picture> picture;
          if (core_services::ImageName::is_name(name))
            if (const auto bytes =
                    card_images::read_file(images.path(name, core_services::ImageFolder::Size::thumbnail)))
              try {
                picture = decode(*bytes, 0);
              } catch (...) {
              }
          covers.push_back(std::move(picture));
        }
        return covers;
      },
      [this, collection](Covers covers) {
        // Stored before the notice, so observers that call covers() find the new pictures.
        readings_[collection].covers = std::move(covers);
        notices_.note(CollectionCoversChange::Read);
      });
}

const CollectionCovers::Covers& CollectionCovers::covers(const std::string& collection) const {
  // A static empty list gives the returned reference something lasting to refer to for a
  // collection never read, without adding an entry for it.
  static const Covers none;
  const auto found = readings_.find(collection);
  return found == readings_.end() ? none : found->second.covers;
}

}  // namespace quillex::app
