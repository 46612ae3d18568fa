#pragma once

// The web operations of one collection base on the application's side: the add of chosen results with
// their images, their preview, and what a family already holds. Each is one call of the core's
// `CollectionBase` on the caller's thread, throwing what the base throws (`bridge::BaseProblem`).
//
//   WebAddOutcome added = web_add(store, chosen, {family, std::nullopt, keys, "fr", at, device},
//                                 transport, folder, observer);
//   if (added.undo) undo_manager.keep(added.undo);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

// What an add wrote, as the application keeps it.
struct WebAddOutcome {
  // The ids of the cards made.
  std::vector<std::string> cards;
  // The chosen results not added, by their place among those chosen, and why.
  std::vector<bridge::WebFailed> failed;
  // The places of the chosen results whose card was written without its image.
  std::vector<std::int64_t> without_image;
  // The step that takes the whole add away; none when nothing was written.
  std::shared_ptr<UndoRecord> undo;
  bool cancelled = false;
};

// Where the chosen results go, and what marks the lines written.
struct WebAddTarget {
  std::string family;
  std::optional<std::string> simple_list;
  std::vector<bridge::WebKey> keys;
  std::string language;
  std::string at;
  std::string by;
};

WebAddOutcome web_add(CollectionStore& store, const std::vector<bridge::WebChosen>& chosen,
                      const WebAddTarget& target, const std::shared_ptr<bridge::WebTransport>& transport,
                      const ImageFolder& images, const std::shared_ptr<bridge::WebAddObserver>& observer);
// What a chosen record would give the family's fields; nothing is written.
bridge::WebPreview web_preview(CollectionStore& store, const std::string& record, const std::string& family,
                               const std::optional<std::string>& searched);
// The codes and the provenances of the family's cards out of the trash.
bridge::WebKnown web_known(CollectionStore& store, const std::string& family);

}  // namespace quillex::core_services
