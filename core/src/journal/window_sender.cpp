/*
 * Sends the images that a window of unsent lines cites and gives back the lines that may go on.
 * Each send continues the outcome of the one before.
 */
#include "journal/window_sender.hpp"

#include "journal/images_queries.hpp"

namespace quillex::journal::images {

ImagesResult<WindowImageSender> WindowImageSender::make(const ImageSync& sync, store::CollectionStore& base,
                                                        ImageFolder folder) {
  auto types = image_field_types(base);
  if (!types) return std::unexpected(PassError(std::move(types.error())));
  return WindowImageSender(sync, std::move(folder), std::move(*types));
}

pass::PassResult<model::lines::LineState> WindowImageSender::clear(model::lines::LineState window) {
  const std::vector<std::string> names = cited(window, field_types_);
  if (names.empty()) return window;
  auto sent = sync_->send(names, folder_, std::move(outcome_));
  // The old outcome was moved into the send, so a failure leaves an empty one here.
  outcome_ = SendOutcome{};
  if (!sent) return std::unexpected(std::move(sent.error()));
  outcome_ = std::move(*sent);
  std::set<std::string> held;
  // Only this window's names matter here, whatever the running outcome lists.
  for (const std::string& name : names) {
    if (outcome_.waiting.contains(name) || outcome_.busy.contains(name)) held.insert(name);
  }
  if (held.empty()) return window;
  return without(held, window, field_types_);
}

}  // namespace quillex::journal::images
