#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillex {

// A place "{name}" of a text and the value put there.
using PlaceValue = std::pair<std::string_view, std::string_view>;

// `pattern` with each place "{name}" that `values` names replaced by its value, in one pass over the pattern:
// a value is put in as it is, never searched for places itself, so a value holding "{name}" stays whole.
// Places no value names stay as written; of two values of one name the later serves.
std::string fill_places(std::string_view pattern, std::span<const PlaceValue> values);

}  // namespace quillex
