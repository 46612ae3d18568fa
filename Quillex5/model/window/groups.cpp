// The groups of a window's panes and the groups holding the chosen cards.

#include "Quillex5/model/window/groups.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "QuillexCore/values/display.hpp"

namespace quillex::app {
namespace {

// The folded keys of the texts that stand for a value.
std::vector<std::string> keys_of(const std::vector<Grouping::Text>& texts) {
  std::vector<std::string> keys;
  // A card whose texts all stand for no value gives the same empty result as a card without texts,
  // so update_card_texts sees no change between the two.
  for (const auto& text : texts)
    if (text.key != Grouping::none) keys.push_back(text.key);
  return keys;
}

}  // namespace

// With groups {a, b} and {b}, card_of is 0, 1, 1, start_ becomes 0, 1, 3 and groups_ 0, 0, 1: a is
// in group 0, b in groups 0 and 1.
CardGroupIndex::CardGroupIndex(const std::vector<Grouping::Group>& groups) {
  // Each placing's card numbered as it first comes, then the placings laid out card by card, each card's
  // groups in the groups' order.
  std::size_t placings = 0;
  for (const auto& group : groups) placings += group.cards.size();
  cards_.reserve(placings);
  std::vector<std::uint32_t> card_of;
  card_of.reserve(placings);
  for (const auto& group : groups) {
    for (const std::string& card : group.cards) {
      std::uint32_t& number = cards_.index_or_insert(card);
      // Zero marks a card just inserted, so the number kept is one more than the card's position;
      // size() already counts the new card.
      if (number == 0) number = static_cast<std::uint32_t>(cards_.size());
      card_of.push_back(number - 1);
    }
  }
  start_.assign(cards_.size() + 1, 0);
  // Each count goes one slot up, so that the running sum below leaves in start_[n] the placings of
  // all cards before n.
  for (const std::uint32_t card : card_of) ++start_[card + 1];
  for (std::size_t n = 1; n < start_.size(); ++n) start_[n] += start_[n - 1];
  // The places to write next advance in a copy, as find still needs start_ unmoved.
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  groups_.resize(placings);
  // card_of is read by a running position, so these loops must visit the placings in the same
  // order as the loops that filled it.
  std::size_t at = 0;
  for (std::size_t i = 0; i < groups.size(); ++i)
    for (std::size_t k = 0; k < groups[i].cards.size(); ++k)
      groups_[next[card_of[at++]]++] = static_cast<std::int64_t>(i);
}

// The span points into groups_ and must not outlive this index.
std::span<const std::int64_t> CardGroupIndex::find(std::string_view card) const {
  const std::uint32_t* number = cards_.get(card);
  if (!number) return {};
  return std::span(groups_).subspan(start_[*number - 1], start_[*number] - start_[*number - 1]);
}

std::vector<std::int64_t> CardGroupIndex::at(std::string_view card) const {
  const auto found = find(card);
  if (found.empty()) throw std::out_of_range("a card in no group");
  return {found.begin(), found.end()};
}

// Cards are matched by id, so the order in which they were numbered does not matter. Looking one
// way is enough: the sizes are equal, and a card the other lacks gives an empty span, while each
// card held here has at least one group.
bool CardGroupIndex::operator==(const CardGroupIndex& other) const {
  if (size() != other.size()) return false;
  for (const auto entry : cards_)
    if (!std::ranges::equal(find(entry.key), other.find(entry.key))) return false;
  return true;
}

void Groups::collection_closed() {
  const NoticeHold held(notices_);
  clear();
  forget_texts();
}

// The order of the fields counts: {a, b} looks up "a,b", never "b,a".
Groups::CardTexts Groups::texts_of(const std::vector<std::string>& fields) const {
  std::string key;
  for (const std::string& field : fields) key += (key.empty() ? "" : ",") + field;
  const auto found = texts_.find(key);
  return found == texts_.end() ? nullptr : found->second;
}

std::vector<std::string> Groups::key_fields(const std::string& key) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= key.size()) {
    // Without a further comma the end is clamped to the key's size, which takes the last field and
    // ends the loop. Empty pieces are skipped: "a,,b" gives a and b, and an empty key gives
    // nothing.
    const std::size_t end = std::min(key.find(',', start), key.size());
    if (end > start) ids.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

void Groups::set_texts(Texts texts) {
  texts_ = std::move(texts);
  notices_.note(GroupsChange::Texts);
}

void Groups::merge_texts(Texts texts) {
  for (auto& [key, cards] : texts) texts_[key] = std::move(cards);
  notices_.note(GroupsChange::Texts);
}

void Groups::set_card_texts(const std::string& key, const std::string& card,
                            std::vector<Grouping::Text> texts) {
  // A key not read yet gets an empty pointer here, whose use count is 0, so the code below starts
  // from new, empty texts.
  CardTexts& held = texts_[key];
  // Alone with the texts, the write changes them in place; else it changes a copy, so that the work that
  // still reads them sees them whole.
  auto own = held.use_count() == 1
                 ? std::const_pointer_cast<Grouping::CardTexts>(held)
                 : std::make_shared<Grouping::CardTexts>(held ? *held : Grouping::CardTexts());
  own->insert(card, std::move(texts));
  held = std::move(own);
  notices_.note(GroupsChange::Texts);
}

// Under each key the first field found in the items or values gives all the texts, and later
// fields are ignored: for key "a,b" with values for both, only a's text is taken. With neither
// field given, the card's texts become empty.
bool Groups::update_card_texts(const std::string& card, const std::map<std::string, JSONValue>& values,
                               const std::map<std::string, std::vector<std::string>>& items) {
  const NoticeHold held(notices_);
  bool changed = false;
  std::vector<std::string> keys;
  for (const auto& [key, cards] : texts_) keys.push_back(key);
  for (const std::string& key : keys) {
    std::vector<Grouping::Text> texts;
    for (const std::string& id : key_fields(key)) {
      if (const auto found = items.find(id); found != items.end()) {
        for (const std::string& item : found->second) texts.emplace_back(item);
        break;
      }
      if (const auto found = values.find(id); found != values.end()) {
        texts.emplace_back(core_services::Display::text(found->second));
        break;
      }
    }
    // The old keys are compared before the write, since set_card_texts may change these very texts
    // in place.
    const auto& cards = texts_.at(key);
    const auto* old = cards ? cards->get(card) : nullptr;
    if ((old ? keys_of(*old) : std::vector<std::string>()) != keys_of(texts)) changed = true;
    // Written even when the keys are equal, as the text shown may differ under the same key; such
    // a write does not count as a change of groups.
    set_card_texts(key, card, std::move(texts));
  }
  return changed;
}

void Groups::set_status(std::string status) {
  if (replace_value(status_, std::move(status))) notices_.note(GroupsChange::Status);
}

void Groups::start_grouping(Delayed task) {
  // The old task is cancelled before its handle is replaced. An empty Delayed just ends the
  // grouping under way, as compute_groups uses it when no pane has texts to group.
  grouping_.cancel();
  grouping_ = std::move(task);
}

void Groups::forget_texts() { set_texts({}); }

void Groups::set_groups(std::vector<std::vector<Grouping::Group>> groups) {
  groups_ = std::move(groups);
  ++generation_;
  notices_.note(GroupsChange::Groups);
}

void Groups::set_card_groups(CardGroups groups, const std::set<std::string>& chosen) {
  const NoticeHold held(notices_);
  if (replace_value(card_groups_, std::move(groups))) notices_.note(GroupsChange::CardGroups);
  // Runs after the new card groups are in place, since the positions held refer to them.
  follow_choice(chosen);
}

// Must run again whenever the choice or the card groups change. With a in groups 0 and 2 and b in
// group 2, choosing both holds {0, 2}; a chosen card in no group adds nothing.
void Groups::follow_choice(const std::set<std::string>& chosen) {
  std::set<std::int64_t> holding;
  if (!card_groups_.empty()) {
    const auto& first = card_groups_.front();
    for (const std::string& card : chosen) {
      const auto found = first.find(card);
      holding.insert(found.begin(), found.end());
    }
  }
  if (replace_value(holding_, std::move(holding))) notices_.note(GroupsChange::Holding);
}

void Groups::open(std::optional<std::string> group) {
  if (replace_value(open_group_, std::move(group))) notices_.note(GroupsChange::Open);
}

void Groups::clear() {
  const NoticeHold held(notices_);
  // The grouping under way and the ordered groups both belong to the rows being left, so neither
  // may reach the next source. The texts stay, as they are kept by key; collection_closed drops
  // them too.
  grouping_.cancel();
  ordered_.reset();
  set_groups({});
  open(std::nullopt);
}

}  // namespace quillex::app
