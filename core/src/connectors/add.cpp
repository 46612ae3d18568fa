/*
 * Turns a new card into lines of a change: the card itself, its field values and, when a list is
 * given, its place there. `put_card` drives the work and calls `put_value` for mapped values, then
 * images, then defaults of the fields still unnamed. The lines pass through `stamped`, so those of
 * one card share its time and author.
 */
#include "connectors/add.hpp"

#include <algorithm>

#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"

namespace quillex::connectors::add {

namespace {

// The "complements" member is left out when there are none, rather than written as an empty array.
json::Value provenance(const record::Record& record) {
  json::Object source{{"source", json::Value(record.source)}, {"id", json::Value(record.id)}};
  if (!record.complements.empty()) {
    json::Array complements;
    for (const record::Complement& complement : record.complements) {
      complements.emplace_back(
          json::Object{{"source", json::Value(complement.source)}, {"id", json::Value(complement.id)}});
    }
    source.emplace("complements", json::Value(std::move(complements)));
  }
  return json::Value(std::move(source));
}

}  // namespace

json::Value stamped(json::Object line, std::string_view at, std::string_view by) {
  line.insert_or_assign("updatedAt", json::Value(at));
  line.insert_or_assign("updatedBy", json::Value(by));
  return json::Value(std::move(line));
}

// Cards added at one moment keep their order: at 5,000 milliseconds, counts 0, 1 and 2 rank 5,000,
// 5,001 and 5,002. A time that cannot be read counts as 0.
double list_rank(std::string_view at, std::uint64_t added) {
  return static_cast<double>(instant::milliseconds(at).value_or(0)) + static_cast<double>(added);
}

void put_value(model::lines::LineState& change, std::string_view card, std::string_view field,
               const model::conversion::FieldContent& content, std::string_view at, std::string_view by) {
  const std::string key = std::string(card) + "." + std::string(field);
  const auto base = [&] {
    return json::Object{{"cardId", json::Value(card)}, {"fieldId", json::Value(field)}};
  };
  if (const auto* items = content.as_items()) {
    std::int64_t rank = 0;
    for (const std::string& text : *items) {
      json::Object line = base();
      line.emplace("text", json::Value(text));
      line.emplace("rank", json::Value(++rank));
      // The key ends in the text's fingerprint, not its rank, so equal texts in one field share a
      // key while ranks run on from 1.
      change.put("items", key + "." + fingerprint::of(text), stamped(std::move(line), at, by));
    }
    return;
  }
  const json::Value* value = content.as_value();
  // Missing or null content writes no line.
  if (!value || value->is_null()) return;
  json::Object line = base();
  line.emplace("value", *value);
  change.put("values", key, stamped(std::move(line), at, by));
}

void put_card(model::lines::LineState& change, const NewCard& card) {
  change.put("cards", card.card,
             stamped(json::Object{{"familyId", json::Value(card.family)},
                                  {"createdAt", json::Value(card.at)},
                                  {"webSource", provenance(card.record)}},
                     card.at, card.by));
  std::vector<std::string> written;
  for (const auto& [field, content] : card.mapped.values) {
    put_value(change, card.card, field, content, card.at, card.by);
    // The field is noted even when its content was null and wrote nothing, so its default does not
    // step in.
    written.push_back(field);
  }
  for (const auto& [field, name] : card.images) {
    put_value(change, card.card, field, model::conversion::FieldContent::value(json::Value(name)), card.at,
              card.by);
    written.push_back(field);
  }
  // Trashed fields, fields of unknown kind and those already named above get no default.
  for (const model::schema::Field& field : card.fields) {
    const std::optional<model::schema::FieldType> type = field.kind();
    if (field.trashed_at || !field.default_text || !type ||
        std::find(written.begin(), written.end(), field.id) != written.end()) {
      continue;
    }
    // The default is stored as text, so it is converted to the field's type; one that does not
    // convert is left out.
    const std::optional<model::conversion::FieldContent> content =
        model::conversion::convert(model::conversion::FieldContent::value(json::Value(*field.default_text)),
                                   model::schema::FieldType::Text, *type);
    if (content) put_value(change, card.card, field.id, *content, card.at, card.by);
  }
  if (card.list) {
    // Joining list and card in the key gives a card one membership line per list.
    change.put("listMembers", std::string(*card.list) + "." + std::string(card.card),
               stamped(json::Object{{"listId", json::Value(*card.list)},
                                    {"cardId", json::Value(card.card)},
                                    {"rank", json::number(card.rank)}},
                       card.at, card.by));
  }
}

}  // namespace quillex::connectors::add
