/*
 * Passes notices on to the account object or the publication when one is installed.
 */
#include "Quillex5/model/library/library_services.hpp"

namespace quillex::app {

void LibraryServices::note_change() const {
  if (cloud_) cloud_->note_change();
}

void LibraryServices::take_in_arrived(std::function<void()> then) const {
  if (cloud_)
    cloud_->take_in_arrived(std::move(then));
  else
    then();
}

void LibraryServices::note_editing(bool editing, const void* key) const {
  if (cloud_) cloud_->note_editing(editing, key);
}

CloudImages& LibraryServices::images() const {
  // Static, so the reference returned stays valid after the call.
  static CloudImages none;
  return cloud_ ? *cloud_ : none;
}

void LibraryServices::stop_publication() const {
  if (publication_ && publication_->running()) publication_->stop();
}

}  // namespace quillex::app
