#pragma once

// What a collection window needs of the application's library of collections: where the collections live,
// the device id that marks every change, the drafts base that keeps unwritten changes across a quit, the
// list of collections and the cloud sync object to tell of changes. The library implements it; a window
// model holds it shared and calls it on the main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "collection_store.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class AppLibrary {
 public:
  // One collection of the library's list, as a window shows it.
  struct Entry {
    std::string id;
    std::string name;
    std::int64_t cards = 0;
    std::optional<std::string> trashed_at;
    bool operator==(const Entry&) const = default;
  };

  virtual ~AppLibrary() = default;

  virtual const std::string& device_id() const = 0;
  // The folder that holds each collection's base "<id>.sqlite" and image folder "<id>.images".
  virtual std::string collections_folder() const = 0;
  // The drafts base, or nothing when it could not be opened; then `drafts_refusal` says why, when known.
  virtual std::shared_ptr<bridge::FieldDrafts> drafts() const = 0;
  virtual std::optional<std::string> drafts_refusal() const = 0;
  virtual std::string drafts_path() const = 0;
  // The store of the list of collections, or nothing when it could not be opened.
  virtual std::shared_ptr<core_services::CollectionStore> meta() const = 0;
  virtual std::optional<Entry> entry(const std::string& collection) const = 0;
  // The currency code prices are shown in: the user's choice, else the default one.
  virtual std::string currency() const = 0;

  virtual void note_recent(const std::string& collection) = 0;
  virtual void note_card_count(std::int64_t cards, const std::string& collection) = 0;
  // Reads the list of collections again; windows whose collection is no longer listed close it.
  virtual void refresh_collections() = 0;
  // The cloud sync object: a change was written; a window holds an edit open or no longer does.
  virtual void note_change() = 0;
  virtual void note_editing(bool editing, const void* window) = 0;
};

}  // namespace quillex::app
