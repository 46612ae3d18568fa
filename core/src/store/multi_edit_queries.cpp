// A multi-card edit: the chosen cards' families and summary, and the lines and tombstones that apply it.

#include <algorithm>

#include "fingerprint/fingerprint.hpp"
#include "json/json.hpp"
#include "model/multi_edit.hpp"
#include "model/ordering.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

using model::lines::LineState;
using model::lines::Tombstone;
using model::multi_edit::CardsSummary;
using model::multi_edit::CommonFields;
using model::multi_edit::ItemCount;
using model::multi_edit::MultiEdit;
using model::multi_edit::ValueCount;
using platform_text::KeyedMap;
using platform_text::KeyedSet;

// Both statements read the cards from temp.chosen, so they answer for whatever choose last put
// there on this connection, and they take the field's number, not its identifier.
constexpr std::string_view chosen_values_of_field =
    "SELECT card FROM val WHERE field = ? AND card IN (SELECT n FROM temp.chosen)";
constexpr std::string_view chosen_elements_of_field =
    "SELECT card, fp, rank FROM item WHERE field = ? AND card IN (SELECT n FROM temp.chosen)";

// Lines are put under this id and tombstones are keyed by it, so both must build it alike for a
// deletion to meet the line it deletes.
std::string joined(std::string_view card, std::string_view field) {
  std::string id(card);
  id += '.';
  id += field;
  return id;
}

std::string joined(std::string_view card, std::string_view field, std::string_view fingerprint) {
  std::string id = joined(card, field);
  id += '.';
  id += fingerprint;
  return id;
}

// A column that is not an integer counts as 0 rather than failing the whole summary.
std::int64_t count_of(const sqlite::Value& value) { return sqlite::as_integer(value).value_or(0); }

}  // namespace

// Groups the cards by the family their row names, both turned back from numbers to identifiers. A
// card without a number, without a row or without a readable family is in no group, so the groups
// may hold fewer cards than were given. It replaces the connection's last choice.
sqlite::Result<KeyedMap<std::vector<std::string>>> CollectionStore::cards_by_family(
    std::span<const std::string> cards) {
  if (auto chose = choose(cards); !chose) return std::unexpected(std::move(chose.error()));
  KeyedMap<std::vector<std::string>> families;
  auto read = db_.each_row("SELECT n, family FROM card WHERE n IN (SELECT n FROM temp.chosen)", {},
                           [&](sqlite::Row& row) -> sqlite::Result<void> {
                             auto n = sqlite::as_integer(row[0]);
                             auto family_n = sqlite::as_integer(row[1]);
                             if (!n || !family_n) return {};
                             auto card = uuid(*n);
                             auto family = uuid(*family_n);
                             if (card && family) families.index_or_insert(*family).emplace_back(*card);
                             return {};
                           });
  if (!read) return std::unexpected(std::move(read.error()));
  return families;
}

sqlite::Result<CardsSummary> CollectionStore::summary(std::span<const std::string> cards) {
  if (auto chose = choose(cards); !chose) return std::unexpected(std::move(chose.error()));
  CardsSummary out;
  // The count is that of the list as given, so it includes cards the base does not know, while the
  // counts below come from rows. With three cards given and one of them unknown, the count is 3
  // but a text held by all the known ones counts 2.
  out.count = static_cast<std::int64_t>(cards.size());

  // Grouping by j as well as v keeps apart equal stored values that value_of reads differently.
  auto values = db_.each_row(
      "SELECT field, v, j, COUNT(*) FROM val WHERE card IN (SELECT n FROM temp.chosen) GROUP BY field, v, j",
      {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        auto field = uuid_at(row[0]);
        if (!field) return {};
        const bool j = sqlite::as_integer(row[2]) == 1;
        out.values.index_or_insert(*field).push_back(ValueCount{value_of(row[1], j), count_of(row[3])});
        return {};
      });
  if (!values) return std::unexpected(std::move(values.error()));

  // A card is counted once for a text even if several of its rows hold it.
  auto items = db_.each_row(
      "SELECT field, text, COUNT(DISTINCT card) FROM item WHERE card IN (SELECT n FROM temp.chosen) "
      "GROUP BY field, text",
      {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        auto field = uuid_at(row[0]);
        auto* text = sqlite::as_text(row[1]);
        if (!field || text == nullptr) return {};
        out.items.index_or_insert(*field).push_back(ItemCount{std::move(*text), count_of(row[2])});
        return {};
      });
  if (!items) return std::unexpected(std::move(items.error()));

  for (auto&& [field, counts] : out.values) {
    // The statement gives no order, so values held by equally many cards stay as the rows came;
    // the items below settle such ties by their text.
    std::ranges::stable_sort(counts,
                             [](const ValueCount& a, const ValueCount& b) { return a.cards > b.cards; });
  }
  for (auto&& [field, counts] : out.items) {
    std::ranges::stable_sort(counts, [](const ItemCount& a, const ItemCount& b) {
      if (a.cards != b.cards) return a.cards > b.cards;
      return model::ordering::compare(a.text, b.text) < 0;
    });
  }
  return out;
}

// Works out the edit as lines and tombstones, which are returned and not applied here. Setting and
// adding go through the cards as given, while clearing and removing go through rows read from the
// base, so a tombstone is made only for what a chosen card holds.
sqlite::Result<LineState> CollectionStore::lines_of(const MultiEdit& edit, std::span<const std::string> cards,
                                                    std::string_view at, std::string_view by) {
  if (auto chose = choose(cards); !chose) return std::unexpected(std::move(chose.error()));
  LineState change;
  const Tombstone deleted{std::string(at), std::string(by), false};

  for (const auto& [field, value] : edit.values) {
    if (value) {
      // Set on every card given, whatever it holds now and whether the base knows it or not.
      for (const std::string& card : cards) {
        change.put(model::tables::values, joined(card, field),
                   json::object({{"cardId", card},
                                 {"fieldId", field},
                                 {"value", *value},
                                 {"updatedAt", at},
                                 {"updatedBy", by}}));
      }
      continue;
    }
    // Rows name their field by number, so without one there is nothing to select and nothing to
    // delete.
    auto field_n = known_number(field);
    if (!field_n) continue;
    auto read =
        db_.each_row(chosen_values_of_field, {*field_n}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          auto n = sqlite::as_integer(row[0]);
          if (auto card = n ? uuid(*n) : std::nullopt) {
            change.tombstones.insert(LineState::key(model::tables::values, joined(*card, field)), deleted);
          }
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }

  for (const auto& [field, texts] : edit.added) {
    if (texts.empty()) continue;
    // Per card, the fingerprints it already holds in this field and its highest rank. A card that
    // holds nothing here is in neither map.
    KeyedMap<KeyedSet<platform_text::Bytes>> held;
    KeyedMap<double> highest;
    if (auto field_n = known_number(field)) {
      auto read =
          db_.each_row(chosen_elements_of_field, {*field_n}, [&](sqlite::Row& row) -> sqlite::Result<void> {
            auto card = uuid_at(row[0]);
            const auto* fp = sqlite::as_text(row[1]);
            if (!card || fp == nullptr) return {};
            held.index_or_insert(*card).insert(*fp);
            std::optional<double> rank = sqlite::as_real(row[2]);
            // A rank may be stored as a whole number or a real one; both are brought to double so
            // that they compare.
            if (auto whole = sqlite::as_integer(row[2])) rank = static_cast<double>(*whole);
            if (rank) {
              double& top = highest.index_or_insert(*card);
              top = std::max(top, *rank);
            }
            return {};
          });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    for (const std::string& card : cards) {
      const auto* fingerprints = held.get(card);
      const double* top = highest.get(card);
      // New texts go after the card's last element, and a text already held is skipped without
      // using up a rank. If a card holds A at 1 and B at 2.5, adding A, C and D puts C at 3.5 and
      // D at 4.5; a card with no elements starts at 1.
      double rank = top ? *top : 0;
      for (const std::string& text : texts) {
        std::string fp = fingerprint::of(text);
        if (fingerprints && fingerprints->contains(fp)) continue;
        rank += 1;
        change.put(model::tables::items, joined(card, field, fp),
                   json::object({{"cardId", card},
                                 {"fieldId", field},
                                 {"text", text},
                                 {"rank", json::number(rank)},
                                 {"updatedAt", at},
                                 {"updatedBy", by}}));
      }
    }
  }

  // Matched against the stored rows, not the lines put above: a text both added and removed in one
  // edit is deleted from a card that holds it and added to one that does not.
  for (const auto& [field, texts] : edit.removed) {
    if (texts.empty()) continue;
    auto field_n = known_number(field);
    if (!field_n) continue;
    KeyedSet<platform_text::Bytes> fingerprints;
    for (const std::string& text : texts) fingerprints.insert(fingerprint::of(text));
    auto read =
        db_.each_row(chosen_elements_of_field, {*field_n}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          auto card = uuid_at(row[0]);
          const auto* fp = sqlite::as_text(row[1]);
          if (card && fp != nullptr && fingerprints.contains(*fp)) {
            change.tombstones.insert(LineState::key(model::tables::items, joined(*card, field, *fp)),
                                     deleted);
          }
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return change;
}

// Turns the common fields into each family's own through of_family, then merges the families'
// changes. Cards that cards_by_family leaves out get no lines, unlike in lines_of, which sets
// values even on unknown cards.
sqlite::Result<LineState> CollectionStore::lines_of_common(const MultiEdit& edit, const CommonFields& common,
                                                           std::span<const std::string> cards,
                                                           std::string_view at, std::string_view by) {
  auto families = cards_by_family(cards);
  if (!families) return std::unexpected(std::move(families.error()));
  LineState merged;
  for (const auto& [family, family_cards] : *families) {
    // Each call replaces temp.chosen with this family's cards, which is harmless to the loop
    // because the families were read to the end beforehand.
    auto change = lines_of(edit.of_family(family, common), family_cards, at, by);
    if (!change) return change;
    for (const auto& [table, lines] : change->tables) {
      for (const auto& [id, line] : lines) {
        // The first family to give an id keeps it, and tombstones follow the same rule. The table
        // is looked up again for each line, since it may first appear with the line just put.
        const auto* into = merged.table(table);
        if (into == nullptr || !into->contains(id)) merged.put_line(table, id, line);
      }
    }
    for (const auto& [key, deletion] : change->tombstones) {
      if (!merged.tombstones.contains(key)) merged.tombstones.insert(key, deletion);
    }
  }
  return merged;
}

}  // namespace quillex::store
