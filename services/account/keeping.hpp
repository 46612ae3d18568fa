#pragma once

// How the local account service keeps the writes a request makes to its stores: all of them, or none. Stores
// in memory alone need no keeping, each write done as it is made; stores on one file keep a request's writes
// as one transaction of the file (`StateFile`, sqlite_stores.hpp).
//
//   keeping.begin();
//   ... the request's writes to the stores ...
//   if (const Kept kept = keeping.commit(); !kept) { ... none was kept, kept.error() says why ... }

#include <expected>
#include <string>

namespace quillex::account_service {

// Done, or why not, in English (the disk is full, the file refused a write).
using Kept = std::expected<void, std::string>;

class Keeping {
 public:
  virtual ~Keeping() = default;
  // The writes of a request come.
  virtual void begin() = 0;
  // Keeps them, or none when one of them or their whole could not be kept.
  virtual Kept commit() = 0;
  // Keeps none of them: the request went no further, for the reason given back.
  virtual Kept drop(const std::string& reason) = 0;
};

}  // namespace quillex::account_service
