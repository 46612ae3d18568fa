// How a site shows each list: the saved view kept to the published fields, the order of its sort, the
// groups of each pane and the covers.

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "model/grouping.hpp"
#include "model/ordering.hpp"
#include "model/table.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "site/content.hpp"

namespace quillex::site::content {

namespace {

using model::views::ViewSettings;

// The slot of the first of the ids that is a field of the card's family; nothing when none is.
const json::Value* slot_of(std::span<const std::string> ids, const SiteFamily& family, const SiteCard& card) {
  // The order of the ids decides, not that of the fields: with ids {b, a} and fields {a, b}, the
  // slot of b is returned. A null value in that slot still ends the search. Relies on card.values
  // running parallel to the family's fields.
  for (const std::string& id : ids) {
    for (std::size_t i = 0; i < family.fields.size(); ++i) {
      if (platform_text::equal(family.fields[i].id, id)) return &card.values[i];
    }
  }
  return nullptr;
}

// A web address shows its text; anything else its display text.
std::string text_of(const json::Value& value) {
  if (const json::Value* text = value.find("text");
      text && text->is_string() && value.find("link") && value.find("link")->is_string()) {
    return *text->as_string();
  }
  return model::schema::display_text(value);
}

}  // namespace

// Joins the lists into one, keeping order and repeats: {a, b} and {c, a} with the keys {a, c} give
// a, c, a.
std::vector<std::string> kept_by_key(std::span<const std::vector<std::string>> lists,
                                     const platform_text::KeyedSet<>& keys) {
  std::vector<std::string> kept;
  if (keys.empty()) return kept;
  for (const std::vector<std::string>& list : lists) {
    for (const std::string& text : list) {
      if (keys.contains(text)) kept.push_back(text);
    }
  }
  return kept;
}

platform_text::KeyedSet<> published_field_ids(std::span<const SiteFamily> families) {
  platform_text::KeyedSet<> published;
  for (const SiteFamily& family : families) {
    for (const model::schema::Field& field : family.fields) published.insert(field.id);
  }
  return published;
}

// Fields that are not published are dropped from groups and columns, while the sort stands or
// falls as a whole. The positions index the cards, and each card's family indexes the families.
ViewSettings site_view(const ViewSettings& saved, const platform_text::KeyedSet<>& published,
                       std::span<const SiteFamily> families, std::span<const std::uint64_t> positions,
                       std::span<const SiteCard> cards) {
  ViewSettings view;
  view.panes = saved.panes;
  // The pane stays even when its group is left empty, so the panes keep their places; pane_groups
  // then gives it no groups.
  for (model::views::Pane& pane : view.panes) pane.group = kept_by_key(std::span(&pane.group, 1), published);
  view.ascending = saved.ascending;
  view.card_shown = saved.card_shown;
  for (const std::vector<std::string>& column : saved.columns) {
    std::vector<std::string> kept = kept_by_key(std::span(&column, 1), published);
    if (!kept.empty()) view.columns.push_back(std::move(kept));
  }
  // Reached when the saved view has no columns as well as when none survives. The defaults come
  // only from families with a card in this list, in the order their first cards appear.
  if (view.columns.empty()) {
    std::vector<bool> seen(families.size(), false);
    std::vector<std::vector<std::string>> per_family;
    std::size_t widest = 0;
    for (std::uint64_t position : positions) {
      const std::size_t family = cards[position].family;
      if (seen[family]) continue;
      seen[family] = true;
      std::vector<std::string> ids;
      for (const model::schema::Field& field : model::table::default_columns(families[family].fields)) {
        ids.push_back(field.id);
      }
      widest = std::max(widest, ids.size());
      per_family.push_back(std::move(ids));
    }
    // Column i gathers the i-th default field of each family, so that different families share
    // columns: {t, y} and {n} give the columns {t, n} and {y}.
    for (std::size_t i = 0; i < widest; ++i) {
      std::vector<std::string> column;
      for (const auto& ids : per_family) {
        if (i < ids.size()) column.push_back(ids[i]);
      }
      view.columns.push_back(std::move(column));
    }
  }
  // Equal sizes mean that nothing was filtered out. If one of two sort fields is unpublished, 1
  // differs from 2 and the sort stays empty, which makes sorted return the positions as they came.
  if (kept_by_key(std::span(&saved.sort, 1), published).size() == saved.sort.size()) view.sort = saved.sort;
  return view;
}

// The ids of the sort are alternatives, not a first and second key: each card is compared by the
// first of them that its family has. A card with none of them is compared as an empty text.
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> positions, const ViewSettings& view,
                                  std::span<const SiteFamily> families, std::span<const SiteCard> cards) {
  if (view.sort.empty()) return positions;
  return model::ordering::sorted(std::move(positions), view.ascending, [&](std::uint64_t position) {
    const SiteCard& card = cards[position];
    const json::Value* slot = slot_of(view.sort, families[card.family], card);
    return slot ? text_of(*slot) : std::string();
  });
}

// Gives exactly one entry per pane, in the order of view.panes, so the two can be matched by
// index. No value means that the pane is not grouped; a grouped pane has a list even if it is
// empty.
std::vector<std::optional<std::vector<SiteGroup>>> pane_groups(const ViewSettings& view,
                                                               std::span<const std::uint64_t> order,
                                                               std::span<const SiteFamily> families,
                                                               std::span<const SiteCard> cards) {
  std::vector<std::optional<std::vector<SiteGroup>>> all;
  for (const model::views::Pane& pane : view.panes) {
    if (!pane.grouped || pane.view == model::views::PaneView::Table || pane.group.empty()) {
      all.emplace_back();
      continue;
    }
    std::vector<std::string> ids;
    model::grouping::CardTexts texts;
    // Grouping works on card ids, while the site refers to cards by position; this map leads back.
    platform_text::KeyedMap<std::uint64_t, platform_text::Bytes> position_of;
    for (std::uint64_t position : order) {
      const SiteCard& card = cards[position];
      ids.push_back(card.id);
      position_of.insert(card.id, position);
      std::vector<model::grouping::Text> card_texts;
      if (const json::Value* slot = slot_of(pane.group, families[card.family], card)) {
        // Each element of an array counts as a text of its own, so a card with two tags can fall
        // into two groups. An empty array leaves the card without texts, just like a family that
        // lacks the field.
        if (const json::Array* elements = slot->as_array()) {
          for (const json::Value& element : *elements)
            card_texts.emplace_back(model::schema::display_text(element));
        } else {
          card_texts.emplace_back(text_of(*slot));
        }
      }
      // Inserted even when there are no texts, so every card of the order has its entry.
      texts.insert(card.id, std::move(card_texts));
    }
    std::vector<SiteGroup> groups;
    for (model::grouping::Group& group : model::grouping::groups(ids, texts, {}, "")) {
      SiteGroup site_group{std::move(group.shown), {}};
      // The lookup is dereferenced untested: it relies on grouping returning only ids it was
      // given, all of which the loop above has entered.
      for (const std::string& id : group.cards) site_group.cards.push_back(*position_of.get(id));
      groups.push_back(std::move(site_group));
    }
    all.emplace_back(std::move(groups));
  }
  return all;
}

namespace {

// The texts of the list's first cards in the field that `field_of` names in their family, at most `count`.
template <class FieldOf>
std::vector<std::string> first_texts(std::span<const std::uint64_t> order,
                                     std::span<const SiteFamily> families, std::span<const SiteCard> cards,
                                     std::size_t count, FieldOf field_of) {
  std::vector<std::string> texts;
  for (std::uint64_t position : order) {
    // The count limits the texts gathered, not the cards looked at: cards without the field, or
    // whose value is not a text, are passed over and later ones take their place. A count of 0
    // gives nothing.
    if (texts.size() >= count) break;
    const SiteCard& card = cards[position];
    const std::optional<std::size_t> field = field_of(families[card.family]);
    if (!field) continue;
    if (const std::string* text = card.values[*field].as_string()) texts.push_back(*text);
  }
  return texts;
}

}  // namespace

// Takes the values as they stand in the cards, so show_images must have run before for the covers
// to be limited to images present in both sizes. A thumbnail field holding a gallery gives no
// cover, since its value is an array.
std::vector<std::string> list_covers(std::span<const std::uint64_t> order,
                                     std::span<const SiteFamily> families, std::span<const SiteCard> cards,
                                     std::size_t count) {
  return first_texts(order, families, cards, count,
                     [](const SiteFamily& family) { return family.thumbnail; });
}

// Titles come as the cards hold them, already cut if they were too long. A title that is a number
// or an address object is not a text and is passed over.
std::vector<std::string> list_titles(std::span<const std::uint64_t> order,
                                     std::span<const SiteFamily> families, std::span<const SiteCard> cards,
                                     std::size_t count) {
  return first_texts(order, families, cards, count, [](const SiteFamily& family) { return family.title; });
}

}  // namespace quillex::site::content
