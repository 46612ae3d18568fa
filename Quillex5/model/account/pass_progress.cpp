#include "Quillex5/model/account/pass_progress.hpp"

#include <utility>

namespace quillex::app {

using core_services::PassStage;

namespace {

std::string name_in(const std::map<std::string, std::string>& names, const std::string& collection) {
  const auto found = names.find(collection);
  return found == names.end() ? collection : found->second;
}

}  // namespace

std::optional<PassProgress::Seen> PassProgress::seen() const {
  if (!shows_) return std::nullopt;
  return Seen{current_ ? current_->items.size() : 0, current_ && current_->receiving};
}

std::map<std::string, std::string> PassProgress::names() const {
  const std::shared_ptr<Library> library = context_.library.lock();
  return library ? library->collection_names() : std::map<std::string, std::string>{};
}

void PassProgress::planned(const std::vector<std::string>& collections, bool receiving) {
  SyncProgress progress{{}, false, receiving};
  const auto known = names();
  for (const std::string& id : collections)
    progress.items.push_back(SyncProgress::Item{id, name_in(known, id), std::nullopt, 0, 0, false});
  current_ = std::move(progress);
  shows_ = false;
  showing_.cancel();
  const std::shared_ptr<Library> library = context_.library.lock();
  if (!collections.empty() && library && library->collections.get().empty()) {
    // A device receiving its first collections shows them coming at once.
    shows_ = true;
  } else if (!collections.empty()) {
    showing_ = context_.after(Milliseconds(1'000), [this] {
      shows_ = true;
      notices_.note(ProgressChange::Shown);
    });
  }
  notices_.note({ProgressChange::Items, ProgressChange::Shown});
}

void PassProgress::step(const std::string& collection, const PassStage& stage) {
  if (current_) {
    current_->update(collection, name_in(names(), collection), stage);
    notices_.note(ProgressChange::Items);
  }
  const auto* receiving = std::get_if<PassStage::ReceivingCards>(&stage.value);
  // Counted past nothing, the batches or parts read are merged into the base.
  if (std::holds_alternative<PassStage::CardsHere>(stage.value) || (receiving && receiving->done > 0))
    received_.insert(collection);
}

void PassProgress::finished(const std::string& collection) {
  if (!current_) return;
  current_->finish(collection);
  notices_.note(ProgressChange::Items);
}

void PassProgress::pause() {
  if (!current_) return;
  current_->paused = true;
  notices_.note(ProgressChange::Items);
}

void PassProgress::clear() {
  current_.reset();
  shows_ = false;
  showing_.cancel();
  notices_.note({ProgressChange::Items, ProgressChange::Shown});
}

std::set<std::string> PassProgress::take_received() { return std::exchange(received_, {}); }

}  // namespace quillex::app
