#pragma once

// The value of a loan field: to whom the card is lent, since which day and until which planned day, with
// every other key of the stored object kept through each write. Days are "yyyy-MM-dd" texts; today's comes
// from the window's clock in the device's time zone (`today_key`).
//
//   Loan loan = Loan::of(stored);                    // the empty loan for no value or no object
//   loan = loan.lent("Ann", "2024-05-01", std::nullopt);
//   write(loan.value());                             // none erases the field's value
//   if (loan.is_late(today_key(now))) show_late();
//
// Plain values, usable on any thread.

#include <chrono>
#include <optional>
#include <string>

#include "QuillexCore/values/json_value.hpp"

namespace quillex::app {

using core_services::JSONValue;

struct Loan {
  // As typed: it may hold surrounding white space while it is being edited.
  std::string borrower;
  std::string lent_on;
  std::string back_on;
  // Every key of the stored object but "borrower", "loanDate" and "returnDate".
  JSONValue::Object others;

  // A value that is no object reads as the empty loan; a member of the three keys that is no text is dropped.
  static Loan of(const std::optional<JSONValue>& value);
  // The object to store: the trimmed borrower with its days, or no days without one, over `others`; none
  // when that leaves nothing, which erases the field's value.
  std::optional<JSONValue> value() const;
  // The trimmed borrower is not empty.
  bool is_lent() const;
  // Lent, with a planned return day before `today` (a return due today is not late).
  bool is_late(const std::string& today) const;
  // This loan's other keys, lent to `borrower` on those days.
  Loan lent(const std::string& borrower, const std::string& on, const std::optional<std::string>& back) const;
  // Without borrower and days; none when the card is not lent.
  std::optional<Loan> returned() const;

  bool operator==(const Loan&) const = default;
};

namespace loan_days {

using Day = std::chrono::sys_days;

// A "yyyy-MM-dd" text that names a real day; none otherwise.
std::optional<Day> day(const std::string& text);
std::string text(Day day);
// The planned return of a loan lent on `lent_on`: 14 days after the later of it and today.
Day default_back(Day lent_on, Day today);

}  // namespace loan_days

}  // namespace quillex::app
