/*
 * Turns the project of a fourth-edition collection into model lines: families, fields, layouts,
 * folders, lists and views. model first converts the masks, then reads the families and typed
 * fields back from the lines just written, because the lists are built from them; wish fields,
 * folders, lists and views come last. Lines made here go through put_line, which gives them the
 * same two stamps. The public helpers for field types, choice labels and simple lists also serve
 * the conversion of the cards, so a change to the ids or labels they produce affects both sides.
 */
#include "editions/conversion.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "editions/kinds.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::quillex4::conversion {

namespace {

using model::lines::LineState;
using Pair = std::pair<std::string_view, std::string_view>;

// Fixed stamps instead of the clock and the current device: converting the same project twice
// gives lines with the same "updatedAt" and "updatedBy".
constexpr std::string_view import_instant = "2026-11-02T00:00:00.000Z";
constexpr std::string_view import_device = "quillex4";

// Consulted by family_name when the mask has no display name and the language is exactly "en". A
// mask name missing here goes on to mask_kind.
constexpr Pair english_names[] = {
    {"book", "Book"},
    {"comics", "Comic"},
    {"toys", "Toy"},
    {"music", "Music"},
    {"video", "Film"},
    {"videogame", "Video game"},
    {"tcg_card", "Collectible card"},
    {"magazine", "Magazine"},
    {"toy_collector", "Figurine"},
    {"banknote", "Banknote"},
    {"coins", "Coin"},
    {"seashell", "Seashell"},
    {"stamps", "Stamp"},
    {"perfume", "Perfume"},
    {"postcard", "Postcard"},
    {"wine", "Wine"},
    {"advertising", "Advertising item"},
};

// Maps the "thematic" text of a mask to a category; "movie" is the one whose category has another
// name, "video".
constexpr Pair thematic_categories[] = {
    {"book", "book"}, {"comics", "comics"}, {"movie", "video"}, {"music", "music"}, {"tcg_card", "tcg_card"}};
// Mask names that are their own category, tried when the mask has no "thematic" text.
constexpr std::array<std::string_view, 5> named_categories{"book", "comics", "video", "music", "tcg_card"};

// Tried before the tables by category. Several names lead to one role, and a role is given once
// per mask, so in a mask with both "year" and "vintage" the item listed first gets "year" and the
// other one looks for a role further on.
constexpr Pair general_roles[] = {
    {"title", "title"},
    {"serie", "series"},
    {"year", "year"},
    {"vintage", "year"},
    {"eancode", "barcode"},
    {"authors", "people"},
    {"author", "people"},
    {"artists", "people"},
    {"artist", "people"},
    {"directors", "people"},
    {"story", "people"},
    {"buy_price", "purchasePrice"},
    {"buy_date", "purchaseDate"},
    {"purchase_date", "purchaseDate"},
    {"cotation", "value"},
    {"cotation_new", "value"},
    {"wished", "wish"},
    {"whishlist", "wish"},
    {"tome", "number"},
    {"number", "number"},
};

constexpr Pair book_roles[] = {{"editor", "publisher"},
                               {"genre", "genre"},
                               {"language", "language"},
                               {"country", "country"},
                               {"publication_date", "releaseDate"},
                               {"pages_number", "pages"},
                               {"page_number", "pages"},
                               {"format", "format"},
                               {"illustration", "illustrator"}};
// "story" is also in the general table, which comes first: it becomes "people" if that role is
// free. In a comics mask that lists "authors" before "story", "authors" takes "people" and "story"
// falls through to "writer".
constexpr Pair comics_roles[] = {{"editor", "publisher"},
                                 {"genre", "genre"},
                                 {"language", "language"},
                                 {"country", "country"},
                                 {"publication_date", "releaseDate"},
                                 {"pages_number", "pages"},
                                 {"format", "format"},
                                 {"story", "writer"},
                                 {"drawing", "illustrator"},
                                 {"color", "colorist"}};
// "directors" likewise becomes "director" only once "people" has been given to an earlier item.
constexpr Pair video_roles[] = {{"media_editor", "publisher"},
                                {"genre", "genre"},
                                {"languages", "language"},
                                {"country", "country"},
                                {"publication_date", "releaseDate"},
                                {"duration", "duration"},
                                {"media_type", "format"},
                                {"synopsis", "summary"},
                                {"directors", "director"},
                                {"actors", "cast"}};
constexpr Pair music_roles[] = {
    {"label", "publisher"},     {"music_label", "publisher"}, {"genre", "genre"},
    {"music_style", "genre"},   {"country", "country"},       {"publication_date", "releaseDate"},
    {"duration", "duration"},   {"format", "format"},         {"tracks", "tracks"},
    {"music_tracks", "tracks"}, {"artists", "performer"}};
// An "artist" is "people" first and "illustrator" when that role is taken.
constexpr Pair tcg_roles[] = {
    {"set_name", "set"}, {"rarity", "rarity"}, {"rules", "rules"}, {"artist", "illustrator"}};

// From the stem of an icon file to the name of a system symbol. The whole stem must match, so a
// new variant of an icon needs a row of its own.
constexpr Pair icons[] = {
    {"book", "book.closed"},
    {"book_author", "person"},
    {"book_genre", "theatermasks"},
    {"comic_bubble", "bubble.left"},
    {"country", "globe.europe.africa"},
    {"goodies", "gift"},
    {"loan", "arrow.left.arrow.right"},
    {"loan2", "arrow.left.arrow.right"},
    {"movie_artist", "person.crop.rectangle"},
    {"movie_kind", "theatermasks"},
    {"movie_type", "film"},
    {"music", "music.note"},
    {"music_kind", "guitars"},
    {"my_home", "house"},
    {"perfume_gender", "person.2"},
    {"perfume_perfumer", "person"},
    {"perfume_type", "drop"},
    {"all_library", "books.vertical"},
    {"stamp_country", "globe.europe.africa"},
    {"stamp_post", "envelope"},
    {"stamp_theme", "tag"},
    {"stamp_wish", "star"},
    {"price_usd", "dollarsign.circle"},
    {"price_eur", "eurosign.circle"},
    {"publicity_brand", "tag"},
    {"publicity_date", "calendar"},
    {"publicity_type", "shippingbox"},
    {"shell_bivalv", "fossil.shell"},
    {"shell_cephalo", "fossil.shell"},
    {"shell_gastero", "fossil.shell"},
    {"shell_poly", "fossil.shell"},
    {"shell_other", "fossil.shell"},
    {"shell_confirm", "checkmark.seal"},
    {"tcg_card", "rectangle.portrait.on.rectangle.portrait.angled"},
    {"toy_brand", "tag"},
    {"toy_kind", "teddybear"},
    {"video", "film"},
    {"videogame", "gamecontroller"},
    {"wish", "star"},
    {"favorite", "heart"},
    {"date", "calendar"},
    {"bd_album", "book"},
    {"bd_series", "books.vertical"},
    {"bd_mag", "magazine"},
    {"bd_collectible3", "figure.stand"},
    {"bd_wish", "star"},
    {"cd_loan", "arrow.left.arrow.right"},
    {"postcard_author", "person"},
    {"postcard_date", "calendar"},
    {"postcard_type", "photo"},
    {"stamp_stats", "chart.bar"},
    {"wine_color", "drop"},
    {"wine_date2", "calendar"},
    {"wine_region", "map"},
    {"publicity_country", "globe.europe.africa"},
    {"publicity_generic", "megaphone"},
};

// Scans in order and returns the first match. The result is a view into one of the constant tables
// above and stays valid for the life of the process.
std::optional<std::string_view> looked_up(std::span<const Pair> table, std::string_view key) {
  for (const auto& [from, to] : table) {
    if (platform_text::equal(from, key)) return to;
  }
  return std::nullopt;
}

// The category comes from category_of, hence one of the five names compared here; another name
// would give no role.
std::optional<std::string_view> category_role(std::string_view category, std::string_view db_name) {
  if (category == "book") return looked_up(book_roles, db_name);
  if (category == "comics") return looked_up(comics_roles, db_name);
  if (category == "video") return looked_up(video_roles, db_name);
  if (category == "music") return looked_up(music_roles, db_name);
  if (category == "tcg_card") return looked_up(tcg_roles, db_name);
  return std::nullopt;
}

std::optional<std::string> category_of(const json::Value& mask, std::string_view name) {
  const std::string thematic = project::text(mask.find("thematic")).value_or("");
  if (!thematic.empty()) {
    if (auto category = looked_up(thematic_categories, thematic)) return std::string(*category);
    // A thematic that is present but not in the table ends the search: a mask named "book" whose
    // thematic is "wine" has no category, and its name is not tried.
    return std::nullopt;
  }
  for (std::string_view own : named_categories) {
    if (platform_text::equal(own, name)) return std::string(own);
  }
  return std::nullopt;
}

std::string family_name(const json::Value& mask, std::string_view name, std::string_view language,
                        const project::Labels& labels) {
  // The mask's own display name wins in every language. After it come the English table for "en",
  // the family name of the known kind, and at last the mask name with its first letter in upper
  // case.
  if (auto shown = project::text(mask.find("display_name")); shown && !shown->empty())
    return label(*shown, labels);
  if (language == "en") {
    if (auto english = looked_up(english_names, name)) return std::string(*english);
  }
  if (auto kind = mask_kind(name)) return std::string(kind->family_name);
  return platform_text::capitalized_first(name);
}

bool is_true(const json::Value& item, std::string_view key) {
  // A missing key gives no text, which is not equal to "true", so absent flags count as off.
  return project::text(item.find(key)) == "true";
}

// The field line of one mask item; the role chosen is added to `given`.
json::Object field_line(const json::Value& item, const std::string& mask, const std::string& db_name,
                        FieldType type, double rank, const std::optional<std::string>& category,
                        bool title_planned, platform_text::KeyedSet<>& given, const project::Labels& labels) {
  json::Object line;
  line.emplace("familyId", mask);
  const auto shown = project::text(item.find("display_name"));
  line.emplace("label", label(shown.value_or(db_name), labels));
  line.emplace("type", std::string(type.name()));
  line.emplace("rank", rank);
  // Candidate roles from most to least preferred. An image field tries "mainImage" in place of the
  // general table, "name" stands in for the title if no item of the mask claims that role, and the
  // category's table comes last.
  std::array<std::optional<std::string_view>, 3> candidates{
      type == FieldType::Image ? std::optional<std::string_view>("mainImage")
                               : looked_up(general_roles, db_name),
      platform_text::equal(db_name, "name") && !title_planned ? std::optional<std::string_view>("title")
                                                              : std::nullopt,
      category ? category_role(*category, db_name) : std::nullopt};
  for (const auto& role : candidates) {
    // insert succeeds only for a role not yet given in this mask, so a role goes to one field at
    // most and a refused candidate lets the next one try. A second image field therefore gets no
    // "mainImage".
    if (role && given.insert(*role)) {
      line.emplace("role", std::string(*role));
      break;
    }
  }
  if (type == FieldType::Choice) {
    json::Array choices;
    // Only the labels are written, without their keys. The cards store labels as their values too,
    // so both must go on using choice_labels.
    for (auto& [key, shown_choice] : choice_labels(item, labels))
      choices.emplace_back(std::move(shown_choice));
    line.emplace("choices", std::move(choices));
  }
  json::Object options;
  if (is_true(item, "mandatory")) options.emplace("mandatory", true);
  if (auto fallback = project::text(item.find("default_text")); fallback && !fallback->empty()) {
    options.emplace("default", *fallback);
  }
  if (is_true(item, "auto_complete")) options.emplace("autoComplete", true);
  // The "options" entry is left out altogether when no option is set.
  if (!options.empty()) line.emplace("options", std::move(options));
  return line;
}

// The family, its fields and its layout.
void convert_mask(const json::Value& mask, const std::string& name, std::uint64_t rank,
                  std::string_view language, const project::Labels& labels, LineState& lines) {
  json::Object family;
  family.emplace("name", family_name(mask, name, language, labels));
  family.emplace("rank", rank);
  if (auto kind = mask_kind(name)) family.emplace("icon", std::string(kind->icon));
  const std::optional<std::string> category = category_of(mask, name);
  if (category) family.emplace("category", *category);
  // The mask name is the id of the family; the field ids, the layout id and the "familyId" of the
  // cards are all built on it.
  put_line(lines, "families", name, std::move(family));

  const auto items = project::list(mask.find("items"));
  // Collects the general roles of all items before any field line is made. With "name" listed
  // before "title", "name" would otherwise take the title role and leave "title" without it.
  platform_text::KeyedSet<> planned;
  for (const json::Value& item : items) {
    if (auto db_name = project::text(item.find("db_name"))) {
      if (auto role = looked_up(general_roles, *db_name)) planned.insert(*role);
    }
  }
  platform_text::KeyedSet<> given;
  platform_text::KeyedMap<std::string> codes;
  double counter = 0;
  for (const json::Value& item : items) {
    if (!item.is_object()) continue;
    const std::string db_name = project::text(item.find("db_name")).value_or("");
    const std::optional<FieldType> type = field_type(&item);
    if (db_name.empty() || !type) continue;
    const std::string id = name + "." + db_name;
    // The first item with a given db_name decides the field id that the layout will use.
    if (!codes.contains(db_name)) codes.insert(db_name, id);
    // Counts only the items that become fields, so the ranks run 1, 2, 3 without gaps even where
    // items are skipped.
    counter += 1;
    put_line(
        lines, "fields", id,
        field_line(item, name, db_name, *type, counter, category, planned.contains("title"), given, labels));
  }
  // Needs the complete `codes`, so the fields must have been converted before. A mask without
  // usable sheets gets no "layouts" line.
  const auto found = tabs(project::list(mask.find("N3_MaskLayout_Sheets")), codes, language, labels);
  if (!found.empty()) {
    json::Value layout = model::layout::CardLayout::from_nested(found, 12).line(name);
    if (json::Object* line = layout.as_object()) put_line(lines, "layouts", name, std::move(*line));
  }
}

// The families (by rank) and the typed fields the model lines hold.
std::pair<std::vector<FamilyName>, FieldTypes> model_of(const LineState& lines) {
  std::vector<std::pair<double, FamilyName>> ranked;
  if (const auto* families = lines.table("families")) {
    for (const auto& [id, line] : *families) {
      const json::Value* rank = line ? line->find("rank") : nullptr;
      const double order = rank && rank->as_double() ? *rank->as_double() : 0;
      ranked.emplace_back(order, FamilyName{std::string(id), json::text_at(*line, "name").value_or("")});
    }
  }
  // Stable, so families of equal rank, including those without a rank, which count as 0, keep the
  // order of the table.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FamilyName> families;
  for (auto& [rank, family] : ranked) families.push_back(std::move(family));
  FieldTypes fields;
  if (const auto* table = lines.table("fields")) {
    for (const auto& [id, line] : *table) {
      if (!line) continue;
      // A field whose type is not recognised is left out of the map.
      if (auto type = FieldType::from_raw(json::text_at(*line, "type").value_or("")))
        fields.insert(id, *type);
    }
  }
  return {std::move(families), std::move(fields)};
}

}  // namespace

// A leading "@" marks a key, looked up in lower case without the "@". If the labels lack it, a
// readable text is made from the key: "@wished_label" becomes "wished label", loses its last six
// characters, and ends as "Wished".
std::string label(std::string_view text, const project::Labels& labels) {
  if (text.starts_with('@')) {
    const std::string_view rest = text.substr(1);
    if (const std::string* found = labels.get(platform_text::lowercased(rest))) return *found;
    std::string readable = platform_text::ns_replacing(rest, "_", " ");
    // The length is tested before the suffix is compared, so a shorter text such as "label" is
    // left whole.
    if (platform_text::count(readable) >= 6 &&
        platform_text::lowercased(platform_text::suffix(readable, 6)) == " label") {
      readable = std::string(platform_text::drop_last(readable, 6));
    }
    return platform_text::capitalized_first(readable);
  }
  // Plain text is looked up under "=" and the text as written, which keeps these entries apart
  // from the "@" keys. Without an entry the text itself is the label.
  if (const std::string* found = labels.get("=" + std::string(text))) return *found;
  return std::string(text);
}

// The class name is stripped to its core before it is compared: "MaskItem_Price_Data" becomes
// "Price". A missing or unknown class gives nothing, and both the fields and the cards then pass
// over the item.
std::optional<FieldType> field_type(const json::Value* item) {
  const auto kind_text = project::text(project::field(item, "reserved_class"));
  if (!kind_text) return std::nullopt;
  const std::string kind =
      platform_text::ns_replacing(platform_text::ns_replacing(*kind_text, "MaskItem_", ""), "_Data", "");
  if (kind == "String") {
    // Strings are split further by a numbered variant; any other number, or none, is plain text
    // rather than an error.
    const auto variant = project::text(project::field(item, "type_string_field"));
    if (variant == "1") return FieldType::Tags;
    if (variant == "2") return FieldType::Choice;
    if (variant == "3") return FieldType::LongText;
    return FieldType::Text;
  }
  static constexpr std::pair<std::string_view, FieldType::Value> kinds[] = {
      {"Number", FieldType::Number},     {"Price", FieldType::Price},       {"Date", FieldType::Date},
      {"DateTime", FieldType::DateTime}, {"CheckBox", FieldType::Checkbox}, {"Star", FieldType::Stars},
      {"Image", FieldType::Image},       {"Loan", FieldType::Loan},
  };
  for (const auto& [name, type] : kinds) {
    if (kind == name) return FieldType(type);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> choice_labels(const json::Value& item,
                                                               const project::Labels& labels) {
  platform_text::KeyedMap<std::string> shown;
  for (const json::Value& entry : project::list(item.find("list_values_map"))) {
    const auto key = project::text(entry.find("KEY"));
    const auto value = project::text(entry.find("VAL"));
    if (!entry.is_object() || !key || !value) continue;
    // Assigns instead of inserting, so for a repeated KEY the last label wins.
    shown.index_or_insert(*key) = label(*value, labels);
  }
  std::vector<std::string> keys;
  std::string_view values = "";
  // `values` is a view into this text, which therefore has to live until the pieces have been
  // copied into `keys`.
  const auto written = project::text(item.find("list_values"));
  if (written) values = *written;
  while (values.starts_with('[') || values.starts_with(']')) values.remove_prefix(1);
  while (values.ends_with('[') || values.ends_with(']')) values.remove_suffix(1);
  // "[a, b,,c]" has lost its brackets by now and gives the keys a, b and c: pieces are trimmed and
  // empty ones dropped.
  for (std::string_view piece : platform_text::split_omitting(values, U',')) {
    const std::string_view key = platform_text::trim_whitespace(piece);
    if (!key.empty()) keys.emplace_back(key);
  }
  // The written list sets the order of the choices. Without it the keys of the map are used,
  // sorted so that the order doesn't depend on how the map was filled.
  if (keys.empty()) {
    for (const auto& [key, value] : shown) keys.emplace_back(key);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return platform_text::compare(a, b) < 0;
    });
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string& key : keys) {
    const std::string* found = shown.get(key);
    // The text must be copied before the key is moved on the next line, since a key without label
    // is its own label.
    std::string text = found ? *found : key;
    out.emplace_back(std::move(key), std::move(text));
  }
  return out;
}

std::string gallery_label(std::string_view language) {
  return platform_text::equal(language, "en") ? "Gallery" : "Galerie";
}

bool is_known_family(std::string_view kind) { return mask_kind(kind).has_value(); }

// Gives nothing if the family has no field with a numeric rank, which differs from a highest rank
// of 0.
std::optional<double> last_rank(const LineState& lines, std::string_view family) {
  std::optional<double> last;
  const auto* fields = lines.table("fields");
  if (!fields) return last;
  for (const auto& [id, line] : *fields) {
    if (!line || !platform_text::equal(json::text_at(*line, "familyId").value_or(""), family)) continue;
    const json::Value* rank = line->find("rank");
    if (rank && rank->is_number() && (!last || *rank->as_double() > *last)) last = *rank->as_double();
  }
  return last;
}

void put_line(LineState& lines, std::string_view table, std::string_view id, json::Object line) {
  // Assigning replaces any stamp the line already carries, so callers need not set or remove one.
  line.insert_or_assign("updatedAt", std::string(import_instant));
  line.insert_or_assign("updatedBy", std::string(import_device));
  lines.put(table, id, std::move(line));
}

// Strips braces of either kind from both ends, however many there are, and leaves inner ones:
// "{{a}b}" becomes "a}b".
std::string trim_braces(std::string_view text) {
  while (text.starts_with('{') || text.starts_with('}')) text.remove_prefix(1);
  while (text.ends_with('{') || text.ends_with('}')) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string> list_icon(std::string_view path) {
  // Only the file name counts: a path ending in "/cd_loan.png" is looked up as "cd_loan" and gives
  // "arrow.left.arrow.right". A stem that is not in the table gives no icon.
  const std::string stem = platform_text::deleting_path_extension(platform_text::last_path_component(path));
  if (auto symbol = looked_up(icons, stem)) return std::string(*symbol);
  return std::nullopt;
}

LineState model(const json::Value& project, const project::Labels& labels, std::string_view language) {
  LineState lines;
  const json::Value* masks_set = project.find("mask_data_set");
  if (!masks_set || !masks_set->is_object()) return lines;
  std::uint64_t rank = 0;
  for (const json::Value& mask : project::list(masks_set->find("masks"))) {
    // Raised before the name is checked, so a mask that is skipped still uses up a rank and the
    // families keep their positions in the project.
    ++rank;
    const auto name = mask.is_object() ? project::text(mask.find("name")) : std::nullopt;
    if (name) convert_mask(mask, *name, rank, language, labels, lines);
  }
  // Has to follow the loop above, since it reads back the families and fields written there. The
  // wish fields added below are not part of this picture.
  auto [families, fields] = model_of(lines);
  const Lists made = lists(project.find("panel_filters"), families, std::move(fields), labels);
  // lists names the families that need a wish field. It is placed after the family's existing
  // fields: with a highest rank of 9 it gets 10, and in a family without fields it gets 1.
  for (const std::string& family : made.wished) {
    put_line(lines, "fields", family + ".wished",
             {{"familyId", family},
              {"label", label("@Wished label", labels)},
              {"type", "checkbox"},
              {"rank", last_rank(lines, family).value_or(0) + 1}});
  }
  for (const auto& folder : made.folders) put_line(lines, "folders", folder.id, folder.line());
  for (const auto& list : made.lists) {
    put_line(lines, "lists", list.id, list.line());
    // A list shown in the default way has no "views" line, so a missing view stands for the
    // default display.
    if (list.display.is_default()) continue;
    json::Object view = list.display.fields();
    view.insert_or_assign("listId", list.id);
    put_line(lines, "views", list.id + ".desktop", std::move(view));
  }
  return lines;
}

std::vector<std::pair<std::string, std::string>> simple_lists(const json::Value& project) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!project.is_object()) return out;
  // Only the id and the kind of each list are used, so families, fields and labels are passed
  // empty. This relies on the ids being the same as those model obtains with the full arguments;
  // otherwise the memberships would name other lists.
  for (const auto& list : lists(project.find("panel_filters"), {}, {}, {}).lists) {
    if (list.kind != model::lists::ListKind::Simple) continue;
    // Rebuilds the name of the membership column from the list id: the first five characters go,
    // "-" becomes "_", and the whole is put in lower case. An id whose remainder is "3F-A1" gives
    // "reserved_sl_3f_a1".
    const std::string column = platform_text::lowercased(
        "reserved_sl_" + platform_text::ns_replacing(platform_text::drop_first(list.id, 5), "-", "_"));
    out.emplace_back(column, list.id);
  }
  return out;
}

}  // namespace quillex::import::quillex4::conversion
