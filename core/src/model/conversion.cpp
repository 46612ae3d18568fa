#include "model/conversion.hpp"

#include <string>

#include "instant.hpp"

namespace quillex::model::conversion {

bool is_date(std::string_view text) {
  std::string midnight(text);
  midnight += "T00:00:00.000Z";
  return instant::milliseconds(midnight).has_value();
}

}  // namespace quillex::model::conversion
