/*
 * Turns dotted keys and values into finished interface sentences in French or English. Both tables
 * are read from embedded JSON and kept together; `text` picks one by the language of the held
 * locale, `filled` puts values into its places, and `counted` first writes the number with the
 * locale's separators. The named helpers further down bind keys to these functions. The held
 * locale is shared by all threads behind a mutex and copied out at each use, so a change affects
 * the calls that follow it, not the strings already made.
 */
#include "Quillex5/model/language/phrases.hpp"

#include <cctype>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app::phrases {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Both languages are held at once, so a change of locale needs no new reading.
struct Tables {
  Table french;
  Table english;
};

// The words for this computer replace "{thisDevice}" once, when the table is read, so that no helper passes
// a value for them.
std::string with_device_words(std::string text, const std::string& device) {
  const std::string capital = platform_text::capitalized_first(device);
  for (const auto& [place, words] :
       {std::pair<std::string_view, const std::string&>{"{thisDevice}", device},
        std::pair<std::string_view, const std::string&>{"{ThisDevice}", capital}}) {
    // The search resumes after the inserted words, so words that contained the place themselves
    // could not loop forever. The match is case-sensitive, which keeps the two places apart: with
    // "this computer" as the device words, "{thisDevice}" gives "this computer" and "{ThisDevice}"
    // gives "This computer".
    for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + words.size()))
      text.replace(at, place.size(), words);
  }
  return text;
}

// Gives nothing when the document is absent, is not a JSON object or lacks its device words; a
// table is never returned half usable.
std::optional<Table> read_table(std::string_view name) {
  const std::optional<std::string_view> bytes = embedded::document(name);
  if (!bytes) return std::nullopt;
  const std::optional<json::Read> read = json::parse(*bytes);
  const json::Read::Object* members = read ? read->as_object() : nullptr;
  if (!members) return std::nullopt;
  // These words are needed before the loop below, since every text of the table passes through the
  // replacement.
  const json::Read* device = read->get("device.this.pc");
  if (!device || !device->as_string()) return std::nullopt;
  Table table;
  for (const auto& [key, value] : *members)
    if (const std::string* text = value.as_string())
      table.emplace(key, with_device_words(*text, *device->as_string()));
  return table;
}

const Tables& tables() {
  // The result holds both languages or neither: one unreadable table makes the whole reading fail,
  // even if the locale needs only the other.
  static MadeOnce<Tables> read(
      []() -> std::optional<Tables> {
        auto french = read_table("strings/fr.json");
        auto english = read_table("strings/en.json");
        if (!french || !english) return std::nullopt;
        return Tables{std::move(*french), std::move(*english)};
      },
      "shared/strings holds the interface texts with the words for this computer");
  return read.get();
}

// Guards the held locale. Code in this namespace reaches it through `use_locale` and `locale`,
// which take the lock; calling `held_locale` directly would skip it.
std::mutex locale_guard;
Locale& held_locale() {
  static Locale held;
  return held;
}

}  // namespace

void use_locale(Locale locale) {
  std::lock_guard lock(locale_guard);
  held_locale() = std::move(locale);
}

// Returns a copy, because a reference would be read after the lock is released, while another
// thread may be replacing the strings.
Locale locale() {
  std::lock_guard lock(locale_guard);
  return held_locale();
}

std::string text(std::string_view key) {
  const Tables& all = tables();
  // Any language starting with "fr" takes the French table and every other one the English, so
  // "de" reads English. A key absent from the French table is not looked up in the English one.
  const Table& table = locale().language.starts_with("fr") ? all.french : all.english;
  const auto found = table.find(key);
  return found == table.end() ? std::string(key) : found->second;
}

std::string number(std::int64_t count) {
  const Locale conventions = locale();
  // The magnitude as unsigned, so that the lowest count has one too.
  const std::uint64_t magnitude =
      count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const std::string digits = std::to_string(magnitude);
  std::string out = count < 0 ? conventions.minus : std::string();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to write, so groups form from the right: in "12345" the mark goes in
    // before index 2, where three digits remain, giving "12,345". The test on `i` keeps a mark
    // from leading "123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.append(conventions.grouping);
    out.push_back(digits[i]);
  }
  return out;
}

std::string byte_count(std::uint64_t bytes) {
  if (bytes == 0) return text("common.bytesZero");
  if (bytes == 1) return filled("common.byte", {{"count", "1"}});
  // Below 1000 the count is exact and needs no unit, and the cast to a signed number cannot
  // overflow.
  if (bytes < 1000) return counted("common.bytes", static_cast<std::int64_t>(bytes));
  static constexpr std::string_view units[] = {"common.kilobytes", "common.megabytes", "common.gigabytes",
                                               "common.terabytes", "common.petabytes"};
  static constexpr int decimals[] = {0, 1, 2, 2, 2};
  // The count in hundredths of the unit, rounded half up; a count that rounds to 1000 takes the next unit.
  std::size_t unit = 0;
  // Bytes in one unit, starting at the kilobyte. Working in whole hundredths keeps floating-point
  // error out of the rounding.
  std::uint64_t scale = 1000;
  std::uint64_t hundredths = 0;
  while (true) {
    std::uint64_t step = 1;
    // The smallest amount the unit can show, in hundredths: 100 for no decimals, 10 for one, 1 for
    // two.
    for (int i = decimals[unit]; i < 2; ++i) step *= 10;
    // 128 bits are needed because a hundred times the count passes 64 bits from about 184
    // petabytes on.
    const unsigned __int128 exact = static_cast<unsigned __int128>(bytes) * 100;
    // Half a step is added before the division to round. For 1,500 bytes, (150,000 + 50,000) /
    // 100,000 is 2, times 100 is 200 hundredths, so 2 kilobytes. Each unit starts again from the
    // exact count, so roundings never add up.
    hundredths = static_cast<std::uint64_t>((exact + scale * step / 2) / (scale * step)) * step;
    // 100,000 hundredths are 1000 units. 999,499 bytes round to 99,900 and stay at 999 kilobytes;
    // 999,500 round to 100,000 and move on to megabytes, where they give 100, a plain 1. Petabytes
    // have no next unit, so their number may pass 1000.
    if (hundredths < 100'000 || unit + 1 == std::size(units)) break;
    ++unit;
    scale *= 1000;
  }
  const Locale conventions = locale();
  std::string written = number(static_cast<std::int64_t>(hundredths / 100));
  // Adding 100 and cutting the first digit keeps a leading zero: 205 hundredths leave "05". 250
  // leave "50", trimmed to "5", and 200 leave nothing, so no decimal mark is written.
  std::string fraction = std::to_string(100 + hundredths % 100).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) written += conventions.decimal + fraction;
  return filled(units[unit], {{"count", written}});
}

// The span only borrows the caller's list, which lives until the call returns.
std::string filled(std::string_view key, std::initializer_list<Value> values) {
  return fill_places(text(key), std::span(values.begin(), values.size()));
}

std::string counted(std::string_view key, std::int64_t count) {
  return filled(key, {{"count", number(count)}});
}

std::string without_access_key(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Skips the mark and lets the next character through unexamined, which is how "&&" leaves one
    // "&": "&Save && Close" gives "Save & Close". A lone "&" at the very end has nothing to mark
    // and is kept.
    if (text[at] == '&' && at + 1 < text.size()) ++at;
    plain += text[at];
  }
  return plain;
}

std::string as_menu_value(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  // Both branches are views so that the conditional has one type: "R&B" becomes "R&&B".
  for (const char c : value) escaped += c == '&' ? std::string_view("&&") : std::string_view(&c, 1);
  return escaped;
}

// Keys are given out in the order of the items, so an earlier item has first pick: "Books",
// "Boxes", "Bo" become "&Books", "B&oxes" and an unmarked "Bo".
std::vector<std::string> with_access_keys(const std::vector<std::string>& values) {
  std::string taken;
  std::vector<std::string> items;
  items.reserve(values.size());
  for (const std::string& value : values) {
    std::string item;
    bool marked = false;
    for (const char c : value) {
      // Lower-cased so that "B" and "b" count as the same key. The cast matters: a negative
      // `char`, as UTF-8 bytes can be, is not a valid argument for `tolower` or `isalnum`.
      const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool free =
          !marked && std::isalnum(static_cast<unsigned char>(c)) && taken.find(key) == std::string::npos;
      if (free) {
        item += '&';
        taken += key;
        marked = true;
      }
      // Runs for every character, marked or not, so the mark added above stands just before its
      // letter while an "&" of the value itself is doubled.
      item += c == '&' ? std::string_view("&&") : std::string_view(&c, 1);
    }
    items.push_back(std::move(item));
  }
  return items;
}

namespace {

// Adds a second value beside the count. The helpers below pass it as a braced pair, and the number
// of arguments alone tells this overload from the public one.
std::string counted(std::string_view key, std::int64_t count, Value other) {
  const std::string written = number(count);
  return filled(key, {{"count", written}, other});
}

}  // namespace

// In these helpers the place names must match those in the string tables, while the order of the
// values does not matter. The compiler checks neither keys nor places.
std::string about_product_name(std::string_view app, std::string_view major) {
  return filled("about.productName", {{"app", app}, {"major", major}});
}
std::string settings_version(std::string_view version, std::string_view build) {
  return filled("settings.version", {{"version", version}, {"build", build}});
}
std::string about_image_credit_line_no_author(std::string_view title, std::string_view model,
                                              std::string_view licence) {
  return filled("about.imageCreditLineNoAuthor", {{"title", title}, {"model", model}, {"licence", licence}});
}

std::string common_cards(std::int64_t count) { return counted("common.cards", count); }
std::string common_label_value(std::string_view label, std::string_view value) {
  return filled("common.labelValue", {{"label", label}, {"value", value}});
}
std::string common_bad_service_address(std::string_view setting, std::string_view address) {
  return filled("common.badServiceAddress", {{"setting", setting}, {"address", address}});
}
std::string collection_demo_name(std::int64_t count) { return counted("collection.demoName", count); }
std::string collection_samples(std::int64_t count) { return counted("collection.samples", count); }
std::string collection_trash_dates(std::string_view trashed, std::string_view leaves) {
  return filled("collection.trashDates", {{"trashed", trashed}, {"leaves", leaves}});
}
std::string family_fields(std::int64_t count) { return counted("family.fields", count); }

// Only `count` is formatted here; the duration goes in as the caller wrote it. The same holds for
// every text argument of the helpers that follow.
std::string status_read(std::int64_t count, std::string_view title, std::string_view duration) {
  const std::string written = number(count);
  return filled("status.read", {{"count", written}, {"title", title}, {"duration", duration}});
}
// `total` arrives as text, so a caller wanting it grouped like `count` has to pass it through
// `number` first.
std::string status_filtered(std::int64_t count, std::string_view total, std::string_view duration) {
  const std::string written = number(count);
  return filled("status.filtered", {{"count", written}, {"total", total}, {"duration", duration}});
}
std::string status_created(std::string_view name, std::string_view duration) {
  return filled("status.created", {{"name", name}, {"duration", duration}});
}
std::string status_creating_cards(std::int64_t count) { return counted("status.creatingCards", count); }
std::string status_cards_added(std::int64_t count, std::string_view list) {
  return counted("status.cardsAdded", count, {"list", list});
}
std::string status_cards_removed(std::int64_t count, std::string_view list) {
  return counted("status.cardsRemoved", count, {"list", list});
}
std::string status_cards_erased(std::int64_t count) { return counted("status.cardsErased", count); }
std::string status_trashed(std::int64_t count) { return counted("status.trashed", count); }
std::string status_editing(std::int64_t count) { return counted("status.editing", count); }
std::string status_edited(std::int64_t count) { return counted("status.edited", count); }
std::string status_groups(std::int64_t count, std::string_view milliseconds) {
  return counted("status.groups", count, {"milliseconds", milliseconds});
}
std::string status_roles_changed(std::int64_t count) { return counted("status.rolesChanged", count); }
std::string status_lent(std::int64_t count, std::string_view borrower) {
  return counted("status.lent", count, {"borrower", borrower});
}
std::string status_returned(std::int64_t count) { return counted("status.returned", count); }

std::string multi_chosen(std::int64_t count) { return counted("multi.chosen", count); }
std::string multi_edit_chosen(std::int64_t count) { return counted("multi.editChosen", count); }
std::string multi_edit_title(std::int64_t count) { return counted("multi.editTitle", count); }
std::string multi_families(std::int64_t count) { return counted("multi.families", count); }
std::string multi_fields_changed(std::int64_t count) { return counted("multi.fieldsChanged", count); }
std::string multi_apply(std::int64_t count) { return counted("multi.apply", count); }
std::string multi_reading(std::int64_t count) { return counted("multi.reading", count); }
std::string multi_show_more(std::string_view more, std::string_view others) {
  return filled("multi.showMore", {{"more", more}, {"others", others}});
}
std::string card_text_cut(std::string_view size, std::string_view limit) {
  return filled("card.textCut", {{"size", size}, {"limit", limit}});
}
std::string card_text_cut_read(std::string_view size, std::string_view limit) {
  return filled("card.textCutRead", {{"size", size}, {"limit", limit}});
}
std::string card_stars_name(std::string_view stars, std::string_view total) {
  return filled("card.starsName", {{"stars", stars}, {"total", total}});
}
std::string trash_put_in(std::int64_t count) { return counted("trash.putIn", count); }
std::string trash_question(std::int64_t count) { return counted("trash.question", count); }
std::string trash_erase(std::int64_t count) { return counted("trash.erase", count); }
std::string loan_lend_many(std::int64_t count) { return counted("loan.lendMany", count); }

std::string list_found(std::int64_t count) { return counted("list.found", count); }
std::string folder_delete_lists(std::int64_t count) { return counted("folder.deleteLists", count); }
std::string sort_within_groups(std::string_view group, std::string_view column) {
  return filled("sort.withinGroups", {{"group", group}, {"column", column}});
}
// A single name has a text of its own. Several are joined in the order given, so "Books" and
// "Films" fill the place with "Books, Films"; an empty list takes the second text with nothing in
// its place.
std::string collections_open_elsewhere(const std::vector<std::string>& names) {
  if (names.size() == 1) return filled("collection.openElsewhereOne", {{"name", names.front()}});
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return filled("collection.openElsewhere", {{"names", joined}});
}
std::string group_rename_hint(std::int64_t count, std::string_view field) {
  return counted("group.renameHint", count, {"field", field});
}
std::string group_merge_question(std::string_view group, std::string_view into) {
  return filled("group.mergeQuestion", {{"group", group}, {"into", into}});
}
std::string group_merge_hint(std::int64_t count, std::string_view name) {
  return counted("group.mergeHint", count, {"name", name});
}

std::string image_reducing(std::int64_t count) { return counted("image.reducing", count); }
std::string image_some_not(std::int64_t count) { return counted("image.someNot", count); }
// Both positions are texts, so neither gets the locale's grouping here.
std::string image_viewer_position(std::string_view index, std::string_view total) {
  return filled("imageViewer.position", {{"index", index}, {"total", total}});
}

std::string build_banner_wide(std::int64_t count, std::string_view family) {
  return counted("build.bannerWide", count, {"family", family});
}
std::string build_banner_compact(std::int64_t count, std::string_view family) {
  return counted("build.bannerCompact", count, {"family", family});
}
std::string build_wide_caption(std::string_view columns, std::string_view width) {
  return filled("build.wideCaption", {{"columns", columns}, {"width", width}});
}
std::string build_compact_caption(std::string_view columns, std::string_view width, std::string_view state) {
  return filled("build.compactCaption", {{"columns", columns}, {"width", width}, {"state", state}});
}
std::string build_elements(std::int64_t count) { return counted("build.elements", count); }
std::string build_filled_in(std::int64_t count) { return counted("build.filledIn", count); }
std::string build_drag_to_tab(std::string_view name, std::string_view tab) {
  return filled("build.dragToTab", {{"name", name}, {"tab", tab}});
}
std::string build_erase_many_ellipsis(std::int64_t count) {
  return counted("build.eraseManyEllipsis", count);
}
std::string build_erase_many_question(std::int64_t count) {
  return counted("build.eraseManyQuestion", count);
}
// "Filled" belongs to the key's name here and has nothing to do with the function `filled`.
std::string build_erase_many_filled_question(std::int64_t count) {
  return counted("build.eraseManyFilledQuestion", count);
}
// Here `count` fills {count} and is grouped by the locale, whereas `days` is inserted as it comes.
std::string build_erase_one_field_filled(std::int64_t count, std::string_view days) {
  return counted("build.eraseOneFieldFilled", count, {"days", days});
}
std::string build_erase_many_fields_filled(std::int64_t count, std::string_view days) {
  return counted("build.eraseManyFieldsFilled", count, {"days", days});
}
std::string erased_family_type(std::string_view family, std::string_view type) {
  return filled("erased.familyType", {{"family", family}, {"type", type}});
}
std::string erased_dates(std::string_view erased, std::string_view leaves) {
  return filled("erased.dates", {{"erased", erased}, {"leaves", leaves}});
}

}  // namespace quillex::app::phrases
