#pragma once

// What a collection's site shows, read from its base in one read transaction: the families with their
// published fields and layouts, the folders, the lists with their views, orders, groups and covers, the
// cards with the values as the site shows them, and the images cited.
//
//   auto content = site::content::read(store, images, choices, "2026-05-01");
//
// Private fields (`is_private_by_default`) never reach the content unless the choices include them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/folder.hpp"
#include "json/value.hpp"
#include "model/layout.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "model/views.hpp"
#include "platform_text/keyed.hpp"
#include "site/settings.hpp"
#include "store/collection_store.hpp"

namespace quillex::site::content {

struct SiteFamily {
  // Positions in `fields`.
  std::optional<std::size_t> thumbnail;
  std::optional<std::size_t> title;
  model::schema::Family family;
  // The published fields, by rank then label.
  std::vector<model::schema::Field> fields;
  model::layout::CardLayout wide;
  model::layout::CardLayout compact;
};

struct SiteCard {
  std::string id;
  // One shown value per field of its family, same positions.
  std::vector<json::Value> values;
  // Positions in `values` of the texts cut to the read limit, ascending.
  std::vector<std::uint64_t> cut;
  // The card's shown texts, one field a line, folded.
  std::string search;
  // Position in `Content::families`.
  std::size_t family = 0;
};

struct SiteGroup {
  // Empty for the group of cards without a value.
  std::string name;
  // Positions in `Content::cards`, in the list's order.
  std::vector<std::uint64_t> cards;
};

struct SiteList {
  model::lists::CardList list;
  model::views::ViewSettings view;
  // Positions in `Content::cards`, in the order the list shows them.
  std::vector<std::uint64_t> order;
  // One entry per pane of `view`: none for a pane that does not group.
  std::vector<std::optional<std::vector<SiteGroup>>> groups;
  // Up to four image names of the list's first cards that have one.
  std::vector<std::string> covers;
  // Up to four text titles of the list's first cards that have one.
  std::vector<std::string> titles;
  // The list made up for one family of a site of the whole collection.
  bool family = false;
};

// What a written site counts for its caller's report.
struct ContentReport {
  std::vector<std::string> missing_images;
  // Stored lists and the list of the whole collection, not the lists made for families.
  std::uint64_t lists = 0;
  std::uint64_t cards = 0;
  std::uint64_t images = 0;
  // Texts published cut short.
  std::uint64_t cut = 0;
};

struct Content {
  std::vector<SiteFamily> families;
  std::vector<model::lists::ListFolder> folders;
  std::vector<SiteList> lists;
  std::vector<SiteCard> cards;
  // Image names cited whose two sizes exist, and those that are not on this device; each once, in the
  // order of first citation.
  std::vector<std::string> images;
  std::vector<std::string> missing_images;

  ContentReport report() const;
};

// Everything the site shows, read in one transaction of the store's connection (opened for reading).
store::sqlite::Result<Content> read(store::CollectionStore& store, const images::folder::ImageFolder& images,
                                    const settings::SiteChoices& choices, std::string_view today);

// Whether a field with that role and type stays off a site until the user publishes it.
bool private_by_default(std::optional<std::string_view> role, model::schema::FieldType type);
bool is_private_by_default(const model::schema::Field& field);

// The value routines, called by `read`.
//
// What the site shows of a stored value of a field of that type name, and whether a text of it was cut to
// `limit` bytes. Images are kept when both sizes exist (recorded in `found`).
struct ImagesFound {
  const images::folder::ImageFolder& folder;
  std::vector<std::string>& images;
  std::vector<std::string>& missing;
  platform_text::KeyedSet<> kept;
  platform_text::KeyedSet<> lacking;
  // Whether both sizes of the image exist; records the name in `images` or `missing` once.
  bool keep(std::string_view name);
};
struct Shown {
  json::Value value;
  bool cut = false;
};
Shown shown_value(std::string_view type_name, json::Value value, std::uint64_t limit, ImagesFound& found);
// The same for a type already read; nothing for a type this version does not know.
Shown shown_value(std::optional<model::schema::FieldType> type, json::Value value, std::uint64_t limit,
                  ImagesFound& found);
// The same for a type other than an image or a gallery, which it never shows.
Shown shown_plain(model::schema::FieldType type, json::Value value, std::uint64_t limit);
// The text whole, or its first bytes up to `limit` on a character boundary, and whether it was cut.
Shown cut_text(std::string_view text, std::uint64_t limit);
// A web address as a link with its shown text, or the text trimmed and cut when it is no address.
Shown shown_address(std::string_view text, std::uint64_t limit);

// Gives each card one value slot per field of its family and fills them from its stored values and
// elements, each card's number at the same position in `numbers`: every value shown as `shown_plain` shows it
// but those of images and galleries, kept as stored for `show_images`; then each card finished as
// `finish_card` does. The cards are read in parts of their numbers at once, the first on the store's
// connection and each other on one of `beside`, all in one read transaction of the same moment.
store::sqlite::Result<void> read_shown_values(store::CollectionStore& store,
                                              std::span<store::sqlite::Database> beside,
                                              std::span<const SiteFamily> families,
                                              std::vector<SiteCard>& cards,
                                              std::span<const std::int64_t> numbers, std::uint64_t limit);
// Puts the card's `cut` in order and sets its `search` from its shown values but images, `types` those of
// its family's fields.
void finish_card(std::span<const std::optional<model::schema::FieldType>> types, SiteCard& card);
// Shows every card's images, in card order so that each is listed where it is first cited.
void show_images(std::span<const SiteFamily> families, std::vector<SiteCard>& cards, std::uint64_t limit,
                 ImagesFound& found);

// The list routines, called by `read` for each list after the values are shown.
//
// The texts of the lists, as written, whose canonical form is among the keys, in one flat list.
std::vector<std::string> kept_by_key(std::span<const std::vector<std::string>> lists,
                                     const platform_text::KeyedSet<>& keys);
// The ids of every field of every family.
platform_text::KeyedSet<> published_field_ids(std::span<const SiteFamily> families);
// The list's saved view kept to published fields, with default columns when none remains.
model::views::ViewSettings site_view(const model::views::ViewSettings& saved,
                                     const platform_text::KeyedSet<>& published,
                                     std::span<const SiteFamily> families,
                                     std::span<const std::uint64_t> positions,
                                     std::span<const SiteCard> cards);
// The positions in the order of the view's sort, stably; as they are without a sort.
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> positions,
                                  const model::views::ViewSettings& view,
                                  std::span<const SiteFamily> families, std::span<const SiteCard> cards);
std::vector<std::optional<std::vector<SiteGroup>>> pane_groups(const model::views::ViewSettings& view,
                                                               std::span<const std::uint64_t> order,
                                                               std::span<const SiteFamily> families,
                                                               std::span<const SiteCard> cards);
// The image names of the thumbnails of the list's first cards that have one, at most `count`.
std::vector<std::string> list_covers(std::span<const std::uint64_t> order,
                                     std::span<const SiteFamily> families, std::span<const SiteCard> cards,
                                     std::size_t count);
// The text titles of the list's first cards that have one, at most `count`.
std::vector<std::string> list_titles(std::span<const std::uint64_t> order,
                                     std::span<const SiteFamily> families, std::span<const SiteCard> cards,
                                     std::size_t count);

}  // namespace quillex::site::content
