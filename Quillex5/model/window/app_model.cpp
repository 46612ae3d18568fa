// A window model's life: made over the library with nothing open, its parts, letting go of its collection,
// and the operations on whole collections that a window starts.

#include "Quillex5/model/window/app_model.hpp"

#include <utility>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::shared_ptr<AppModel> AppModel::make(std::shared_ptr<AppLibrary> library, Scheduling scheduling) {
  auto model = std::make_shared<AppModel>(Making{}, std::move(library), std::move(scheduling));
  model->context_.owner = model;
  return model;
}

AppModel::AppModel(Making, std::shared_ptr<AppLibrary> library, Scheduling scheduling)
    : context_{library, std::move(scheduling), library->device_id(), {}},
      rows_(library->currency()),
      chosen_(context_),
      writing_(
          context_,
          [this] {
            return Writing::Target{collection_.id(), collection_.store()};
          },
          [this] { reread(); }) {}

AppModel::~AppModel() {
  for (Delayed* task : {&reading_, &showing_, &saving_sort_}) task->cancel();
}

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
  return library().entry(*collection_.id());
}

void AppModel::close_collection() {
  save_pending_sort();
  showing_.cancel();
  showing_pending_ = false;
  reading_.cancel();
  erased_check_.cancel();
  const auto held = hold_parts();
  for (WindowPart* part : all_parts()) part->collection_closed();
  floating_card_.reset();
}

void AppModel::create_collection(const std::string& name, std::int64_t cards, CreationWork work) {
  const auto held = hold_parts();
  sheets_.set_busy(true);
  writing_.set_status(cards > 0 ? phrases::status_creating_cards(cards)
                                : phrases::filled("status.creating", {{"name", name}}));
  std::weak_ptr<AppModel> weak = weak_from_this();
  context_.scheduling.main->post([weak, name, work = std::move(work)] {
    const auto self = weak.lock();
    if (!self) return;
    const std::int64_t started = self->scheduling().clock->now();
    const auto answered = [weak, name, started](std::expected<std::string, std::string> made) {
      const auto self = weak.lock();
      if (!self) return;
      {
        const auto held = self->hold_parts();
        self->sheets_.set_busy(false);
        self->writing_.set_status(
            made ? phrases::status_created(name, self->context_.elapsed_text(started))
                 : phrases::filled("collection.createFailed", {{"error", made.error()}}));
      }
      if (made) self->set_sidebar_selection(SidebarItem{SidebarKind::Collection, *made});
    };
    // A work that throws instead of answering fails the creation the same way.
    const Outcome<bool> asked = attempt([&] {
      work(self->library(), answered);
      return true;
    });
    if (!asked) answered(std::unexpected(asked.error().text));
  });
}

AppModel::CreationWork AppModel::demo_work(std::int64_t cards) {
  return [cards, weak = weak_from_this()](AppLibrary& library, AppLibrary::Created done) {
    const auto made = [weak](std::int64_t count) {
      const auto self = weak.lock();
      if (self && self->sheets_.busy()) self->writing_.set_status(phrases::status_creating_cards(count));
    };
    library.create_demo_collection(cards, made, std::move(done));
  };
}

namespace {

// Marks the collection's line of the list of collections, or reports why it could not.
template <class Mark>
void mark_collection(AppModel& model, const std::string& id, Mark mark) {
  AppLibrary& library = model.library();
  if (const auto meta = library.meta()) {
    const auto at = model.scheduling().clock->now_text();
    const Outcome<bool> marked = attempt([&] { return mark(*meta, id, at, library.device_id()); });
    if (!marked) {
      model.writing().set_save_trouble(marked.error().text);
      return;
    }
  }
  library.refresh_collections();
  library.note_change();
}

}  // namespace

void AppModel::trash_collection(const std::string& id) {
  mark_collection(*this, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.trash_collection(collection, at, by); });
}

void AppModel::restore_collection(const std::string& id) {
  mark_collection(*this, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.restore_collection(collection, at, by); });
}

std::optional<CardList> AppModel::current_list() const {
  const auto& source = rows_.source();
  if (!source || source->kind != SourceKind::List) return std::nullopt;
  return collection_.list(source->id);
}

}  // namespace quillex::app
