#pragma once

// Several chosen cards read and edited together: what they hold, for the panel of several cards, and one
// edit of all of them written as one undoable step.
//
//   auto edit = parse_edit(text);                        // before the base's lock
//   auto written = edit_cards(store, *edit, cards, at, by);  // under it: a step, or MaybeWritten

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.hpp"
#include "base/problem.hpp"
#include "base/writes.hpp"
#include "model/multi_edit.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::model {

struct BaseValueCount {
  // The value in canonical JSON.
  std::string value;
  std::int64_t cards = 0;
};

struct BaseItemCount {
  std::string text;
  std::int64_t cards = 0;
};

struct BaseCardsSummary {
  // The families of the chosen cards in the sidebar's order, then those it does not show, by id.
  std::vector<std::string> families;
  std::int64_t count = 0;
  platform_text::KeyedMap<std::vector<BaseValueCount>> values;
  platform_text::KeyedMap<std::vector<BaseItemCount>> items;
  // For cards of several families the fields they share (possibly none); nothing for one family.
  std::optional<std::vector<BaseField>> common;
};

// The families of the chosen cards, as `BaseCardsSummary::families` orders them. Chooses the cards.
store::sqlite::Result<std::vector<std::string>> families_of_chosen(store::CollectionStore& store,
                                                                   std::span<const std::string> cards);

// The fields the families share, from each family's fields out of the trash by rank then label.
store::sqlite::Result<quillex::model::multi_edit::CommonFields> common_fields_of(
    store::CollectionStore& store, std::span<const std::string> families);

// The edit that the application sends, as JSON text; refused when it is no JSON or no edit.
std::expected<quillex::model::multi_edit::MultiEdit, BaseProblem> parse_edit(std::string_view text);

// What the chosen cards hold, keyed by the shared fields when they are of several families.
std::expected<BaseCardsSummary, BaseProblem> cards_summary(store::CollectionStore& store,
                                                           std::span<const std::string> cards);

// The lines and tombstones that make the edit true for every chosen card, marked (at, by), from what the
// base holds now. Chooses the cards.
store::sqlite::Result<quillex::model::lines::LineState> edit_lines(
    store::CollectionStore& store, const quillex::model::multi_edit::MultiEdit& edit,
    std::span<const std::string> cards, std::string_view at, std::string_view by);

// The edit made on every chosen card, marked (at, by), in one write transaction that reads the cards and
// writes the change; the step that puts back what it replaced, or, when its COMMIT failed so that it may
// have landed, the change with that step. Nothing is written on any other failure.
std::expected<writes::Undoable, BaseProblem> edit_cards(store::CollectionStore& store,
                                                        const quillex::model::multi_edit::MultiEdit& edit,
                                                        std::span<const std::string> cards,
                                                        std::string_view at, std::string_view by);

}  // namespace quillex::base::model
