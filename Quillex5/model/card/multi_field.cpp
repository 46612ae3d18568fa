// One row of the editor of several chosen cards: the state it reads and the changes it prepares.

#include "Quillex5/model/card/multi_field.hpp"

#include <algorithm>
#include <cmath>

#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/display.hpp"

namespace quillex::app::multi_field {

using model::schema::FieldType;

namespace {

// Inner blanks stay: "  a b " has its first kept character at 2 and its last at 4, so three
// characters, "a b", are returned. Once a first kept character is found a last one exists too, so
// the length needs no test of its own.
std::string multi_trimmed(const std::string& text, const char* blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

const char* const line_blanks = " \t\r\n\v\f";

void erase_all(std::vector<std::string>& texts, const std::string& text) { std::erase(texts, text); }

}  // namespace

// The order of the tests decides: without a summary nothing else is looked at, and common fields
// that are an empty list win over any search. One family without a search gives the layout even
// when `listed` is empty.
Content content_of(const std::optional<CardsSummary>& summary,
                   const std::optional<std::vector<Field>>& common, const std::vector<Field>& listed,
                   const std::string& search) {
  if (!summary) return Content::Reading;
  if (common && common->empty()) return Content::NoCommonField;
  if (!common && search.empty()) return Content::Layout;
  return listed.empty() ? Content::NoResult : Content::List;
}

std::vector<Field> listed_fields(const std::optional<std::vector<Field>>& common,
                                 const std::vector<Field>& fields, const std::string& search) {
  const std::vector<Field>& all = common ? *common : fields;
  if (search.empty()) return all;
  // The search is folded once, and each label is folded the same way before the substring test, so
  // both sides compare in one form.
  const std::string wanted = core_services::Folding::fold(search);
  std::vector<Field> kept;
  for (const Field& field : all)
    if (core_services::Folding::fold(field.label).find(wanted) != std::string::npos) kept.push_back(field);
  return kept;
}

Editor editor_of(const Field& field) {
  // A field whose type is not known gets no editor, just like images, galleries and loans;
  // `can_clear` is then false for it too.
  const auto type = field.kind();
  if (!type) return Editor::None;
  switch (*type) {
    case FieldType::Choice:
      return Editor::Choice;
    case FieldType::Checkbox:
      return Editor::Checkbox;
    case FieldType::Stars:
      return Editor::Stars;
    case FieldType::Tags:
      return Editor::Tags;
    case FieldType::Image:
    case FieldType::Gallery:
    case FieldType::Loan:
      return Editor::None;
    // Types not named above are edited as text, and their typed text goes through `stage`, which
    // converts it to the type.
    default:
      return Editor::Text;
  }
}

std::optional<std::optional<JSONValue>> Row::pending() const {
  const auto found = edit.values.find(field.id);
  if (found == edit.values.end()) return std::nullopt;
  // The outer optional tells whether there is an entry, the inner one what it holds. An entry
  // holding none comes back as a filled outer optional, so callers must test both levels to tell a
  // clear from no change.
  return found->second;
}

std::optional<std::string> Row::common_whole_text() const {
  const auto value = common();
  if (!value) return std::nullopt;
  return core_services::Display::text(*value);
}

std::optional<std::string> Row::common_text() const {
  const auto whole = common_whole_text();
  if (!whole) return std::nullopt;
  return std::string(model::field_limits::FieldLimits::embedded().shown(*whole));
}

bool Row::can_clear() const {
  switch (editor_of(field)) {
    // Tags are changed through the added and removed lists, not through `edit.values`, so they can
    // be cleared as soon as the summary lists items for the field.
    case Editor::Tags:
      return summary.items.contains(field.id);
    case Editor::None:
      return false;
    default: {
      const auto change = pending();
      // A field whose pending change is already a clear offers no second one.
      return !empty() && !(change && !*change);
    }
  }
}

std::string Row::draft() const {
  const auto change = pending();
  if (!change) return common_text().value_or("");
  return *change ? core_services::Display::text(**change) : "";
}

std::string Row::prompt() const {
  const auto change = pending();
  if (change && !*change) return phrases::text("multi.willClear");
  return mixed() ? phrases::text("multi.differentValues") : "";
}

std::string Row::choice() const {
  // The pending change goes before what the cards hold, and a pending clear reads as "", the
  // picker's entry for none. The mixed marker shows only while nothing is pending.
  if (const auto change = pending()) return *change ? core_services::Display::text(**change) : "";
  if (const auto value = common()) return core_services::Display::text(*value);
  return mixed() ? mixed_marker : "";
}

bool Row::checked() const {
  const auto change = pending();
  // A pending clear replaces the common value by none, so the box shows unchecked even where all
  // cards hold true.
  const std::optional<JSONValue> value = change ? *change : common();
  return value && value->as_bool() && *value->as_bool();
}

std::int64_t Row::stars() const {
  const auto change = pending();
  const std::optional<JSONValue> value = change ? *change : common();
  const double* number = value ? value->as_number() : nullptr;
  // The fraction is dropped, so 3.7 fills three stars. Infinity and NaN give 0, because casting
  // them to an integer is undefined.
  return number && std::isfinite(*number) ? static_cast<std::int64_t>(std::trunc(*number)) : 0;
}

void clear(MultiEdit& edit, const Row& row) {
  if (editor_of(row.field) == Editor::Tags) {
    // Tags waiting to be put on are dropped first, or the clear would still add them to every
    // card.
    edit.added.erase(row.field.id);
    std::vector<std::string> all;
    if (const auto present = row.summary.items.find(row.field.id); present != row.summary.items.end())
      for (const auto& tag : present->second) all.push_back(tag.text);
    edit.removed[row.field.id] = std::move(all);
    return;
  }
  // The entry stays in the map holding none, which means a clear; erasing it would mean no change.
  edit.values[row.field.id] = std::nullopt;
}

void stage(MultiEdit& edit, const Row& row, const std::string& typed) {
  const std::string text = multi_trimmed(typed, line_blanks);
  const auto type = row.field.kind();
  const auto common = row.common_text();
  // The comparison uses the cut text because the editor starts from that text: leaving a long
  // value untouched must not store its shortened form. Both sides are trimmed, so typing " 4 "
  // where all cards hold "4" leaves no change.
  if (text.empty() || !type || (common && multi_trimmed(*common, line_blanks) == text)) {
    edit.values.erase(row.field.id);
    return;
  }
  if (type == FieldType::Url) {
    edit.values[row.field.id] = JSONValue(core_services::WebAddressRule::completed(text));
    return;
  }
  using model::conversion::FieldContent;
  // The text is converted as if a text field changed to this type, so typing obeys the rules of
  // that conversion.
  const auto converted =
      core_services::Conversion::convert(FieldContent::value(json::Value(text)), FieldType::Text, *type);
  const json::Value* value = converted ? converted->as_value() : nullptr;
  if (!value || value->is_null()) {
    edit.values.erase(row.field.id);
    return;
  }
  edit.values[row.field.id] = JSONValue::from(*value);
}

void choose(MultiEdit& edit, const Row& row, const std::string& choice) {
  if (choice == mixed_marker)
    edit.values.erase(row.field.id);
  else if (choice.empty())
    edit.values[row.field.id] = std::nullopt;
  else
    edit.values[row.field.id] = JSONValue(choice);
}

void check(MultiEdit& edit, const Row& row, bool on) {
  edit.values[row.field.id] = on ? std::optional(JSONValue(true)) : std::nullopt;
}

void set_stars(MultiEdit& edit, const Row& row, std::int64_t stars) {
  edit.values[row.field.id] = JSONValue(static_cast<double>(stars));
}

void put_tag(MultiEdit& edit, const Field& field, const std::string& tag) {
  edit.added[field.id].push_back(tag);
}

// A tag marked for removal is unmarked; any other is marked and leaves the added list, so one tag
// is not both put on and taken off.
void toggle_removal(MultiEdit& edit, const Field& field, const std::string& tag) {
  auto& removed = edit.removed[field.id];
  if (std::ranges::find(removed, tag) != removed.end()) {
    erase_all(removed, tag);
    return;
  }
  removed.push_back(tag);
  if (const auto added = edit.added.find(field.id); added != edit.added.end()) erase_all(added->second, tag);
}

void drop_added(MultiEdit& edit, const Field& field, const std::string& tag) {
  if (const auto added = edit.added.find(field.id); added != edit.added.end()) erase_all(added->second, tag);
}

bool add_tag(MultiEdit& edit, const Field& field, const std::string& typed) {
  const std::string tag = multi_trimmed(typed, " \t");
  if (tag.empty()) return false;
  auto& added = edit.added[field.id];
  // The match is exact, so "Blue" and "blue" count as two tags.
  if (std::ranges::find(added, tag) != added.end()) return false;
  added.push_back(tag);
  // Putting a tag on takes back its pending removal.
  if (const auto removed = edit.removed.find(field.id); removed != edit.removed.end())
    erase_all(removed->second, tag);
  return true;
}

TagList tags(const Row& row, std::int64_t shown) {
  std::vector<CardsSummary::ItemCount> present;
  if (const auto found = row.summary.items.find(row.field.id); found != row.summary.items.end())
    present = found->second;
  const auto list = [&](const std::map<std::string, std::vector<std::string>>& lists) {
    const auto found = lists.find(row.field.id);
    return found == lists.end() ? std::vector<std::string>{} : found->second;
  };
  const std::vector<std::string> added = list(row.edit.added), removed = list(row.edit.removed);
  const auto holds = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::find(texts, text) != texts.end();
  };
  const auto count = static_cast<std::int64_t>(present.size());
  // The summary's order is kept while all tags fit. Otherwise the most carried come first, and
  // equal counts go by text, so the cut falls at the same place on each call.
  if (shown < count)
    std::ranges::stable_sort(present, [](const auto& a, const auto& b) {
      return a.cards != b.cards ? a.cards > b.cards : a.text < b.text;
    });
  TagList out;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto& tag = present[static_cast<std::size_t>(i)];
    const bool taken_off = holds(removed, tag.text);
    // A tag taken off is listed even past the limit, so that its removal can still be seen and
    // taken back.
    if (i >= shown && !taken_off) continue;
    out.listed.push_back(
        TagChip{tag.text, tag.cards, tag.cards == row.summary.count || holds(added, tag.text), taken_off});
  }
  // An added tag that some card carries already has its chip above, marked as on all. The others
  // are listed once each, since `put_tag` does not check for repeats.
  for (const std::string& text : added)
    if (std::ranges::find(present, text, &CardsSummary::ItemCount::text) == present.end() &&
        !holds(out.added, text))
      out.added.push_back(text);
  out.others = std::max<std::int64_t>(0, count - shown);
  return out;
}

}  // namespace quillex::app::multi_field
