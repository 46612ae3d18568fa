// A window model's life: made over the library with nothing open, its parts, letting go of its collection,
// and the operations on whole collections that a window starts.

#include "Quillex5/model/window/app_model.hpp"

#include <utility>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::shared_ptr<AppModel> AppModel::make(std::shared_ptr<AppLibrary> library, Scheduling scheduling) {
  auto model = std::make_shared<AppModel>(Making{}, std::move(library), std::move(scheduling));
  // The owner can be set only now: during construction no shared pointer to the model exists yet.
  model->context_.owner = model;
  return model;
}

// `library` is copied into the context, not moved, because the initializers after it still read
// the device id and the currency through it.
AppModel::AppModel(Making, std::shared_ptr<AppLibrary> library, Scheduling scheduling)
    : context_{library, std::move(scheduling), library->device_id(), {}},
      rows_(library->currency()),
      chosen_(context_),
      writing_(
          context_,
          [this] {
            // Looks up the collection when called, so the target is the one open then, not the one
            // at construction.
            return Writing::Target{collection_.id(), collection_.store()};
          },
          [this] { reread(); }) {}

AppModel::~AppModel() { reading_.cancel(); }

// The fixed parts come first, then the concerns' parts in the order they were made; holding
// notices and closing both follow this order.
std::vector<WindowPart*> AppModel::all_parts() {
  std::vector<WindowPart*> parts{&collection_, &rows_, &groups_, &chosen_, &writing_, &sheets_};
  parts.insert(parts.end(), made_.begin(), made_.end());
  return parts;
}

std::vector<NoticeHold> AppModel::hold_parts() {
  std::vector<NoticeHold> held;
  for (WindowPart* part : all_parts()) held.push_back(part->hold());
  return held;
}

void AppModel::bring_to_front() const {
  if (bring_to_front_) bring_to_front_();
}

std::optional<AppLibrary::Entry> AppModel::collection_entry() const {
  if (!collection_.id()) return std::nullopt;
  return context_.library->entry(*collection_.id());
}

bool AppModel::can_create_collection() const {
  return !sheets_.busy() && context_.library->meta() != nullptr;
}

void AppModel::close_collection() {
  // Pending work is stopped before any part is emptied, so that no late result fills a closed
  // window. The notices are then held until every part has closed, and no view sees some parts
  // closed and others still open.
  showing_.stop();
  reading_.cancel();
  erased_check_.cancel();
  keying_.cancel();
  day_.stop();
  const auto held = hold_parts();
  for (WindowPart* part : all_parts()) part->collection_closed();
}

std::optional<CardList> AppModel::current_list() const {
  const auto& source = rows_.source();
  if (!source || source->kind != SourceKind::List) return std::nullopt;
  return collection_.list(source->id);
}

}  // namespace quillex::app
