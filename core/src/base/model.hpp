#pragma once

// The family and field records that the application receives.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/problem.hpp"
#include "model/schema.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::model {

// A family as the sidebar and the card show it.
struct BaseFamily {
  std::string id;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  double rank = 0;
  // The canonical JSON of the family's display settings ("{}" for the default settings).
  std::string display;

  // The category is not passed on.
  static BaseFamily from(const quillex::model::schema::Family& family);
};

// A field of a family as the card and the layout builder show it.
struct BaseField {
  std::string id;
  std::string family_id;
  std::string label;
  std::string type_name;
  double rank = 0;
  std::optional<std::string> role;
  std::vector<std::string> choices;
  std::optional<std::string> trashed_at;
  bool mandatory = false;
  std::optional<std::string> default_text;
  bool auto_complete = false;
  std::int64_t stars = 5;

  static BaseField from(const quillex::model::schema::Field& field);
};

// A line by its id, for what the sidebar shows with more in it than its name: a list, a folder of lists.
struct BaseLine {
  std::string id;
  // The line in canonical JSON.
  std::string line;

  friend bool operator==(const BaseLine&, const BaseLine&) = default;
};

// The field under the id as the store holds it: none when there is no line or the line is no field.
store::sqlite::Result<std::optional<quillex::model::schema::Field>> field_of(store::CollectionStore& store,
                                                                             std::string_view field_id);

// The canonical JSON of the lines that the model file gives a new collection, every line marked (at, by):
// with or without its sample cards, and only the named families (ids as the file writes them) when
// `families` is given. Refused with "not a model of collection" when the bytes are not a model.
std::expected<std::string, BaseProblem> collection_model_lines(
    std::string_view model, std::string_view at, std::string_view by, bool with_samples,
    const std::optional<std::vector<std::string>>& families);

// The fields under the ids, in their order; ids without a field line are left out, an id given twice gives
// its field twice. A failed read gives no field at all.
store::sqlite::Result<std::vector<quillex::model::schema::Field>> fields_of(
    store::CollectionStore& store, std::span<const std::string> field_ids);

}  // namespace quillex::base::model
