#include "csv/source.hpp"
#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::csv::import {

namespace {

using model::lines::LineState;

// The members moved in one by one (an initializer list would copy each value once more), then the mark.
template <class... Members>
json::Value marked(std::string_view at, std::string_view by, Members&&... members) {
  json::Object line;
  (line.emplace(std::forward<Members>(members)), ...);
  line.insert_or_assign("updatedAt", json::Value(at));
  line.insert_or_assign("updatedBy", json::Value(by));
  return json::Value(std::move(line));
}

using Member = std::pair<std::string, json::Value>;

void put_items(LineState& cards, const std::string& card, const std::string& field,
               const std::vector<std::string>& texts, std::string_view at, std::string_view by) {
  platform_text::KeyedSet<platform_text::Canonical> taken;
  std::uint64_t rank = 0;
  for (const std::string& text : texts) {
    if (!taken.insert(text)) continue;
    ++rank;
    cards.put("items", card + "." + field + "." + fingerprint::of(text),
              marked(at, by, Member{"cardId", card}, Member{"fieldId", field}, Member{"text", text},
                     Member{"rank", rank}));
  }
}

}  // namespace

void put_value(LineState& cards, std::string_view card, std::string_view field, json::Value value,
               std::string_view at, std::string_view by) {
  std::string id(card);
  id.push_back('.');
  id.append(field);
  cards.put(
      "values", id,
      marked(at, by, Member{"cardId", card}, Member{"fieldId", field}, Member{"value", std::move(value)}));
}

std::pair<LineState, LineState> lines(const std::vector<Family>& families,
                                      const std::map<std::uint64_t, std::string>& names, std::string_view at,
                                      std::string_view by) {
  LineState model;
  LineState cards;
  const std::optional<std::int64_t> start = instant::milliseconds(at);
  for (std::size_t n = 0; n < families.size(); ++n) {
    const Family& family = families[n];
    const std::string family_id = "csv-" + platform_text::decimal(n + 1);
    model.put("families", family_id, marked(at, by, Member{"name", family.name}, Member{"rank", n + 1}));
    std::vector<std::string> field_ids;
    for (std::size_t j = 0; j < family.columns.size(); ++j) {
      const ColumnRead& column = family.columns[j];
      field_ids.push_back(family_id + "." + platform_text::decimal(j + 1));
      json::Object line{{"familyId", json::Value(family_id)},
                        {"label", json::Value(column.label)},
                        {"type", json::Value(column.type.name())},
                        {"rank", json::Value(j + 1)}};
      if (column.title) line.emplace("role", json::Value("title"));
      if (column.type == FieldType::Choice && !column.choices.empty()) {
        json::Array choices(column.choices.begin(), column.choices.end());
        line.emplace("choices", json::Value(std::move(choices)));
      }
      if (column.type == FieldType::Stars && column.stars != 5) {
        line.emplace("options", json::object({{"stars", json::Value(column.stars)}}));
      }
      line.insert_or_assign("updatedAt", json::Value(at));
      line.insert_or_assign("updatedBy", json::Value(by));
      model.put("fields", field_ids.back(), json::Value(std::move(line)));
    }
    for (std::size_t k = 0; k < family.rows.size(); ++k) {
      const Row& row = family.rows[k];
      const std::string card_id = family_id + "-" + platform_text::decimal(k + 1);
      std::optional<std::string> created = row.creation;
      if (!created && start) created = instant::text(*start + static_cast<std::int64_t>(k));
      cards.put("cards", card_id,
                created
                    ? marked(at, by, Member{"familyId", family_id}, Member{"createdAt", std::move(*created)})
                    : marked(at, by, Member{"familyId", family_id}));
      for (const auto& [column, value] : row.values) {
        const std::string& field_id = field_ids[column];
        if (const json::Value* json = std::get_if<json::Value>(&value)) {
          put_value(cards, card_id, field_id, *json, at, by);
        } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
          put_items(cards, card_id, field_id, *texts, at, by);
        } else {
          std::vector<std::string> images;
          for (const std::uint64_t entry : std::get<std::vector<std::uint64_t>>(value)) {
            if (const auto name = names.find(entry); name != names.end()) images.push_back(name->second);
          }
          if (family.columns[column].type != FieldType::Image) {
            put_items(cards, card_id, field_id, images, at, by);
          } else if (!images.empty()) {
            put_value(cards, card_id, field_id, json::Value(images.front()), at, by);
          }
        }
      }
    }
  }
  return {std::move(model), std::move(cards)};
}

}  // namespace quillex::csv::import
