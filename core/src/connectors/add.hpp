#pragma once

// A chosen web record turned into the lines of a new card: the card with its provenance, its values and
// elements, the fields' defaults and its membership of a simple list. Nothing is written here: the lines go
// into the change that the caller writes once for all the cards of an add.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/mapping.hpp"
#include "connectors/record.hpp"
#include "model/conversion.hpp"
#include "model/lines.hpp"
#include "model/schema.hpp"

namespace quillex::connectors::add {

struct NewCard {
  std::string_view card;
  std::string_view family;
  const record::Record& record;
  const mapping::MappedRecord& mapped;
  // The field id and stored name of each image that came.
  const std::vector<std::pair<std::string, std::string>>& images;
  const std::vector<model::schema::Field>& fields;
  std::optional<std::string_view> list;
  double rank = 0;
  std::string_view at;
  std::string_view by;
};

void put_card(model::lines::LineState& change, const NewCard& card);

// The milliseconds of `at` (0 when it is no instant) plus the cards this add has already added.
double list_rank(std::string_view at, std::uint64_t added);

// One field's content: a value line, or one item line per text; null and no items write nothing.
void put_value(model::lines::LineState& change, std::string_view card, std::string_view field,
               const model::conversion::FieldContent& content, std::string_view at, std::string_view by);

// The line with "updatedAt" and "updatedBy".
json::Value stamped(json::Object line, std::string_view at, std::string_view by);

}  // namespace quillex::connectors::add
