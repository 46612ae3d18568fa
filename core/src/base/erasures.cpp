// Erasures for good: the changes that erase, and the writes that erase in one transaction.

#include <utility>

#include "base/collection_base.hpp"
#include "base/frame.hpp"

namespace quillex::base {

namespace {

using quillex::model::lines::LineState;
using store::CollectionStore;
using store::sqlite::Result;

// Runs once `reading` has returned, so the text is made after the lock is released. A failure
// passes through unchanged.
BaseResult<std::string> canonical(BaseResult<LineState> erasure) {
  if (!erasure) return std::unexpected(std::move(erasure.error()));
  return erasure->canonical();
}

// Builds the erasure and writes it in one transaction.
template <class Build>
Result<void> erase(CollectionStore& store, std::string_view at, std::string_view by, Build build) {
  // The builder runs inside the transaction, so the tombstones are worked out from the very state
  // they are written over. Its result is wrapped in the optional that the work given to `transact`
  // answers.
  auto written =
      store.transact(store::WriteMode::settled(at, by),
                     [&](CollectionStore& s) -> Result<std::optional<LineState>> { return build(s); });
  // What `transact` answers on success is dropped, as callers need only know that the erasure went
  // through.
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

// The lock is free again when the caller gets the text, so another call may change the base before
// that change is written. `erase_list` leaves no such gap, building and writing in one
// transaction.
BaseResult<std::string> CollectionBase::erasure_of_list(std::string_view list, std::string_view at,
                                                        std::string_view by) {
  return canonical(reading([&](CollectionStore& store) { return store.erasure_of_list(list, at, by); }));
}

// One change covers the whole span of cards, so the caller has a single text to write.
BaseResult<std::string> CollectionBase::erasure_of_cards(std::span<const std::string> cards,
                                                         std::string_view at, std::string_view by) {
  return canonical(reading([&](CollectionStore& store) { return store.erasure_of_cards(cards, at, by); }));
}

BaseResult<std::string> CollectionBase::erasure_of_field(std::string_view field, std::string_view at,
                                                         std::string_view by) {
  return canonical(reading([&](CollectionStore& store) { return store.erasure_of_field(field, at, by); }));
}

BaseResult<std::string> CollectionBase::erasure_of_folder(std::string_view folder, std::string_view at,
                                                          std::string_view by) {
  return canonical(reading([&](CollectionStore& store) { return store.erasure_of_folder(folder, at, by); }));
}

BaseResult<std::optional<std::string>> CollectionBase::erasure_of_added_field(std::string_view field,
                                                                              std::string_view at,
                                                                              std::string_view by) {
  // There are three outcomes: a problem when the store fails or the base is closed, an empty
  // optional when the store declines to build the erasure, and otherwise the change as text.
  auto erasure = reading([&](CollectionStore& store) { return store.erasure_of_added_field(field, at, by); });
  if (!erasure) return std::unexpected(std::move(erasure.error()));
  if (!*erasure) return std::nullopt;
  return (*erasure)->canonical();
}

BaseResult<void> CollectionBase::erase_list(std::string_view list, std::string_view at, std::string_view by) {
  // The builder must call the store's `erasure_of_list`, not the method of this class, which would
  // lock `mutex_` a second time on the same thread. The same instant and author mark both the
  // tombstones and the write.
  return locked([&](CollectionStore& store) {
    return erase(store, at, by, [&](CollectionStore& s) { return s.erasure_of_list(list, at, by); });
  });
}

BaseResult<void> CollectionBase::erase_folder(std::string_view folder, std::string_view at,
                                              std::string_view by) {
  return locked([&](CollectionStore& store) {
    return erase(store, at, by, [&](CollectionStore& s) { return s.erasure_of_folder(folder, at, by); });
  });
}

BaseResult<std::uint64_t> CollectionBase::erase_trashed_cards(std::span<const std::string> cards,
                                                              std::string_view at, std::string_view by) {
  // The answer can be lower than the number of cards given: with five ids of which two have left
  // the trash meanwhile, it is 3.
  return locked([&](CollectionStore& store) { return writes::erase_trashed_cards(store, cards, at, by); });
}

BaseResult<std::vector<std::string>> CollectionBase::erase_trashed_fields(std::string_view before,
                                                                          std::string_view at,
                                                                          std::string_view by) {
  // `locked` has read the number maps whole by the time this work runs, and the mutex stays held
  // until the ids are answered.
  return locked([&](CollectionStore& store) { return writes::erase_trashed_fields(store, before, at, by); });
}

}  // namespace quillex::base
