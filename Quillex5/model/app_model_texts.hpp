#pragma once

// The texts a window model writes into its status line and titles, by dotted key, with their placeholders
// filled: "{title}: {count}, in {duration}" filled with {"title", "Books"} … A missing key gives the key.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quillex::app::texts {

std::string text(std::string_view key);
std::string filled(std::string_view key,
                   std::initializer_list<std::pair<std::string_view, std::string>> values);
// A whole number with the digits grouped by thousands: 100000 → "100,000".
std::string whole_number(std::int64_t n);

}  // namespace quillex::app::texts
