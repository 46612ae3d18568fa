/*
 * Reads what several chosen cards hold and writes one edit over all of them. Both paths first find
 * the families of the cards: with two or more, they work on the fields those families share,
 * otherwise on the cards' own fields. Reading ends in a summary made of plain texts and counts;
 * editing computes its lines inside the write transaction, so the change rests on the same state
 * it is written over.
 */
#include "base/multi_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "platform_text/characters.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::base::model {

namespace {

namespace schema = quillex::model::schema;
using quillex::model::lines::LineState;
using quillex::model::multi_edit::CommonFields;
using quillex::model::multi_edit::MultiEdit;
using store::CollectionStore;
using store::sqlite::Result;

}  // namespace

// Walks all the families in the order the schema gives and keeps the chosen ones, then appends the
// chosen ids that the walk did not meet. With the schema order b, a and the chosen ids a, b, z, c,
// the result is b, a, c, z.
Result<std::vector<std::string>> families_of_chosen(CollectionStore& store,
                                                    std::span<const std::string> cards) {
  auto chosen = quillex::model::lists::families_of(store, cards);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto all = schema::families(store);
  if (!all) return std::unexpected(std::move(all.error()));

  std::vector<std::string> out;
  platform_text::KeyedSet<> shown;
  for (const schema::Family& family : *all) {
    // insert is true only the first time an id goes in, so a family met twice is listed once.
    if (chosen->contains(family.id) && shown.insert(family.id)) out.push_back(family.id);
  }
  std::vector<std::string> unshown;
  for (const std::string& family : *chosen) {
    if (!shown.contains(family)) unshown.push_back(family);
  }
  // These have no place in the sidebar to follow; sorting by id gives them a fixed order whatever
  // order the set yields.
  std::ranges::sort(unshown);
  out.insert(out.end(), unshown.begin(), unshown.end());
  return out;
}

Result<CommonFields> common_fields_of(CollectionStore& store, std::span<const std::string> families) {
  // Read once for all the families; the loop below then picks each family's own fields from this
  // one list.
  auto fields = schema::parsed_fields(store);
  if (!fields) return std::unexpected(std::move(fields.error()));
  CommonFields::Families with_fields;
  for (const std::string& family : families) {
    std::vector<schema::Field> own;
    for (const schema::Field& field : *fields) {
      if (!field.trashed_at && platform_text::equal(field.family_id, family)) own.push_back(field);
    }
    schema::sort_fields(own);
    // A family with no usable field still gets an entry, with an empty list, so that it takes part
    // in the comparison.
    with_fields.emplace_back(family, std::move(own));
  }
  return CommonFields(with_fields);
}

std::expected<MultiEdit, BaseProblem> parse_edit(std::string_view text) {
  auto value = json::decode(text);
  if (!value) return std::unexpected(BaseProblem::refused("a change of several cards: not JSON"));
  auto edit = MultiEdit::from_value(*value);
  if (!edit) {
    return std::unexpected(
        BaseProblem::refused("not a change of several cards: values, added and removed by field"));
  }
  return std::move(*edit);
}

std::expected<BaseCardsSummary, BaseProblem> cards_summary(CollectionStore& store,
                                                           std::span<const std::string> cards) {
  // Returns std::unexpected, which converts to this function's result, so that a failed store read
  // can be passed on in one statement.
  auto problem = [](const store::sqlite::StoreError& error) {
    return std::unexpected(BaseProblem::from_store_error(error));
  };
  if (auto read = store.read_numbers(); !read) return problem(read.error());
  auto families = families_of_chosen(store, cards);
  if (!families) return problem(families.error());
  auto summary = store.summary(cards);
  if (!summary) return problem(summary.error());

  BaseCardsSummary out;
  // The same threshold as in edit_lines. The two must agree, or the panel would show values under
  // one set of fields while the edit is applied under another.
  if (families->size() >= 2) {
    auto common = common_fields_of(store, *families);
    if (!common) return problem(common.error());
    *summary = summary->of_common(*common);
    // Set before the loop so that families sharing no field give an empty list; leaving it unset
    // is how a single family is told apart.
    out.common.emplace();
    for (const schema::Field& field : common->fields) out.common->push_back(BaseField::from(field));
  }
  // Moved only now, since common_fields_of above still reads the families.
  out.families = std::move(*families);
  out.count = summary->count;
  for (const auto& [field, counts] : summary->values) {
    auto& into = out.values.index_or_insert(field);
    for (const auto& held : counts) into.push_back(BaseValueCount{json::canonical(held.value), held.cards});
  }
  for (const auto& [field, counts] : summary->items) {
    auto& into = out.items.index_or_insert(field);
    for (const auto& held : counts) into.push_back(BaseItemCount{held.text, held.cards});
  }
  return out;
}

Result<LineState> edit_lines(CollectionStore& store, const MultiEdit& edit,
                             std::span<const std::string> cards, std::string_view at, std::string_view by) {
  auto families = families_of_chosen(store, cards);
  if (!families) return std::unexpected(std::move(families.error()));
  // No family at all, as when no chosen card has one, also takes this path.
  if (families->size() < 2) return store.lines_of(edit, cards, at, by);
  auto common = common_fields_of(store, *families);
  if (!common) return std::unexpected(std::move(common.error()));
  return store.lines_of_common(edit, *common, cards, at, by);
}

namespace {

// The cards in the order of their numbers, those the base does not number last as given. The tables are kept
// in the order of the card numbers, so an edit of cards in that order reads and writes each page once, in
// turn; in the order of their ids (a window's choice) it goes back and forth over all of them.
std::vector<std::string> in_number_order(const CollectionStore& store, std::span<const std::string> cards) {
  // Pairs of card number and position in `cards`. A card without a number gets the largest value,
  // which puts it last.
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i)
    order.emplace_back(store.known_number(cards[i]).value_or(std::numeric_limits<std::int64_t>::max()), i);
  // Only the number is compared, and the stable sort keeps equal ones as given, which matters for
  // the cards without a number. For x, b, a with b numbered 7, a numbered 3 and x not numbered,
  // the order becomes a, b, x.
  std::ranges::stable_sort(order, {}, &std::pair<std::int64_t, std::size_t>::first);
  std::vector<std::string> sorted;
  sorted.reserve(cards.size());
  for (const auto& [number, i] : order) sorted.push_back(cards[i]);
  return sorted;
}

}  // namespace

std::expected<writes::Undoable, BaseProblem> edit_cards(CollectionStore& store, const MultiEdit& edit,
                                                        std::span<const std::string> cards,
                                                        std::string_view at, std::string_view by) {
  // Lives outside the callback because the callback hands transact a pointer to it, and because
  // the uncertain outcome below needs the change after transact has returned.
  std::optional<LineState> change;
  std::optional<writes::UndoStep> uncommitted;
  auto step = store.transact(
      store::WriteMode::undoable(at, by),
      [&](CollectionStore& s) -> Result<const LineState*> {
        // Sorted and computed within the transaction, from the store it passes in, so no other
        // write can come between the reading and the change.
        auto lines = edit_lines(s, edit, in_number_order(s, cards), at, by);
        if (!lines) return std::unexpected(std::move(lines.error()));
        return &change.emplace(std::move(*lines));
      },
      &uncommitted);
  // Must come before the plain failure: a step left in `uncommitted` means the COMMIT itself
  // failed and the change may be on disk. Reporting that as a simple error would lose the step
  // that can undo it. `change` is filled by then, as a commit follows a callback that succeeded.
  if (!step && uncommitted) {
    return writes::MaybeWritten{std::move(*change), std::move(*uncommitted),
                                BaseProblem::from_store_error(step.error())};
  }
  if (!step) return std::unexpected(BaseProblem::from_store_error(step.error()));
  // The first dereference takes the success, the second the step inside it; the callback never
  // returns a null change, so there is one to take.
  return std::move(**step);
}

}  // namespace quillex::base::model
