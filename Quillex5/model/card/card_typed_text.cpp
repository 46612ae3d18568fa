// Typed text: the registry of fields holding uncommitted text, what a text stores, its draft and its commit.

#include "Quillex5/model/card/card_typed_text.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app::typed_text {
namespace {

// The whole text read as a number in the C locale: no white space before, nothing after, finite.
std::optional<double> c_number(const std::string& text) {
  // A locale of its own keeps the decimal mark a dot whatever locale the process runs in. It is
  // created once, on the first call, and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (text.empty() || platform_text::is_whitespace_character(text)) return std::nullopt;
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double number = strtod_l(start, &end, c_locale);
  // `strtod_l` stops at the first character it cannot use, so the end must be the end of the whole
  // text: "12abc" stops after two characters and is refused rather than read as 12.
  if (end != start + text.size() || end == start) return std::nullopt;
  // "inf", "nan" and overflows read, but a value no JSON writer keeps is no number for a field.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::string trimmed(const std::string& text) { return std::string(platform_text::trim_whitespace(text)); }

// The draft key of a card's field: the line id of its value.
std::string draft_key(const Field& field, const std::string& card) { return card + "." + field.id; }

// Refused content leaves any earlier draft as it is. The draft is the same kind of line change for
// items or for a value, stamped with one time for both the change and its record, and a failure to
// keep it is not reported to the caller.
void keep_content(const Content& content, const Field& field, const std::string& card, AppModel& model) {
  const auto& collection = model.collection().id();
  if (!collection || content.kind == Content::Kind::Refused) return;
  const std::string at = model.context().scheduling.clock->now_text();
  const LineState change = content.kind == Content::Kind::Items
                               ? card_lines::items_change(model, content.items, card, field.id, at)
                               : card_lines::value_change(model, content.value, card, field, at);
  if (const auto drafts = model.context().library->drafts())
    attempt([&] { drafts->keep(change.json().canonical(), at, *collection, draft_key(field, card)); });
}

}  // namespace

Fields& Fields::shared() {
  // Never deleted, so fields that withdraw while the program's static objects are being destroyed
  // still find a live registry.
  static Fields* fields = new Fields;
  return *fields;
}

void Fields::enrol(const std::string& id, std::optional<std::string> card, bool differs,
                   std::function<void()> commit) {
  // The commit is replaced on each call, even when the state is unchanged, as a new function may
  // carry newer text. The states are touched only when the card or `differs` changes, so typing on
  // in a field that already differs causes no further change there.
  commits_[id] = std::move(commit);
  const State state{std::move(card), differs};
  const auto found = states_().find(id);
  if (found != states_().end() && found->second == state) return;
  states_.change([&](auto& states) { states[id] = state; });
}

void Fields::forget(const std::string& id) {
  commits_.erase(id);
  if (states_().contains(id)) states_.change([&](auto& states) { states.erase(id); });
}

bool Fields::differs(const std::string& card) const {
  for (const auto& [id, state] : states_())
    if (state.card == card && state.differs) return true;
  return false;
}

// Works from a list of ids and looks each one up again, because a commit may enrol or forget
// fields, which would upset a loop over the map itself. An id forgotten in the meantime is
// skipped.
void Fields::run(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const auto found = commits_.find(id);
    if (found == commits_.end()) continue;
    // Copied before the call: a commit that forgets its own field would otherwise destroy the
    // function while it runs.
    const std::function<void()> commit = found->second;
    commit();
  }
}

// Commits the card's fields whether or not their text differs. Fields enrolled without a card are
// reached only by `commit_all`.
void Fields::commit(const std::string& card) {
  std::vector<std::string> ids;
  for (const auto& [id, state] : states_())
    if (state.card == card) ids.push_back(id);
  run(ids);
}

void Fields::commit_all() {
  std::vector<std::string> ids;
  for (const auto& [id, commit] : commits_) ids.push_back(id);
  run(ids);
}

Content content_of(const std::string& text, const Field& field) {
  const auto type = field.kind();
  if (type == model::schema::FieldType::Tags) {
    Content out{Content::Kind::Items, std::nullopt, {}};
    std::size_t start = 0;
    while (start <= text.size()) {
      // Without a further semicolon `find` gives `npos`, cut here to the length so the last piece
      // is taken too. "a;;b" gives "a" and "b", and an empty text gives an empty list. Pieces are
      // not trimmed one by one: "a; b" gives "a" and " b".
      const std::size_t end = std::min(text.find(';', start), text.size());
      if (end > start) out.items.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  // Tested before the number kinds, so that emptying a number field removes its value instead of
  // being refused as not a number.
  if (text.empty()) return {Content::Kind::Value, std::nullopt, {}};
  if (type == model::schema::FieldType::Number || type == model::schema::FieldType::Price) {
    std::string dotted = text;
    // Either mark is taken as the decimal one: "3,5" reads as 3.5, while "1.234,5" becomes
    // "1.234.5" and is refused.
    std::ranges::replace(dotted, ',', '.');
    const auto number = c_number(dotted);
    if (!number) return {};
    return {Content::Kind::Value, JSONValue(*number), {}};
  }
  if (type == model::schema::FieldType::Url)
    return {Content::Kind::Value, JSONValue(core_services::WebAddressRule::completed(text)), {}};
  return {Content::Kind::Value, JSONValue(text), {}};
}

// Uses the same trimming and conversion as `commit`, so the draft holds what a commit of the same
// text would store. While the text of a number field cannot be read, the last readable draft
// stays.
void keep(const std::string& text, const Field& field, const std::string& card, AppModel& model) {
  keep_content(content_of(trimmed(text), field), field, card, model);
}

void keep_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card,
                AppModel& model) {
  keep_content({Content::Kind::Value, value, {}}, field, card, model);
}

void forget(const Field& field, const std::string& card, AppModel& model) {
  const auto& collection = model.collection().id();
  const auto drafts = model.context().library->drafts();
  if (!collection || !drafts) return;
  attempt([&] { drafts->forget(*collection, draft_key(field, card)); });
}

// Returns the text the field should go on showing: the completed address for an address field,
// otherwise the text exactly as typed, outer spaces included, even though the stored value is
// trimmed.
std::string commit(const std::string& text, const Field& field, const std::string& card, AppModel& model,
                   std::optional<Refusal>& refusal) {
  const std::string written = trimmed(text);
  const Content content = content_of(written, field);
  switch (content.kind) {
    case Content::Kind::Items:
      // The draft goes only once the write reports success; until then it remains the kept copy of
      // what was typed.
      if (card_changes::set_items(model, content.items, field, card)) forget(field, card, model);
      break;
    case Content::Kind::Value:
      if (card_changes::set_value(model, content.value, field, card)) forget(field, card, model);
      break;
    case Content::Kind::Refused: {
      // The user is told that this text was not kept: no draft stands for it.
      forget(field, card, model);
      Writing& writing = model.writing();
      std::string said = phrases::filled("windows.cardNotANumber", {{"field", field.label}});
      // Taken before the status is replaced below, and carried over from an earlier refusal. If
      // the status was "Ready" and two texts in a row are refused, `before` is still "Ready", not
      // the first refusal's message.
      refusal = Refusal{said, refusal ? refusal->before : writing.status()};
      writing.say_of_chosen(std::move(said));
      return text;
    }
  }
  // Reached for items and values only: a text that could be read ends the earlier refusal,
  // whatever the write returned.
  withdraw(refusal, model);
  return field.kind() == model::schema::FieldType::Url ? core_services::WebAddressRule::completed(written)
                                                       : text;
}

void commit_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card,
                  AppModel& model) {
  if (card_changes::set_value(model, value, field, card)) forget(field, card, model);
}

void withdraw(std::optional<Refusal>& refusal, AppModel& model) {
  if (!refusal) return;
  Writing& writing = model.writing();
  // The earlier status returns only while the refusal's own message is still shown; a message that
  // has replaced it since is left in place.
  if (writing.status() == refusal->said) writing.set_status(refusal->before);
  refusal.reset();
}

// Only answers the question and blocks nothing: `commit` stores the completed text of such an
// address all the same.
bool unrecognized_address(const std::string& text, const Field& field) {
  const std::string typed = trimmed(text);
  return field.kind() == model::schema::FieldType::Url && !typed.empty() &&
         !core_services::WebAddressRule::opens(typed);
}

// None means the card could not be read, and an empty list that it has no items in this field.
// Callers that write the list back depend on the difference: taking a failed read for an empty
// list would replace the stored items with just the new ones.
std::optional<std::vector<std::string>> items(const Field& field, const std::string& card, AppModel& model) {
  const auto store = model.collection().store();
  if (!store) return std::nullopt;
  const auto content = attempt([&] { return store->content(card); });
  if (!content) return std::nullopt;
  const auto found = content->items.find(field.id);
  return found == content->items.end() ? std::vector<std::string>{} : found->second;
}

// The draft must be the whole list, not only the tag being typed. With "red" and "blue" held and
// "gr" typed, the text split is "red;blue;gr", giving three items. With nothing typed, or when the
// items cannot be read, the draft is dropped.
void keep_tags(const std::string& text, const Field& field, const std::string& card, AppModel& model) {
  const std::string typed = trimmed(text);
  const auto held = typed.empty() ? std::nullopt : items(field, card, model);
  if (!held) return forget(field, card, model);
  std::string joined;
  for (const std::string& item : *held) joined += item + ";";
  keep_content(content_of(joined + typed, field), field, card, model);
}

bool add_tags(const std::vector<std::string>& texts, const Field& field, const std::string& card,
              AppModel& model) {
  auto held = items(field, card, model);
  if (!held) return false;
  std::set<std::string> keys;
  for (const std::string& item : *held) keys.insert(core_services::Grouping::Text(item).key);
  std::vector<std::string> kept;
  // Inserting the key both tests and records it, so a text is skipped when it matches a held item
  // or an earlier text of the same call. Added tags keep the form they were given in.
  for (const std::string& text : texts)
    if (keys.insert(core_services::Grouping::Text(text).key).second) kept.push_back(text);
  bool settled = true;
  if (!kept.empty()) {
    held->insert(held->end(), kept.begin(), kept.end());
    settled = card_changes::set_items(model, *held, field, card);
  }
  // The draft was the card's items with the typed tags: it goes once they are kept.
  if (settled) forget(field, card, model);
  // True says that the held items could be read, not that the write succeeded. When every text was
  // already held, nothing is written and the draft still goes.
  return true;
}

// Compares the exact text, not the grouping key, so another form of the same tag stays. A text
// that is not held causes no write.
void remove_tag(const std::string& text, const Field& field, const std::string& card, AppModel& model) {
  auto held = items(field, card, model);
  if (!held || std::ranges::find(*held, text) == held->end()) return;
  std::erase(*held, text);
  card_changes::set_items(model, *held, field, card);
}

// Opens its own store from the path and touches no window model, as `read_known_values` runs it
// inside a task it hands off.
std::vector<Known> known_values(const std::string& path, const Field& field) {
  struct Count {
    std::int64_t cards = 0;
    std::map<std::string, std::int64_t> forms;
  };
  std::map<std::string, Count> counted;
  for (const CardRow& row : CollectionStore(path, false).group_texts(field, false))
    for (const std::string& cell : row.cells) {
      const Grouping::Text text(cell);
      if (text.key == Grouping::none) continue;
      Count& count = counted[text.key];
      ++count.cards;
      ++count.forms[text.shown];
    }
  std::vector<std::pair<std::int64_t, Known>> ranked;
  for (const auto& [key, count] : counted) {
    const auto form = std::ranges::max_element(count.forms, [](const auto& a, const auto& b) {
      // The most frequent form names the group, and a tie goes to the one first in byte order: if
      // "Jazz" and "jazz" share a key and occur twice each, "Jazz" is taken.
      return a.second < b.second || (a.second == b.second && a.first > b.first);
    });
    ranked.push_back({count.cards, Known{form->first, key}});
  }
  // The highest count comes first, then names in ascending order. `suggestions` keeps this order,
  // so it decides which entries survive its limit.
  std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.name < b.second.name;
  });
  std::vector<Known> out;
  for (auto& [cards, known] : ranked) out.push_back(std::move(known));
  return out;
}

// The task gets copies of the path and the field, so it does not depend on the caller's. `then`
// runs only with a successful result: without a collection, or after a failed read, it is not
// called at all.
void read_known_values(AppModel& model, const Field& field, std::function<void(std::vector<Known>)> then) {
  const auto collection = model.collection().id();
  if (!collection) return;
  hand_off(
      model.context().scheduling, model.weak_from_this(), new_task(),
      [path = model.context().collection_file(*collection), field] {
        return attempt([&] { return known_values(path, field); });
      },
      [then = std::move(then)](Outcome<std::vector<Known>> known) {
        if (known) then(std::move(*known));
      });
}

// Values whose key is already known change nothing, not even the name shown. New ones go to the
// end, after the ranked entries, and are seen by the check for the texts that follow.
void add_known(std::vector<Known>& known, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const Grouping::Text added(text);
    if (std::ranges::find(known, added.key, &Known::key) == known.end())
      known.push_back({added.shown, added.key});
  }
}

std::vector<std::string> suggestions(const std::vector<Known>& known, const std::string& typed,
                                     const std::vector<std::string>& tags) {
  const Grouping::Text wanted(typed);
  if (wanted.key == Grouping::none) return {};
  std::set<std::string> taken;
  for (const std::string& tag : tags) taken.insert(Grouping::Text(tag).key);
  std::vector<std::string> starting, containing;
  for (const Known& entry : known) {
    // Compared by key, so a tag the card already has is not offered in another form either.
    if (taken.contains(entry.key)) continue;
    const auto at = entry.key.find(wanted.key);
    if (at == std::string::npos) continue;
    (at == 0 ? starting : containing).push_back(entry.name);
  }
  // Names whose key begins with the typed one come before those that merely contain it, and the
  // limit applies to the joined list: four of the first and five of the second give the four, then
  // two.
  starting.insert(starting.end(), containing.begin(), containing.end());
  if (starting.size() > 6) starting.resize(6);
  return starting;
}

std::vector<std::string> tag_parts(const std::string& typed) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= typed.size()) {
    const std::size_t end = std::min(typed.find(';', start), typed.size());
    // Unlike the split in `content_of`, each piece takes its grouping form, and one that shows
    // nothing is dropped.
    const Grouping::Text piece(typed.substr(start, end - start));
    if (!piece.shown.empty()) parts.push_back(piece.shown);
    start = end + 1;
  }
  return parts;
}

}  // namespace quillex::app::typed_text
