#pragma once

// The lines of a group of cards read in a few bounded statements, as the archive and CSV writers read them:
// the bounded reads of the memberships of the group.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "store/collection_store.hpp"
#include "store/lines.hpp"

namespace quillex::store {

// The most (list, card) pairs that a membership read probes by key; beyond, it scans `member` instead.
inline constexpr std::size_t max_member_probes = 16384;

// How many distinct lists a group of that many cards may probe: `max_member_probes` / cards.
std::size_t member_list_limit(std::size_t cards);

// The reads of `member` for the cards (ascending, each once), given the distinct lists of `member` read with
// `member_lists(limit + 1)`: none without a list; the card clause alone beyond `limit` lists; else "list IN
// (...) AND card IN (...)" with the lists' parameters first. Each IN list holds at most `max_in_list`
// numbers, so a long list of cards or lists takes several statements.
std::vector<Condition> member_conditions(std::span<const std::int64_t> cards,
                                         std::span<const std::int64_t> lists, std::size_t limit);

}  // namespace quillex::store
