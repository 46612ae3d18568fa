#pragma once

// The project of an older edition turned into the model of a new collection: one family per mask, one
// field per mask item of a known kind, a card layout per mask with sheets, and the folders and lists of
// the old panel of filters. Ids are the old names: family = mask name, field = mask name "." db_name,
// list = "list." old id, folder = "folder." old id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editions/project.hpp"
#include "json/value.hpp"
#include "model/layout.hpp"
#include "model/lines.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"

namespace quillex::import::quillex4::conversion {

using model::schema::FieldType;

// The text the old model shows: "@key" looked up by its lower-cased key (else the key made readable),
// any other text by "=" and the text (else itself).
std::string label(std::string_view text, const project::Labels& labels);
// The new type of a mask item, from its "reserved_class"; nothing for an item that is no field.
std::optional<FieldType> field_type(const json::Value* item);
// (key, label) of a choice item, in the order of its "list_values" (else of its labels, sorted).
std::vector<std::pair<std::string, std::string>> choice_labels(const json::Value& item,
                                                               const project::Labels& labels);
std::string gallery_label(std::string_view language);
bool is_known_family(std::string_view kind);
// The highest "rank" of the family's fields.
std::optional<double> last_rank(const model::lines::LineState& lines, std::string_view family);
// The line with the import's mark under (table, id).
void put_line(model::lines::LineState& lines, std::string_view table, std::string_view id, json::Object line);
std::string trim_braces(std::string_view text);
// The symbol of an old list icon ("…/icons/book_author.png" → "person").
std::optional<std::string> list_icon(std::string_view path);

// The family, families, fields and lists lines of the project.
model::lines::LineState model(const json::Value& project, const project::Labels& labels,
                              std::string_view language);

// (column of the old tables, list id) of the lists whose members were chosen by hand.
std::vector<std::pair<std::string, std::string>> simple_lists(const json::Value& project);

// ---- The panel of lists and filters.

struct FamilyName {
  std::string id;
  std::string name;
};

struct Lists {
  std::vector<model::lists::CardList> lists;
  std::vector<model::lists::ListFolder> folders;
  // The families that need a "wished" checkbox for the old wishlist.
  std::vector<std::string> wished;
};

struct FilterEntry {
  std::string field;
  std::int64_t code = 0;
  std::string value;
};

// Field ids of the new model with their types.
using FieldTypes = platform_text::KeyedMap<FieldType>;

Lists lists(const json::Value* panel, std::span<const FamilyName> families, FieldTypes fields,
            const project::Labels& labels);
// The new field an old name stands for in a family: "@loan" its loan field, else family "." name.
std::optional<std::string> resolve_field(std::string_view name, std::string_view family,
                                         const FieldTypes& fields);
// A filter entry as a condition on a family's field; nothing when the field, the code or the type refuses.
std::optional<model::lists::Condition> condition_of_entry(const FilterEntry& entry, const FieldTypes& fields,
                                                          std::string_view family);

// ---- Card layouts.

// The tabs of a mask's "N3_MaskLayout_Sheets", their fields found by db_name in `codes`.
std::vector<model::layout::NestedTab> tabs(std::span<const json::Value> sheets,
                                           const platform_text::KeyedMap<std::string>& codes,
                                           std::string_view language, const project::Labels& labels);

}  // namespace quillex::import::quillex4::conversion
