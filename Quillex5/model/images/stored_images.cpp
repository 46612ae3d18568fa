// Stored images read and decoded off the main thread into a cache of the window's pictures.

#include "Quillex5/model/images/stored_images.hpp"

#include <iterator>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "foundation/processors.hpp"

namespace quillex::app {
namespace {

// Answers from a cache of decoded pictures and fills it from background reads. The lookup never
// starts a read; load always does, and its result passes through keep before the view is told. The
// generation is part of the key, so a read begun before new images arrived is still shown but not
// kept. The map, the list of uses and the byte total describe the same entries and must change
// together.
std::int64_t picture_bytes(const Picture& picture) {
  return static_cast<std::int64_t>(picture.width()) * picture.height() * 4;
}

// The window's scheduling, its background narrowed to one processor fewer than the process may run on.
Scheduling narrowed(Scheduling scheduling) {
  const std::size_t processors = foundation::processors();
  scheduling.background =
      std::make_shared<NarrowRunner>(scheduling.background, processors > 1 ? processors - 1 : 1);
  return scheduling;
}

}  // namespace

StoredImages::StoredImages(AppModel& model)
    : model_(model), decoding_(narrowed(model.context().scheduling)) {}

StoredImages::~StoredImages() = default;

std::shared_ptr<StoredImages> StoredImages::of(const std::shared_ptr<AppModel>& model) {
  // The pointer shares the model's ownership count but points at the part, so holding it keeps the
  // whole model alive.
  return {model, &model->part<StoredImages>()};
}

std::optional<std::string> StoredImages::path(const std::string& name,
                                              core_services::ImageFolder::Size size) const {
  return card_images::image_path(model_, name, size);
}

void StoredImages::collection_closed() {
  cache_.clear();
  uses_.clear();
  held_bytes_ = 0;
}

void StoredImages::images_arrived() {
  // The generation rises and the cache empties before the notice, so a view that asks again at
  // once uses the new key.
  ++generation_;
  collection_closed();
  notices_.note(StoredImagesChange::Generation);
}

std::shared_ptr<const Picture> StoredImages::cached(const std::string& path, PictureShape shape) {
  const auto found = cache_.find(Key{path, shape, generation_});
  if (found == cache_.end()) return nullptr;
  // Splicing moves the node to the recent end without invalidating the iterator its entry holds.
  uses_.splice(uses_.end(), uses_, found->second.use);
  return found->second.picture;
}

Delayed StoredImages::load(const std::string& path, PictureShape shape, PictureDecoder decode,
                           std::function<void(std::shared_ptr<const Picture>)> shown) {
  Delayed task = new_task();
  const Key key{path, shape, generation_};
  hand_off(
      decoding_, lifetime_.guard(), task,
      [path, shape, decode = std::move(decode)]() -> std::shared_ptr<const Picture> {
        const auto bytes = card_images::read_file(path);
        if (!bytes) return nullptr;
        try {
          return decode(*bytes, shape);
        } catch (...) {
          // A decoder that throws counts as an unreadable file: the view is told none.
          return nullptr;
        }
      },
      [this, key, shown = std::move(shown)](std::shared_ptr<const Picture> picture) {
        if (picture && std::get<2>(key) == generation_) keep(key, picture);
        shown(std::move(picture));
      });
  return task;
}

void StoredImages::keep(const Key& key, std::shared_ptr<const Picture> picture) {
  // Two loads of one key may be under way together; the second to end must not be counted or
  // listed again.
  if (cache_.contains(key)) return;
  held_bytes_ += picture_bytes(*picture);
  uses_.push_back(key);
  cache_.emplace(key, Entry{std::move(picture), std::prev(uses_.end())});
  // The newest picture stays even when it alone exceeds the limit. A 4096 by 4096 picture counts
  // 64 MiB, so four fit exactly and a fifth drops the least recently used.
  while (held_bytes_ > cache_bytes && uses_.size() > 1) {
    const auto oldest = cache_.find(uses_.front());
    held_bytes_ -= picture_bytes(*oldest->second.picture);
    cache_.erase(oldest);
    uses_.pop_front();
  }
}

}  // namespace quillex::app
