/*
 * Distributes the data of a record over the fields of a family and turns them into field values.
 * `DataRoles::decode` gives the table that `map` walks: its entries are taken in order against one
 * working slot per usable field, so earlier entries reach the single-value fields first. Slots
 * hold raw texts until the walk ends, because later data may still be added; only then are
 * duplicates dropped and the texts joined. Data that found no field are reported, with a role that
 * could hold them if there is one.
 */
#include "connectors/mapping.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::connectors::mapping {

namespace {

using model::schema::Field;
using model::schema::FieldType;
using record::Datum;

bool takes_texts(FieldType type) {
  return type == FieldType::Text || type == FieldType::LongText || type == FieldType::Tags;
}

// What a field holds while the record is mapped.
struct Slot {
  // Points into the caller's list of fields, which must outlive the slot.
  const Field* field;
  FieldType type;
  std::vector<std::string> texts;
  std::optional<json::Value> value;
  std::optional<std::string> image;
  std::vector<std::string> keys;

  bool empty() const { return texts.empty() && !value && !image; }

  // Whether the field takes the datum, and takes it.
  bool take(const Datum& datum) {
    if (const auto* image_datum = std::get_if<Datum::Image>(&datum.value)) {
      if (type != FieldType::Image || !empty()) return false;
      image = image_datum->url;
      return true;
    }
    if (takes_texts(type)) {
      std::vector<std::string> given = datum.texts();
      // A datum without texts is refused, so that the next role of its chain gets a chance.
      if (given.empty() || (!empty() && texts.empty())) return false;
      texts.insert(texts.end(), given.begin(), given.end());
      return true;
    }
    if (!empty()) return false;
    // A failed conversion leaves `value` unset, so the field stays free for a later datum.
    value = value_for(datum, type, field->choices);
    return value.has_value();
  }
};

// The fields that take part, by rank, then label.
std::vector<Slot> slots_of(const std::vector<Field>& fields) {
  std::vector<Slot> slots;
  for (const Field& field : fields) {
    const std::optional<FieldType> type = field.kind();
    if (field.trashed_at || !type) continue;
    slots.push_back({&field, *type, {}, {}, {}, {}});
  }
  // Ranks are compared both ways so that equal ones fall through to the label; the stable sort
  // keeps the given order when labels tie too. `map` relies on this order to choose among fields
  // of one role.
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
    if (a.field->rank < b.field->rank) return true;
    if (b.field->rank < a.field->rank) return false;
    return platform_text::compare(a.field->label, b.field->label) < 0;
  });
  return slots;
}

// Whether a field of the type could take the datum: the role offered for a datum no field takes.
bool could_take(const Datum& datum, FieldType type) {
  if (std::holds_alternative<Datum::Image>(datum.value)) return type == FieldType::Image;
  if (takes_texts(type)) return true;
  // No choices are passed, so a choice type never makes a role worth offering.
  return value_for(datum, type, {}).has_value();
}

// Walks the chain as `map` does, but against the types a role allows, not the fields present. Role
// ids absent from `roles` are passed over.
std::optional<std::string> offered_role(const Datum& datum, const DataRole& entry,
                                        const std::vector<model::roles::Role>& roles) {
  for (const std::string& role_id : entry.roles) {
    const auto role = std::find_if(roles.begin(), roles.end(), [&](const model::roles::Role& candidate) {
      return platform_text::equal(candidate.id, role_id);
    });
    if (role == roles.end()) continue;
    for (const FieldType type : role->types) {
      if (could_take(datum, type)) return role_id;
    }
  }
  return std::nullopt;
}

// Keeps the first spelling of each text, in the order given.
std::vector<std::string> once_each(const std::vector<std::string>& texts) {
  platform_text::KeyedSet<platform_text::Canonical> taken;
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    if (taken.insert(text)) kept.push_back(text);
  }
  return kept;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

}  // namespace

// All or nothing: one entry without a text key or an array of text roles refuses the whole
// document. An empty "data" array is valid and maps nothing.
std::optional<DataRoles> DataRoles::decode(std::string_view document) {
  std::optional<json::Read> read = json::parse(document);
  if (!read || !read->as_object()) return std::nullopt;
  const json::Read* data = read->get("data");
  if (!data || !data->as_array()) return std::nullopt;
  DataRoles roles;
  for (const json::Read& item : *data->as_array()) {
    const json::Read* key = item.get("key");
    const json::Read* chain = item.get("roles");
    if (!item.as_object() || !key || !key->as_string() || !chain || !chain->as_array()) return std::nullopt;
    DataRole entry{*key->as_string(), {}};
    for (const json::Read& role : *chain->as_array()) {
      if (!role.as_string()) return std::nullopt;
      entry.roles.push_back(*role.as_string());
    }
    roles.entries.push_back(std::move(entry));
  }
  return roles;
}

std::optional<json::Value> value_for(const Datum& datum, FieldType type,
                                     const std::vector<std::string>& choices) {
  if (std::holds_alternative<Datum::Image>(datum.value)) return std::nullopt;
  switch (type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Tags: {
      const std::vector<std::string> texts = datum.texts();
      if (texts.empty()) return std::nullopt;
      return json::Value(joined(once_each(texts), ", "));
    }
    case FieldType::Choice:
      // Texts are tried in the datum's order and compared folded; the choice is returned as the
      // field spells it, not as the source does.
      for (const std::string& text : datum.texts()) {
        const std::string folded = model::folding::fold(text);
        for (const std::string& choice : choices) {
          if (model::folding::fold(choice) == folded) return json::Value(choice);
        }
      }
      return std::nullopt;
    case FieldType::Number:
    case FieldType::Price: {
      std::optional<double> number;
      if (const auto* text = std::get_if<std::string>(&datum.value))
        number = model::conversion::number_of_text(*text);
      if (const auto* own = std::get_if<double>(&datum.value)) number = *own;
      // A date gives its year alone: May 1987 becomes 1987.
      if (const auto* date = std::get_if<record::PartialDate>(&datum.value))
        number = static_cast<double>(date->year);
      // JSON has no form for infinity or NaN.
      if (!number || !std::isfinite(*number)) return std::nullopt;
      return json::number(*number);
    }
    case FieldType::Date: {
      if (const auto* text = std::get_if<std::string>(&datum.value)) {
        std::optional<std::string> day = model::conversion::date(
            model::conversion::FieldContent::value(json::Value(*text)), FieldType::Text);
        if (day) return json::Value(*day);
      }
      // A date from which `day_text` gives nothing leaves the field without a value.
      if (const auto* date = std::get_if<record::PartialDate>(&datum.value)) {
        if (std::optional<std::string> day = date->day_text()) return json::Value(*day);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

MappedRecord map(const record::Record& record, std::optional<std::string_view> code,
                 const std::vector<Field>& fields, const DataRoles& data_roles,
                 const std::vector<model::roles::Role>& roles) {
  std::vector<Slot> slots = slots_of(fields);
  MappedRecord mapped;
  for (const DataRole& entry : data_roles.entries) {
    const std::optional<Datum> datum = record.datum(entry.key, code);
    if (!datum) continue;
    Slot* taker = nullptr;
    // Only the first slot of each role is asked; if it refuses, the next role of the chain is
    // tried. The pointer kept in `taker` stays valid because `slots` does not grow during the
    // walk.
    for (const std::string& role : entry.roles) {
      const auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& candidate) {
        return candidate.field->role && platform_text::equal(*candidate.field->role, role);
      });
      if (slot != slots.end() && slot->take(*datum)) {
        taker = &*slot;
        break;
      }
    }
    if (taker) {
      taker->keys.push_back(entry.key);
    } else {
      mapped.not_taken.push_back({entry.key, offered_role(*datum, entry, roles)});
    }
  }
  for (const Slot& slot : slots) {
    if (slot.empty()) continue;
    const std::string& id = slot.field->id;
    // Keys are added only when a slot took the datum, so each filled field lists the data that
    // went into it, in table order.
    mapped.sources.emplace_back(id, slot.keys);
    if (slot.image) {
      mapped.images.emplace_back(id, *slot.image);
    } else if (slot.value) {
      mapped.values.emplace_back(id, model::conversion::FieldContent::value(*slot.value));
    } else {
      // One datum "Ann" and another with "Ann" and "Bob", merged into one field, are three texts
      // here and two after `once_each`: a tags field gets two items, a text field "Ann, Bob", a
      // long text field one name a line.
      std::vector<std::string> texts = once_each(slot.texts);
      if (slot.type == FieldType::Tags) {
        mapped.values.emplace_back(id, model::conversion::FieldContent::items(std::move(texts)));
      } else {
        mapped.values.emplace_back(id, model::conversion::FieldContent::value(json::Value(
                                           joined(texts, slot.type == FieldType::LongText ? "\n" : ", "))));
      }
    }
  }
  return mapped;
}

}  // namespace quillex::connectors::mapping
