#pragma once

// The images a window of a collection's unsent lines cites go to the account before the window's batches;
// lines whose image waits (the account is at its cap, or busy) stay back in the base with it and go in a
// later pass. Lines citing an image that nobody has any more go: their image cannot come.
//
//   WindowImageSender sender = *WindowImageSender::make(sync, base, folder);
//   journal_pass.run(id, base, account, now, let_go, &sender, on_stage);
//   report.images_sent = sender.outcome().sent;

#include <expected>

#include "journal/image_sync.hpp"
#include "journal/images.hpp"
#include "journal/pass.hpp"

namespace quillex::journal::images {

class WindowImageSender final : public pass::WindowImages {
 public:
  // Reads the base's image and gallery fields once.
  static ImagesResult<WindowImageSender> make(const ImageSync& sync, store::CollectionStore& base,
                                              ImageFolder folder);

  pass::PassResult<model::lines::LineState> clear(model::lines::LineState window) override;

  // What the sends of this journal pass did so far.
  const SendOutcome& outcome() const { return outcome_; }

 private:
  WindowImageSender(const ImageSync& sync, ImageFolder folder, FieldTypes field_types)
      : sync_(&sync), folder_(std::move(folder)), field_types_(std::move(field_types)) {}

  const ImageSync* sync_;
  ImageFolder folder_;
  FieldTypes field_types_;
  SendOutcome outcome_;
};

}  // namespace quillex::journal::images
