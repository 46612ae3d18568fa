#pragma once

// The entries of a value of the older editions that held several of them, split on ";" (a semicolon of an
// entry was written "&#59").

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::import {

// Each entry once (canonically equal entries are one, the first form kept), trimmed, in the order of
// its first piece; empty pieces and "null" are passed over.
std::vector<std::string> list_entries(std::span<const std::string_view> pieces);

}  // namespace quillex::import
