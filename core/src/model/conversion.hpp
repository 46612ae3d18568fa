#pragma once

#include <string_view>

namespace quillex::model::conversion {

// Whether the text is a day text (YYYY-MM-DD, "-" before a negative year) that names a real day.
bool is_date(std::string_view text);

}  // namespace quillex::model::conversion
