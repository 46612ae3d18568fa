// The content read of a site: which lists, cards, families and fields it shows, in which order, all read
// in one read transaction so that they agree with one another while the application writes elsewhere.

#include "site/content.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "foundation/processors.hpp"
#include "model/appearance.hpp"
#include "model/field_limits.hpp"
#include "platform_text/characters.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"
#include "store/views_queries.hpp"

namespace quillex::site::content {

namespace {

using model::lists::CardList;
using model::lists::ListKind;
using model::lists::ListMatch;
using store::sqlite::Result;

CardList everything_list() {
  return CardList::make("all", "", ListKind::Smart, std::nullopt, ListMatch::All, {}, 0);
}

CardList family_list(const model::schema::Family& family) {
  CardList list = CardList::make(family.id, family.name, ListKind::Smart, std::vector<std::string>{family.id},
                                 ListMatch::All, {}, family.rank);
  list.icon = family.icon;
  list.color = family.color;
  return list;
}

// The chosen lists and how many of them are real (the rest are made up for families).
struct Chosen {
  std::vector<CardList> lists;
  std::size_t real = 0;
};

Result<Chosen> choose_lists(store::CollectionStore& store, const settings::SiteChoices& choices) {
  Chosen chosen;
  if (choices.everything) {
    auto families = model::schema::families(store);
    if (!families) return std::unexpected(std::move(families.error()));
    chosen.lists.push_back(everything_list());
    for (const model::schema::Family& family : *families) chosen.lists.push_back(family_list(family));
    chosen.real = 1;
    return chosen;
  }
  platform_text::KeyedSet<> wanted;
  for (const std::string& id : choices.lists) wanted.insert(id);
  auto lists = model::lists::lists(store);
  if (!lists) return std::unexpected(std::move(lists.error()));
  for (CardList& list : *lists) {
    if (wanted.contains(list.id)) chosen.lists.push_back(std::move(list));
  }
  chosen.real = chosen.lists.size();
  return chosen;
}

// Leaves out the lists made for families when fewer than two of them take in a family that has cards out of
// the trash: they would all be dropped once made, and the list of everything, chosen with them, holds each of
// their cards. With one family that was a second list of every card, gathered and looked up for nothing.
void leave_out_lone_family_list(Chosen& chosen, const model::lists::ListsReading& reading) {
  if (chosen.lists.size() <= chosen.real) return;
  std::vector<const std::string*> families;
  for (const auto& [card, family] : reading.live) {
    if (!families.empty() && *families.back() == family) continue;
    if (std::ranges::none_of(families, [&](const std::string* known) { return *known == family; }))
      families.push_back(&family);
  }
  std::size_t with_cards = 0;
  for (std::size_t i = chosen.real; i < chosen.lists.size(); ++i) {
    const CardList& list = chosen.lists[i];
    if (std::ranges::any_of(families, [&](const std::string* family) { return list.covers(*family); }) &&
        ++with_cards == 2)
      return;
  }
  chosen.lists.resize(chosen.real);
}

// Every card id of the chosen lists once, in order of first appearance, with where each stands.
struct Union {
  std::vector<std::string> ids;
  // Per id: its position in `Content::cards` when it is shown.
  std::vector<std::optional<std::uint64_t>> positions;
};

Result<SiteFamily> site_family(store::CollectionStore& store, model::schema::Family family,
                               const platform_text::KeyedSet<>& excluded,
                               const platform_text::KeyedSet<>& included) {
  using model::layout::CardLayout;
  using model::layout::Kind;
  auto fields = model::schema::fields(store, family.id, false);
  if (!fields) return std::unexpected(std::move(fields.error()));
  SiteFamily site{std::nullopt, std::nullopt, std::move(family), {}, {}, {}};
  for (const model::schema::Field& field : *fields) {
    if (!excluded.contains(field.id) && (!is_private_by_default(field) || included.contains(field.id))) {
      site.fields.push_back(field);
    }
  }
  auto wide = model::lists::layout(store, site.family.id, Kind::Wide);
  if (!wide) return std::unexpected(std::move(wide.error()));
  auto compact = model::lists::layout(store, site.family.id, Kind::Compact);
  if (!compact) return std::unexpected(std::move(compact.error()));
  const CardLayout wide_layout = *wide ? std::move(**wide) : CardLayout::plain(*fields, 12);
  const CardLayout compact_layout = *compact ? std::move(**compact) : wide_layout.vertical(4);

  if (const model::schema::Field* thumbnail = model::appearance::thumbnail(site.fields)) {
    site.thumbnail = static_cast<std::size_t>(thumbnail - site.fields.data());
  }
  for (std::size_t i = 0; i < site.fields.size() && !site.title; ++i) {
    if (site.fields[i].role && platform_text::equal(*site.fields[i].role, "title")) site.title = i;
  }
  for (std::size_t i = 0; i < site.fields.size() && !site.title; ++i) {
    if (site.fields[i].kind() == model::schema::FieldType::Text) site.title = i;
  }
  site.wide = wide_layout.shown(*fields).known(site.fields);
  site.compact = compact_layout.shown(*fields).known(site.fields);
  return site;
}

// Every folder holding a kept list, with its ancestors, in the base's folder order.
std::vector<model::lists::ListFolder> shown_folders(std::vector<model::lists::ListFolder> folders,
                                                    std::span<const SiteList> lists) {
  platform_text::KeyedMap<std::size_t> by_id;
  for (std::size_t i = 0; i < folders.size(); ++i) by_id.insert(folders[i].id, i);
  platform_text::KeyedSet<> shown;
  for (const SiteList& list : lists) {
    std::optional<std::string> id = list.list.folder_id;
    while (id && !shown.contains(*id)) {
      shown.insert(*id);
      const std::size_t* at = by_id.get(*id);
      id = at ? folders[*at].folder_id : std::nullopt;
    }
  }
  std::vector<model::lists::ListFolder> kept;
  for (model::lists::ListFolder& folder : folders) {
    if (shown.contains(folder.id)) kept.push_back(std::move(folder));
  }
  return kept;
}

// The cards of each chosen list as positions in their union, in the list's order, and the union. Each id is
// looked up once: the lists' ids are moved into the union, and the lists keep the union's positions.
Result<std::vector<std::vector<std::size_t>>> gather_cards(store::CollectionStore& store,
                                                           const model::lists::ListsReading& reading,
                                                           const Chosen& chosen, std::string_view today,
                                                           Union& all) {
  std::vector<std::vector<std::size_t>> list_members;
  platform_text::KeyedMap<std::size_t> index;
  for (const CardList& list : chosen.lists) {
    auto ids = model::lists::cards_of(store, list, today, reading);
    if (!ids) return std::unexpected(std::move(ids.error()));
    std::vector<std::size_t> members;
    members.reserve(ids->size());
    for (std::string& id : *ids) {
      const std::size_t known = index.size();
      std::size_t& at = index.index_or_insert(id);
      if (index.size() != known) {
        at = all.ids.size();
        all.ids.push_back(std::move(id));
      }
      members.push_back(at);
    }
    list_members.push_back(std::move(members));
  }
  all.positions.assign(all.ids.size(), std::nullopt);
  return list_members;
}

// Each card of the union: its number when the base knows its id, and its family when it is out of the
// trash (pointing into the reading's live cards).
struct CardFamily {
  std::optional<std::int64_t> number;
  const std::string* family = nullptr;
};

std::vector<CardFamily> families_of(store::CollectionStore& store, const model::lists::ListsReading& reading,
                                    const Union& all) {
  std::unordered_map<std::int64_t, const std::string*> family_of_card;
  family_of_card.reserve(reading.live.size());
  for (const auto& [card, family] : reading.live) family_of_card.emplace(card, &family);
  std::vector<CardFamily> families(all.ids.size());
  for (std::size_t i = 0; i < all.ids.size(); ++i) {
    families[i].number = store.known_number(all.ids[i]);
    if (!families[i].number) continue;
    const auto found = family_of_card.find(*families[i].number);
    if (found != family_of_card.end()) families[i].family = found->second;
  }
  return families;
}

// The families that have cards, in the base's order, with their published fields and layouts.
Result<void> make_families(store::CollectionStore& store, const settings::SiteChoices& choices,
                           std::span<const CardFamily> card_families, Content& content,
                           platform_text::KeyedMap<std::size_t>& positions) {
  platform_text::KeyedSet<> with_cards, excluded, included;
  // The cards of a family mostly follow one another: each run of the same family is looked for once.
  const std::string* last = nullptr;
  for (const CardFamily& card : card_families) {
    if (card.family && card.family != last && (!last || *card.family != *last))
      with_cards.insert(*card.family);
    if (card.family) last = card.family;
  }
  for (const std::string& id : choices.excluded) excluded.insert(id);
  for (const std::string& id : choices.included) included.insert(id);
  auto families = model::schema::families(store);
  if (!families) return std::unexpected(std::move(families.error()));
  for (model::schema::Family& family : *families) {
    if (!with_cards.contains(family.id)) continue;
    auto site = site_family(store, std::move(family), excluded, included);
    if (!site) return std::unexpected(std::move(site.error()));
    positions.insert(site->family.id, content.families.size());
    content.families.push_back(std::move(*site));
  }
  return {};
}

// The shown cards in the order of the union, their value slots left to the reading of their values; their
// numbers at the same positions. The shown cards' ids are moved out of the union.
std::vector<std::int64_t> make_cards(std::span<const CardFamily> card_families,
                                     const platform_text::KeyedMap<std::size_t>& family_positions, Union& all,
                                     Content& content) {
  std::vector<std::int64_t> numbers;
  numbers.reserve(all.ids.size());
  content.cards.reserve(all.ids.size());
  const std::string* last = nullptr;
  const std::size_t* last_position = nullptr;
  for (std::size_t i = 0; i < all.ids.size(); ++i) {
    const CardFamily& card = card_families[i];
    if (!card.family || !card.number) continue;
    if (!last || *card.family != *last) {
      last = card.family;
      last_position = family_positions.get(*card.family);
    }
    if (!last_position) continue;
    all.positions[i] = content.cards.size();
    numbers.push_back(*card.number);
    // The union's ids are not read after this: the lists find their cards by their positions in it.
    content.cards.push_back({std::move(all.ids[i]), {}, {}, {}, *last_position});
  }
  return numbers;
}

// Each chosen list with its view, order, groups, covers and titles; family lists without cards dropped, and
// all of them when fewer than two would remain, before their views are read and their cards sorted.
Result<void> make_lists(store::CollectionStore& store, Chosen& chosen,
                        const std::vector<std::vector<std::size_t>>& list_members, const Union& all,
                        Content& content) {
  const auto shown = [&](std::size_t member) { return all.positions[member].has_value(); };
  std::size_t family_lists = 0;
  for (std::size_t i = chosen.real; i < chosen.lists.size(); ++i)
    family_lists += std::ranges::any_of(list_members[i], shown) ? 1 : 0;
  const platform_text::KeyedSet<> published = published_field_ids(content.families);
  for (std::size_t i = 0; i < chosen.lists.size(); ++i) {
    const bool made_for_family = i >= chosen.real;
    if (made_for_family && family_lists < 2) continue;
    std::vector<std::uint64_t> positions;
    for (const std::size_t member : list_members[i]) {
      if (shown(member)) positions.push_back(*all.positions[member]);
    }
    if (made_for_family && positions.empty()) continue;
    auto saved = model::views::view_settings(store, chosen.lists[i].id, model::views::Device::Desktop);
    if (!saved) return std::unexpected(std::move(saved.error()));
    SiteList list;
    list.view = site_view(saved->value_or(model::views::ViewSettings{}), published, content.families,
                          positions, content.cards);
    list.order = sorted(std::move(positions), list.view, content.families, content.cards);
    list.groups = pane_groups(list.view, list.order, content.families, content.cards);
    list.covers = list_covers(list.order, content.families, content.cards, 4);
    list.titles = list_titles(list.order, content.families, content.cards, 4);
    list.list = std::move(chosen.lists[i]);
    list.family = made_for_family;
    content.lists.push_back(std::move(list));
  }
  return {};
}

Result<Content> read_content(store::CollectionStore& store, std::span<store::sqlite::Database> beside,
                             const images::folder::ImageFolder& images, const settings::SiteChoices& choices,
                             std::string_view today) {
  auto chosen = choose_lists(store, choices);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // The live cards and the fields' schema serve every list.
  auto reading = model::lists::lists_reading(store);
  if (!reading) return std::unexpected(std::move(reading.error()));
  leave_out_lone_family_list(*chosen, *reading);
  Union all;
  auto list_members = gather_cards(store, *reading, *chosen, today, all);
  if (!list_members) return std::unexpected(std::move(list_members.error()));
  const auto card_families = families_of(store, *reading, all);

  Content content;
  platform_text::KeyedMap<std::size_t> family_positions;
  if (auto made = make_families(store, choices, card_families, content, family_positions); !made) {
    return std::unexpected(std::move(made.error()));
  }
  const auto numbers = make_cards(card_families, family_positions, all, content);
  const std::uint64_t limit = model::field_limits::FieldLimits::embedded().read_bytes;
  if (auto values = read_shown_values(store, beside, content.families, content.cards, numbers, limit);
      !values) {
    return std::unexpected(std::move(values.error()));
  }
  ImagesFound found{images, content.images, content.missing_images, {}, {}};
  show_images(content.families, content.cards, limit, found);
  if (auto made = make_lists(store, *chosen, *list_members, all, content); !made) {
    return std::unexpected(std::move(made.error()));
  }
  auto folders = model::lists::folders(store);
  if (!folders) return std::unexpected(std::move(folders.error()));
  content.folders = shown_folders(std::move(*folders), content.lists);
  return content;
}

// The connections that read the cards' values beside the store's own: none for a small base, where they
// would not pay, and no more than the processors.
std::size_t readers_beside(store::CollectionStore& store) {
  constexpr std::size_t shared_from = 2'000;
  if (!store.read_numbers() || store.known_numbers() < shared_from) return 0;
  return std::min<std::size_t>(foundation::processors(), 4) - 1;
}

}  // namespace

ContentReport Content::report() const {
  ContentReport report{missing_images, 0, cards.size(), images.size(), 0};
  for (const SiteList& list : lists) report.lists += list.family ? 0 : 1;
  for (const SiteCard& card : cards) report.cut += card.cut.size();
  return report;
}

Result<Content> read(store::CollectionStore& store, const images::folder::ImageFolder& images,
                     const settings::SiteChoices& choices, std::string_view today) {
  // Each connection walks its ranges of the values and elements once: a cache of a few pages serves it as
  // well, where the readers' caches of 2 MB each were fresh memory faulted in by every publication (about
  // 860 of the 11,400 pages a publication of the 10,000-card demo takes).
  auto beside = store.begin_read_beside(readers_beside(store), true);
  if (!beside) return std::unexpected(std::move(beside.error()));
  auto content = read_content(store, *beside, images, choices, today);
  // A failed COMMIT of a read changes nothing of what was read.
  store.end_read_beside();
  return content;
}

bool private_by_default(std::optional<std::string_view> role, model::schema::FieldType type) {
  return settings::site_field_private_by_default(role, type.name());
}

bool is_private_by_default(const model::schema::Field& field) {
  return settings::site_field_private_by_default(
      field.role ? std::optional<std::string_view>(*field.role) : std::nullopt, field.type_name);
}

}  // namespace quillex::site::content
