#include "connectors/record.hpp"

#include "model/conversion.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::connectors::record {

std::optional<std::string> PartialDate::day_text() const {
  if (!month || !day) return std::nullopt;
  std::string text = platform_text::padded(year, 4);
  text += '-';
  text += platform_text::padded(*month, 2);
  text += '-';
  text += platform_text::padded(*day, 2);
  if (!model::conversion::is_date(text)) return std::nullopt;
  return text;
}

}  // namespace quillex::connectors::record
