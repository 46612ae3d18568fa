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
// the indexes of the reads by field and by family that the base lacks (a fill cut short) or that do not
// cover a field's cells, which leaves the version as it is.
sqlite::Result<void> bring_up_to_date(CollectionStore& store);

// A new base is filled without the indexes of the reads by field and by family: each row put into them in
// the order of its random ids and values read and wrote back pages scattered over the whole base, where one
// sort of each at the end of the fill writes them in order.
sqlite::Result<void> drop_read_indexes_to_fill(sqlite::Database& db);
// Makes them, in one transaction, when the base lacks any or `val_field` does not cover a field's cells.
sqlite::Result<void> make_lacking_read_indexes(CollectionStore& store);

}  // namespace quillex::store::schema
