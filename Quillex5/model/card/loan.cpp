// The loan value read from and written to its JSON object, its days and the late rule.

#include "Quillex5/model/card/loan.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace quillex::app {

namespace {

// Splits a stored loan object into borrower, two days and the remaining keys, and builds the
// object to store from them again. Changes return a new loan that carries the remaining keys
// along, so a key unknown here survives a read and a write. Days stay texts inside a loan and
// become calendar days only in loan_days, for checking and arithmetic.
std::string loan_trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // The last search cannot fail, as the first found a character: " Ann " gives 1 and 3, so 3
  // characters.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes the key out of `others`, its text into `into` when it is one.
void take_text(JSONValue::Object& others, const char* key, std::string& into) {
  if (const JSONValue* found = others.find(key)) {
    if (const std::string* text = found->as_string()) into = *text;
    // Erased after the copy, because `text` points into this entry, and also when the entry is no
    // text, so that `value` cannot store it again.
    others.erase(key);
  }
}

}  // namespace

Loan Loan::of(const std::optional<JSONValue>& value) {
  Loan loan;
  if (!value || !value->as_object()) return loan;
  loan.others = *value->as_object();
  take_text(loan.others, "borrower", loan.borrower);
  take_text(loan.others, "loanDate", loan.lent_on);
  take_text(loan.others, "returnDate", loan.back_on);
  return loan;
}

std::optional<JSONValue> Loan::value() const {
  JSONValue::Object out = others;
  if (const std::string name = loan_trimmed(borrower); !name.empty()) {
    out.set("borrower", name);
    // Days are stored only beside a borrower; clearing the name drops both.
    if (!lent_on.empty()) out.set("loanDate", lent_on);
    if (!back_on.empty()) out.set("returnDate", back_on);
  }
  if (out.empty()) return std::nullopt;
  return JSONValue(std::move(out));
}

bool Loan::is_lent() const { return !loan_trimmed(borrower).empty(); }

bool Loan::is_late(const std::string& today) const {
  // Comparing texts orders the days because year, month and day come in that order, padded with
  // zeros: "2024-05-09" is before "2024-05-10".
  return is_lent() && !back_on.empty() && back_on < today;
}

Loan Loan::lent(const std::string& name, const std::string& on,
                const std::optional<std::string>& back) const {
  // The name is kept as given and trimmed only by `value`; no planned day becomes an empty text,
  // which `value` leaves out.
  return Loan{name, on, back.value_or(""), others};
}

std::optional<Loan> Loan::returned() const {
  if (!is_lent()) return std::nullopt;
  return Loan{"", "", "", others};
}

namespace loan_days {

std::optional<Day> day(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    const char* first = text.data() + starts[i];
    const auto [end, error] = std::from_chars(first, first + lengths[i], parts[i]);
    // Parsing stops at the first character that is no digit, so "5a" as a month reads 5 but ends
    // early and is refused.
    if (error != std::errc() || end != first + lengths[i]) return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(parts[0]),
                                        std::chrono::month(static_cast<unsigned>(parts[1])),
                                        std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Numbers alone do not make a day: "2024-02-30" gets this far and is refused here.
  if (!ymd.ok()) return std::nullopt;
  return Day(ymd);
}

std::string text(Day day) {
  const std::chrono::year_month_day ymd(day);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return out;
}

// Lent on 2024-05-01 and entered on 2024-05-10 gives 2024-05-24; counting from the later day keeps
// a loan entered long afterwards from starting out late.
Day default_back(Day lent_on, Day today) { return std::max(lent_on, today) + std::chrono::days(14); }

}  // namespace loan_days

}  // namespace quillex::app
