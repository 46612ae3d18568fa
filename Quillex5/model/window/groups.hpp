#pragma once

// The groups of a window's panes: the group texts of the cards by grouping key, the groups of each pane and
// each card's groups in them, the groups holding a chosen card, and the group open.
//
//   model.groups().set_texts(texts);   // read again for a new grouping key
//   model.showing().show_rows(Milliseconds(0));  // the rows follow the groups' order
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/window_values.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::app {

enum class GroupsChange { Texts, Groups, CardGroups, Holding, Open, Status };
using GroupsChanges = Changes<GroupsChange>;

// The groups worked out while the rows were ordered by them, kept for the grouping of the panes that follows
// over the same rows.
struct OrderedGroups {
  std::shared_ptr<const Grouping::CardTexts> texts;  // the texts they were made of
  std::map<std::string, std::string> images;         // the row images they were made with
  // Each group's cards in the order of the rows shown, as a grouping of those rows gives them.
  std::vector<Grouping::Group> groups;
};

// The groups of each card of a pane, the card's id compared byte for byte: the positions of its groups among
// the pane's groups, in their order. The ids are kept in a few large blocks, not one allocation each.
class CardGroupIndex {
 public:
  CardGroupIndex() = default;
  explicit CardGroupIndex(const std::vector<Grouping::Group>& groups);

  // The positions of the card's groups; none for a card in no group.
  std::span<const std::int64_t> find(std::string_view card) const;
  // The positions of the groups of a card in a group; std::out_of_range for another.
  std::vector<std::int64_t> at(std::string_view card) const;
  std::size_t size() const { return cards_.size(); }
  bool operator==(const CardGroupIndex& other) const;

 private:
  platform_text::KeyedMap<std::uint32_t, platform_text::Bytes> cards_;  // card → its number
  std::vector<std::uint32_t> start_;  // card n's groups are groups_[start_[n], start_[n + 1])
  std::vector<std::int64_t> groups_;
};

class Groups final : public NoticedPart<GroupsChange> {
 public:
  // Grouping key (the grouped fields joined by commas) → card → its texts for the grouping. The texts of a
  // key are shared, never copied, with the work that orders and groups the rows; a write to a card copies
  // them only while such work still holds them.
  using CardTexts = std::shared_ptr<const Grouping::CardTexts>;
  using Texts = std::map<std::string, CardTexts>;
  // Per pane, card → the positions of its groups.
  using CardGroups = std::vector<CardGroupIndex>;

  void collection_closed() override;

  const Texts& texts() const { return texts_; }
  // The texts of a grouping key; none when they were not read.
  CardTexts texts_of(const std::vector<std::string>& fields) const;
  // The fields of a grouping key, in order.
  static std::vector<std::string> key_fields(const std::string& key);
  const std::vector<std::vector<Grouping::Group>>& groups() const { return groups_; }
  const CardGroups& card_groups() const { return card_groups_; }
  // The groups of the first pane holding a chosen card.
  const std::set<std::int64_t>& holding_groups() const { return holding_; }
  const std::optional<std::string>& open_group() const { return open_group_; }
  // What the last grouping found and how long it took; empty when no pane shows groups.
  const std::string& status() const { return status_; }
  // Grows at every new setting of the groups, equal or not: views know the groups were worked out again.
  std::int64_t generation() const { return generation_; }

  void set_texts(Texts texts);
  // The texts of each grouping key read, replacing those of the same keys.
  void merge_texts(Texts texts);
  // A card's texts under a grouping key.
  void set_card_texts(const std::string& key, const std::string& card, std::vector<Grouping::Text> texts);
  // A card's values and items after a write, as its texts under every grouping key read; whether the card's
  // groups changed under any of them.
  bool update_card_texts(const std::string& card, const std::map<std::string, JSONValue>& values,
                         const std::map<std::string, std::vector<std::string>>& items);
  void set_status(std::string status);
  // The grouping under way; a newer one cancels it.
  void start_grouping(Delayed task);
  // The groups the last ordering of the rows made, until the grouping of the panes takes them.
  void keep_ordered(std::optional<OrderedGroups> groups) { ordered_ = std::move(groups); }
  std::optional<OrderedGroups> take_ordered() { return std::exchange(ordered_, std::nullopt); }
  // The cards' texts were read anew: the texts held are stale.
  void forget_texts();
  // New groups are news even when equal: their cards may have moved.
  void set_groups(std::vector<std::vector<Grouping::Group>> groups);
  void set_card_groups(CardGroups groups, const std::set<std::string>& chosen);
  void follow_choice(const std::set<std::string>& chosen);
  void open(std::optional<std::string> group);
  // Another source is shown: no groups, none open.
  void clear();

 private:
  Texts texts_;
  std::vector<std::vector<Grouping::Group>> groups_;
  CardGroups card_groups_;
  std::set<std::int64_t> holding_;
  std::optional<std::string> open_group_;
  std::string status_;
  std::int64_t generation_ = 0;
  Delayed grouping_;
  std::optional<OrderedGroups> ordered_;
};

}  // namespace quillex::app
