#pragma once

// Lending chosen cards and marking them returned: which of the two card actions the chosen cards offer,
// and the rewrite of the loan of every chosen card through a change function, off the main thread on a
// patient store of its own, as one write and one undo step. A family takes part through its first loan
// field out of the trash; a family without one is passed over.
//
//   auto offered = loans::actions(model, cards);
//   loans::lend(model, cards, "Ann", "2024-05-01", std::nullopt);
//   loans::mark_returned(model, cards);
//
// Main thread only, but for the change function, which runs with the work.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/card/loan.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::loans {

// Above this many chosen cards the menu test reads no rows: any family with a loan field offers both.
inline constexpr std::size_t most_cards_read = 500;

struct Actions {
  bool lend = false;
  bool mark_returned = false;
  bool operator==(const Actions&) const = default;
};
Actions actions(AppModel& model, const std::set<std::string>& cards);

// The family's first loan field out of the trash, by rank then label; throws what the store throws.
std::optional<Field> loan_field(const std::string& family, CollectionStore& store);

// The new loan of a card from its current one; none leaves the card as it is.
using Change = std::function<std::optional<Loan>(const Loan&)>;
// The status line for the number of cards changed.
using Status = std::function<std::string(std::int64_t)>;
// Commits all typed text first; nothing for no card, the trash shown or no collection open.
void change(AppModel& model, const std::set<std::string>& cards, const std::string& undo_name, Status status,
            Change change);

// The stored loan value is lent and past its planned return, today by the window's clock.
bool is_late(const AppModel& model, const std::optional<JSONValue>& value);

void lend(AppModel& model, const std::set<std::string>& cards, const std::string& borrower,
          const std::string& lent_on, const std::optional<std::string>& back_on);
void mark_returned(AppModel& model, const std::set<std::string>& cards);

}  // namespace quillex::app::loans
