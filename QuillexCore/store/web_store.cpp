/*
 * Forwards the web operations to the store's base and repacks the result of an add into the
 * application's own types.
 */
#include "QuillexCore/store/web_store.hpp"

namespace quillex::core_services {

WebAddOutcome web_add(CollectionStore& store, const std::vector<bridge::WebChosen>& chosen,
                      const WebAddTarget& target, const std::shared_ptr<bridge::WebTransport>& transport,
                      const ImageFolder& images, const std::shared_ptr<bridge::WebAddObserver>& observer) {
  bridge::WebAdded added =
      store.base().webAdd(chosen, target.family, target.simple_list, target.keys, target.language, transport,
                          images.images(), observer, target.at, target.by);
  WebAddOutcome outcome;
  // `added` is a local result used nowhere else, so its lists are moved out, not copied.
  outcome.cards = std::move(added.cards);
  outcome.failed = std::move(added.failed);
  // Filled element by element, so the two lists may differ in type.
  outcome.without_image.assign(added.withoutImage.begin(), added.withoutImage.end());
  // The optional undo becomes a shared pointer, null when the base gave none, which is what
  // callers test before keeping it.
  if (added.undo) outcome.undo = std::make_shared<UndoRecord>(std::move(*added.undo));
  outcome.cancelled = added.cancelled;
  return outcome;
}

bridge::WebPreview web_preview(CollectionStore& store, const std::string& record, const std::string& family,
                               const std::optional<std::string>& searched) {
  return store.base().webPreview(record, family, searched);
}

bridge::WebKnown web_known(CollectionStore& store, const std::string& family) {
  return store.base().webKnown(family);
}

}  // namespace quillex::core_services
