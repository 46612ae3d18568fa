#pragma once

// Which field of a family receives which datum of a record. Each data key has a chain of field roles, most
// precise first ("credits.writer": "writer", then "people"); the first field of a role in the chain that
// takes the datum gets it. Texts merge into text, long text and tags fields; other types hold one value.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/record.hpp"
#include "model/conversion.hpp"
#include "model/roles.hpp"
#include "model/schema.hpp"

namespace quillex::connectors::mapping {

struct DataRole {
  std::string key;
  std::vector<std::string> roles;
};

struct DataRoles {
  std::vector<DataRole> entries;

  // The "data" array of the catalogue document.
  static std::optional<DataRoles> decode(std::string_view document);
};

struct NotTaken {
  std::string key;
  std::optional<std::string> role;
  bool operator==(const NotTaken&) const = default;
};

struct MappedRecord {
  std::vector<std::pair<std::string, model::conversion::FieldContent>> values;
  std::vector<std::pair<std::string, std::string>> images;
  std::vector<NotTaken> not_taken;
  std::vector<std::pair<std::string, std::vector<std::string>>> sources;
};

// The value a datum gives a field of a type other than text, long text and tags; nothing when it fits not.
std::optional<json::Value> value_for(const record::Datum& datum, model::schema::FieldType type,
                                     const std::vector<std::string>& choices);

MappedRecord map(const record::Record& record, std::optional<std::string_view> code,
                 const std::vector<model::schema::Field>& fields, const DataRoles& data_roles,
                 const std::vector<model::roles::Role>& roles);

}  // namespace quillex::connectors::mapping
