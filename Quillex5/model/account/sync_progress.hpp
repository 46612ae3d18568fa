#pragma once

// What the sync views show of a pass while it runs, and what keeps synchronisation from being up to date.
// Plain values: the account object sets them, the views read them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuillexCore/services/pass_records.hpp"

namespace quillex::app {

struct SyncProgress {
  struct Item {
    std::string id;
    std::string name;
    std::optional<core_services::PassStage> stage;
    std::int64_t cards = 0;
    std::int64_t images = 0;
    bool finished = false;
    bool operator==(const Item&) const = default;
  };

  std::vector<Item> items;
  // The pass stopped on a failure and will pick up by itself.
  bool paused = false;
  // The pass is mostly bringing collections here rather than sending them.
  bool receiving = false;

  // The collection's item (appended when missing) takes the stage and its counts.
  void update(const std::string& collection, const std::string& name, const core_services::PassStage& stage);
  void finish(const std::string& collection);
  bool operator==(const SyncProgress&) const = default;
};

struct SyncTrouble {
  // A failed pass that will be tried again; `detail` is the error's, for support.
  struct Waiting {
    std::string detail;
    bool operator==(const Waiting&) const = default;
  };
  // One collection's pass failed while the others went on.
  struct Collection {
    std::string name;
    std::string detail;
    bool operator==(const Collection&) const = default;
  };
  // Images wait on this device because the account's image room is full.
  struct ImagesFull {
    std::int64_t count = 0;
    bool operator==(const ImagesFull&) const = default;
  };
  // A text too long to leave stays here; `card` is the title of its card when one was read.
  struct TooHeavy {
    std::string collection;
    std::optional<std::string> card;
    bool operator==(const TooHeavy&) const = default;
  };
  // The account has all its devices.
  struct Devices {
    bool operator==(const Devices&) const = default;
  };
  // A collection was changed by a newer version of the application.
  struct Update {
    bool operator==(const Update&) const = default;
  };
  // The account's image service has refused images as busy for too long.
  struct ImagesBusy {
    bool operator==(const ImagesBusy&) const = default;
  };
  std::variant<Waiting, Collection, ImagesFull, TooHeavy, Devices, Update, ImagesBusy> value;
  bool operator==(const SyncTrouble&) const = default;
};

}  // namespace quillex::app
