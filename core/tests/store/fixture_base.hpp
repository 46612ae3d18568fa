#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace quillex::store::testing {

inline constexpr std::string_view fixture_at = "2024-05-01T10:00:00.000Z";
inline constexpr std::string_view fixture_by = "mac-1";

// The lines of a collection gathered into one change, then written through the single write point:
//
//   FixtureBase lines;
//   lines.family("F", "Books").field("t", "F", "Title", "text").card("c1", "F").value("c1", "t",
//   R"("Dune")"); ASSERT_TRUE(lines.write(store));
//
// Every line gets the mark (fixture_at, fixture_by); `more` is a JSON object text whose members are added.
class FixtureBase {
 public:
  FixtureBase& line(std::string_view table, std::string_view id, json::Object members,
                    std::string_view more = {}) {
    if (!more.empty()) {
      auto extra = json::decode(more);
      EXPECT_TRUE(extra && extra->is_object()) << more;
      if (extra && extra->is_object()) {
        for (auto& [key, value] : *extra->as_object()) members.insert_or_assign(key, std::move(value));
      }
    }
    members.insert_or_assign("updatedAt", json::Value(fixture_at));
    members.insert_or_assign("updatedBy", json::Value(fixture_by));
    change_.put(table, id, json::Value(std::move(members)));
    return *this;
  }

  FixtureBase& family(std::string_view id, std::string_view name, double rank = 0,
                      std::string_view more = {}) {
    return line("families", id, {{"name", json::Value(name)}, {"rank", json::Value(rank)}}, more);
  }
  FixtureBase& field(std::string_view id, std::string_view family, std::string_view label,
                     std::string_view type, double rank = 0, std::string_view more = {}) {
    return line("fields", id,
                {{"familyId", json::Value(family)},
                 {"label", json::Value(label)},
                 {"type", json::Value(type)},
                 {"rank", json::Value(rank)}},
                more);
  }
  FixtureBase& card(std::string_view id, std::string_view family,
                    std::optional<std::string_view> created = std::nullopt,
                    std::optional<std::string_view> trashed = std::nullopt) {
    json::Object members{{"familyId", json::Value(family)}};
    if (created) members.emplace("createdAt", json::Value(*created));
    if (trashed) members.emplace("trashedAt", json::Value(*trashed));
    return line("cards", id, std::move(members));
  }
  // The value as a JSON text: R"("Dune")", "12", "[1,2]".
  FixtureBase& value(std::string_view card, std::string_view field, std::string_view value) {
    auto parsed = json::decode(value);
    EXPECT_TRUE(parsed) << value;
    return line("values", std::string(card) + "." + std::string(field),
                {{"cardId", json::Value(card)},
                 {"fieldId", json::Value(field)},
                 {"value", parsed ? std::move(*parsed) : json::Value()}});
  }
  FixtureBase& item(std::string_view card, std::string_view field, std::string_view fp, std::string_view text,
                    std::optional<double> rank = std::nullopt) {
    json::Object members{
        {"cardId", json::Value(card)}, {"fieldId", json::Value(field)}, {"text", json::Value(text)}};
    if (rank) members.emplace("rank", json::Value(*rank));
    return line("items", std::string(card) + "." + std::string(field) + "." + std::string(fp),
                std::move(members));
  }
  FixtureBase& member(std::string_view list, std::string_view card,
                      std::optional<double> rank = std::nullopt) {
    json::Object members{{"listId", json::Value(list)}, {"cardId", json::Value(card)}};
    if (rank) members.emplace("rank", json::Value(*rank));
    return line("listMembers", std::string(list) + "." + std::string(card), std::move(members));
  }

  // The key deleted, marked (fixture_at, fixture_by); for good when `final`.
  FixtureBase& tombstone(std::string_view table, std::string_view id, bool final = false) {
    change_.tombstones.insert(
        model::lines::LineState::key(table, id),
        model::lines::Tombstone{std::string(fixture_at), std::string(fixture_by), final});
    return *this;
  }

  // A card line, in the family, for each card that a value, element or member line of the change names and
  // that has none in it: the write point refuses lines of cards the collection does not hold.
  FixtureBase& cards_of_lines(std::string_view family) {
    const auto named = change_.touched_cards();
    for (const std::string& id : named.members()) {
      if (!change_.get("cards", id)) card(id, family);
    }
    return *this;
  }

  const model::lines::LineState& change() const { return change_; }

  // Writes the lines gathered so far in one transaction and starts a new change.
  sqlite::Result<void> write(CollectionStore& store) {
    auto written = store.write(change_, fixture_at, fixture_by);
    change_ = model::lines::LineState();
    return written;
  }

 private:
  model::lines::LineState change_;
};

}  // namespace quillex::store::testing
