/*
 * Folds the stages a running pass reports into one item per collection, found by id and kept in
 * order of first report, until each is marked finished.
 */
#include "Quillex5/model/account/sync_progress.hpp"

#include <algorithm>

namespace quillex::app {

using core_services::PassStage;

void SyncProgress::update(const std::string& collection, const std::string& name, const PassStage& stage) {
  auto item = std::ranges::find(items, collection, &Item::id);
  if (item == items.end()) {
    items.push_back(Item{collection, name, std::nullopt, 0, 0, false});
    // Appending may move the items, so the iterator is taken anew.
    item = items.end() - 1;
  }
  item->stage = stage;
  if (const auto* cards = std::get_if<PassStage::ReceivingCards>(&stage.value)) {
    item->cards = cards->cards;
    receiving = true;
  } else if (const auto* images = std::get_if<PassStage::ReceivingImages>(&stage.value)) {
    item->images = images->done;
    receiving = true;
  } else if (std::holds_alternative<PassStage::Sending>(stage.value)) {
    // Other stages leave the direction as it was.
    receiving = false;
  }
}

void SyncProgress::finish(const std::string& collection) {
  const auto item = std::ranges::find(items, collection, &Item::id);
  // An id that never reported a stage is ignored.
  if (item != items.end()) item->finished = true;
}

}  // namespace quillex::app
