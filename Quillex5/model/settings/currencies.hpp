#pragma once

// The currencies the settings offer for prices, and how a currency is named, in the locale values are shown
// in.

#include <string>
#include <vector>

namespace quillex::app {

// "EUR", "USD", "GBP", "CHF", "CAD", "JPY", in this order.
const std::vector<std::string>& common_currencies();
// The label of a currency code: its name in the locale, first letter raised, then the code in brackets; the
// bare code when the locale has no name for it.
std::string currency_label(const std::string& code);
// The ISO currencies the locale names, but the common ones, sorted by label; worked out once per process.
const std::vector<std::string>& other_currencies();

}  // namespace quillex::app
