// The lines of a group of cards in bounded statements, and every line of the base read at one moment.

#include "store/card_lines.hpp"

#include <algorithm>

namespace quillex::store {

using model::lines::LineState;

namespace {

// The numbers cut into runs of at most `max_in_list`.
std::vector<std::span<const std::int64_t>> runs(std::span<const std::int64_t> numbers) {
  std::vector<std::span<const std::int64_t>> parts;
  for (std::size_t at = 0; at < numbers.size(); at += max_in_list)
    parts.push_back(numbers.subspan(at, std::min(max_in_list, numbers.size() - at)));
  return parts;
}

// "<column> IN (?, ...)" over the run, its numbers appended to the parameters.
std::string in_clause(std::string_view column, std::span<const std::int64_t> run,
                      std::vector<sqlite::Value>& params) {
  params.insert(params.end(), run.begin(), run.end());
  std::string clause(column);
  clause += " IN (";
  clause += placeholder_list(run.size());
  clause += ')';
  return clause;
}

}  // namespace

std::size_t member_list_limit(std::size_t cards) {
  return cards == 0 ? max_member_probes : max_member_probes / cards;
}

std::vector<Condition> member_conditions(std::span<const std::int64_t> cards,
                                         std::span<const std::int64_t> lists, std::size_t limit) {
  std::vector<Condition> reads;
  if (cards.empty() || lists.empty()) return reads;
  for (auto card_run : runs(cards)) {
    if (lists.size() > limit) {
      Condition read;
      read.clause = in_clause("card", card_run, read.params);
      reads.push_back(std::move(read));
      continue;
    }
    for (auto list_run : runs(lists)) {
      Condition read;
      read.clause = in_clause("list", list_run, read.params);
      read.clause += " AND ";
      read.clause += in_clause("card", card_run, read.params);
      reads.push_back(std::move(read));
    }
  }
  return reads;
}

sqlite::Result<LineState> CollectionStore::card_lines(std::span<const StoredCard> cards, bool only_cards) {
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  std::vector<std::int64_t> numbers;
  for (const auto& card : cards) {
    if (card.number) numbers.push_back(*card.number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  LineState state;
  if (numbers.empty()) return state;

  // Table by table, so that the state's tables come in the order cards, values, items, memberships.
  for (auto [reader, column] : {std::pair{&CollectionStore::cards_where, "n"},
                                {&CollectionStore::values_where, "card"},
                                {&CollectionStore::items_where, "card"}}) {
    for (auto run : runs(numbers)) {
      Condition condition;
      condition.clause = in_clause(column, run, condition.params);
      if (auto read = (this->*reader)(condition, state); !read)
        return std::unexpected(std::move(read.error()));
    }
    if (only_cards) return state;
  }

  // No index of `member` leads with `card`: probing its key per (list, card) pair beats a scan of the whole
  // table only while the pairs are few.
  const std::size_t limit = member_list_limit(numbers.size());
  auto lists = member_lists(limit + 1);
  if (!lists) return std::unexpected(std::move(lists.error()));
  for (const auto& condition : member_conditions(numbers, *lists, limit)) {
    if (auto read = members_where(condition, state); !read) return std::unexpected(std::move(read.error()));
  }
  return state;
}

}  // namespace quillex::store
