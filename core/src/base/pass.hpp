#pragma once

// Deletions that a synchronisation pass held back, for the user to let go or put back.

#include <cstdint>
#include <map>
#include <string>

#include "store/mass_deletion.hpp"

namespace quillex::base::pass {

// The deletions of one journal that the mass-deletion guard held back. Immutable: safe to read from any
// thread.
class HeldDeletions {
 public:
  explicit HeldDeletions(store::mass_deletion::MassDeletion held) : held_(std::move(held)) {}

  const store::mass_deletion::MassDeletion& deletions() const { return held_; }

  // The counted deletions by table name.
  std::map<std::string, std::int64_t> counts_by_table() const;

 private:
  const store::mass_deletion::MassDeletion held_;
};

}  // namespace quillex::base::pass
