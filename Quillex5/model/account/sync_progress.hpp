#pragma once

// What the sync views show of a pass while it runs, and what keeps synchronisation from being up to date.
// Plain values: the account object sets them, the views read them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

struct SyncProgress {
  struct Item {
    std::string id;
    std::string name;
    std::optional<bridge::SyncStage> stage;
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
  void update(const std::string& collection, const std::string& name, const bridge::SyncStage& stage);
  void finish(const std::string& collection);
  bool operator==(const SyncProgress&) const = default;
};

struct SyncTrouble {
  // A failed pass that will be tried again; `detail` is the error's, for support.
  struct Waiting {
    std::string detail;
    bool operator==(const Waiting&) const = default;
  };
  // The account has all its devices.
  struct Devices {
    bool operator==(const Devices&) const = default;
  };
  std::variant<Waiting, Devices> value;
  bool operator==(const SyncTrouble&) const = default;
};

}  // namespace quillex::app
