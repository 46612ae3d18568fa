#pragma once

// The version of a collection base's tables and the steps that bring an older base up to it.

#include <cstdint>
#include <span>
#include <string_view>

#include "store/sqlite.hpp"

namespace quillex::store {
class CollectionStore;
}

namespace quillex::store::schema {

// The version of a collection base that this core writes and reads.
inline constexpr std::int64_t version = 5;

// The step that takes a base from version k - 1 to k is the k-th text.
std::span<const std::string_view> steps();

// Takes every step the base lacks, each in a transaction of its own that rereads the version first, so that
// two connections opening one base at once take each step once; then, on a connection that may write, makes
// the index of a field's values cover its cells when it does not, which leaves the version as it is.
sqlite::Result<void> bring_up_to_date(CollectionStore& store);

}  // namespace quillex::store::schema
