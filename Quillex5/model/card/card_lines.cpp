// The value and item lines of one card's fields.

#include "Quillex5/model/card/card_lines.hpp"

#include <algorithm>
#include <utility>

#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app::card_lines {
namespace {

// Builds the changes that set, replace or delete one card's values and items, as lines in tables
// with tombstones beside them. Both are stamped with a device id and the caller's instant, so
// builders given the same instant mark their output alike. An item's id comes from its text and
// not from its position, which lets items_change decide by text what stays and what goes. The
// builders return a LineState and write nothing themselves; merge folds several into one for the
// caller to write.
JSONValue marked(JSONValue::Object line, const std::string& device, const std::string& at) {
  line.set("updatedAt", at);
  line.set("updatedBy", device);
  return JSONValue(std::move(line));
}
JSONValue marked(JSONValue::Object line, const AppModel& model, const std::string& at) {
  return marked(std::move(line), model.context().device_id, at);
}

core_services::Tombstone tombstone(const std::string& device, const std::string& at) {
  core_services::Tombstone gone;
  gone.deleted_at = at;
  gone.deleted_by = device;
  return gone;
}
core_services::Tombstone tombstone(const AppModel& model, const std::string& at) {
  return tombstone(model.context().device_id, at);
}

// Spaces and tabs off both ends; line breaks stay.
std::string trimmed_item(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // A last character other than a space or tab surely exists here, since a first one was found:
  // for " a b " the positions are 1 and 3, giving length 3.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string item_id(const std::string& card, const std::string& field, const std::string& text) {
  return card + "." + field + "." + core_services::Fingerprint::of(text);
}

}  // namespace

LineState value_change(const AppModel& model, const std::optional<JSONValue>& value, const std::string& card,
                       const Field& field, const std::string& at) {
  return value_change(model.context().device_id, value, card, field.id, at);
}

LineState value_change(const std::string& device, const std::optional<JSONValue>& value,
                       const std::string& card, const std::string& field, const std::string& at) {
  const std::string id = card + "." + field;
  LineState change;
  // Returning early keeps a change from holding both a tombstone and a line for the same value.
  if (!value) {
    change.tombstones[LineState::key("values", id)] = tombstone(device, at);
    return change;
  }
  JSONValue::Object line;
  line.set("cardId", card);
  line.set("fieldId", field);
  line.set("value", *value);
  change.tables["values"][id] = marked(std::move(line), device, at);
  return change;
}

LineState item_lines(const AppModel& model, const std::vector<std::string>& texts, const std::string& card,
                     const std::string& field, const std::string& at) {
  LineState lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    JSONValue::Object line;
    line.set("cardId", card);
    line.set("fieldId", field);
    line.set("text", texts[i]);
    line.set("rank", static_cast<long long>(i + 1));
    // A repeated text has the same id, so its later line replaces the earlier one: "a", "b", "a"
    // leaves b with rank 2 and a with rank 3.
    lines.tables["items"][item_id(card, field, texts[i])] = marked(std::move(line), model, at);
  }
  return lines;
}

LineState items_change(const AppModel& model, const std::vector<std::string>& texts, const std::string& card,
                       const std::string& field, const std::string& at) {
  std::vector<std::string> old;
  // Without a store, or when reading fails, the old list stays empty and the change holds the new
  // lines but no tombstones.
  if (const auto& store = model.collection().store())
    if (const auto content = attempt([&] { return store->content(card); }))
      if (const auto found = content->items.find(field); found != content->items.end()) old = found->second;

  std::vector<std::string> fresh;
  for (const std::string& text : texts)
    if (std::string kept = trimmed_item(text); !kept.empty()) fresh.push_back(std::move(kept));

  LineState change = item_lines(model, fresh, card, field, at);
  // Comparison runs against the trimmed texts: if the card holds "sf" and "old" and the new list
  // is " sf ", then "sf" is written again and only "old" gets a tombstone.
  for (const std::string& text : old) {
    const bool kept =
        std::ranges::any_of(fresh, [&](const std::string& f) { return platform_text::equal(f, text); });
    if (!kept) change.tombstones[LineState::key("items", item_id(card, field, text))] = tombstone(model, at);
  }
  return change;
}

// On the same id or key the entry of `more` wins, so the order of merging matters. Lines and
// tombstones are merged apart: neither removes the other.
void merge(LineState& into, const LineState& more) {
  for (const auto& [table, lines] : more.tables)
    for (const auto& [id, line] : lines) into.tables[table].insert_or_assign(id, line);
  for (const auto& [key, gone] : more.tombstones) into.tombstones.insert_or_assign(key, gone);
}

}  // namespace quillex::app::card_lines
