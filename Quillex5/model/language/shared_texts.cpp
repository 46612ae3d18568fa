/*
 * Hands out interface texts, most of them fixed for a given locale. The functions without
 * arguments return references to strings held in one static map, which is filled on first use
 * under a mutex. They read the locale on each call, so after a change of language the same
 * function gives another string, while a reference taken earlier still shows the old one. The
 * functions with arguments choose a phrase key from them, build a new string each time and keep
 * nothing.
 */
#include "Quillex5/model/language/shared_texts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/shortcuts.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "model/field_limits.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app::shared_texts {

namespace {

// A text kept under its name and the locale it was made in, at its first making in that locale (a test can
// make the window in one language, then in another); references stay valid since map nodes never move.
const std::string& kept(std::string_view name, const std::function<std::string()>& make) {
  // The mutex stays locked while make runs and is not recursive, so a maker must never call kept
  // or a function that uses it, such as app_name(). The makers in this file call only outside
  // helpers and thousands.
  static std::mutex guard;
  static std::map<std::string, std::string, std::less<>> texts;
  const phrases::Locale made_in = phrases::locale();
  // The number signs are part of the key because some kept texts contain written numbers: the same
  // language with another grouping sign needs its own text_limit. The line breaks keep
  // neighbouring parts from running together.
  std::string key = made_in.language + '\n' + made_in.grouping + '\n' + made_in.minus + '\n' +
                    made_in.decimal + '\n' + std::string(name);
  std::lock_guard lock(guard);
  if (const auto found = texts.find(key); found != texts.end()) return found->second;
  // If make throws, nothing is stored and the lock is released, so the next call tries again.
  return texts.emplace(std::move(key), make()).first->second;
}

// The phrase key doubles as the name in the map. The lambda holds just a view of it, which is
// enough because kept runs the maker before returning, if at all.
const std::string& key_text(std::string_view key) {
  return kept(key, [key] { return phrases::text(key); });
}

// Rounds down to a whole thousand, so the figure shown never exceeds the real limit: 65,536
// becomes 65,000, and anything under 1,000 becomes 0.
std::string thousands(std::uint64_t bytes) {
  const std::uint64_t rounded = bytes / 1000 * 1000;
  // number takes a signed value, so a larger unsigned one is capped first; a plain cast could turn
  // it negative.
  const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(rounded, INT64_MAX));
  return phrases::number(clamped);
}

}  // namespace

// The @ sets names of texts made in code apart from phrase keys, which share the map. This one
// comes from a macro and not from the phrases, so it reads the same in every locale.
const std::string& app_name() {
  return kept("@appName", [] { return std::string(QUILLEX_APP_DISPLAY_NAME); });
}
const std::string& text_limit() {
  return kept("@textLimit",
              [] { return thousands(model::field_limits::FieldLimits::embedded().text_bytes); });
}
const std::string& read_limit() {
  return kept("@readLimit",
              [] { return thousands(model::field_limits::FieldLimits::embedded().read_bytes); });
}
const std::string& import_archive() {
  return kept("@importArchive", [] {
    // The extension is taken from the bridge's constants, so the text follows the value used there
    // and is not spelled a second time.
    return phrases::filled("archive.import", {{"fileExtension", bridge::archiveConstants().extension}});
  });
}

// From here to click_month, each function ties one phrase key to a name, so callers share the text
// without spelling the key. A wrong key would not be caught by the compiler.
const std::string& cancel() { return key_text("common.cancel"); }
const std::string& create() { return key_text("common.create"); }
const std::string& name() { return key_text("common.name"); }
const std::string& rename() { return key_text("common.rename"); }
const std::string& rename_ellipsis() { return key_text("common.renameEllipsis"); }
const std::string& delete_ellipsis() { return key_text("common.deleteEllipsis"); }
const std::string& done() { return key_text("common.done"); }
const std::string& search() { return key_text("common.search"); }
const std::string& change_icon() { return key_text("common.changeIcon"); }
const std::string& collections() { return key_text("collection.collections"); }
const std::string& new_collection() { return key_text("collection.new"); }
const std::string& manage_collections() { return key_text("collection.manage"); }
const std::string& no_collection() { return key_text("collection.none"); }
const std::string& appearance() { return key_text("collection.appearance"); }
const std::string& new_window() { return key_text("window.new"); }
const std::string& open_in_new_window() { return key_text("window.openInNew"); }
const std::string& all_cards() { return key_text("sidebar.allCards"); }
const std::string& new_card() { return key_text("card.new"); }
const std::string& open_in_panel() { return key_text("card.openInPanel"); }
const std::string& new_family() { return key_text("family.new"); }
const std::string& new_folder() { return key_text("folder.new"); }
const std::string& simple_list_hint() { return key_text("list.simpleHint"); }
const std::string& add_to_list() { return key_text("list.addTo"); }
const std::string& trash() { return key_text("trash.name"); }
const std::string& put_back() { return key_text("trash.putBack"); }
const std::string& rename_group() { return key_text("group.rename"); }
const std::string& open_group() { return key_text("group.open"); }
const std::string& close_group() { return key_text("group.close"); }
const std::string& make_list_of_group() { return key_text("group.makeList"); }
const std::string& none_chosen() { return key_text("multi.noneChosen"); }
const std::string& different_values() { return key_text("multi.differentValues"); }
const std::string& default_tab() { return key_text("build.defaultTab"); }
const std::string& tab_label() { return key_text("build.tabLabel"); }
const std::string& section_title() { return key_text("build.sectionTitle"); }
const std::string& field_label() { return key_text("build.fieldLabel"); }
const std::string& remove_from_layout() { return key_text("build.removeFromLayout"); }
const std::string& inspector_hint() { return key_text("build.inspectorHint"); }
const std::string& selection_hint() { return key_text("build.selectionHint"); }
const std::string& click_month() { return key_text("stats.clickMonth"); }

std::string new_list(quillex::model::lists::ListKind kind) {
  return phrases::text(kind == quillex::model::lists::ListKind::Simple ? "list.newSimple" : "list.newSmart");
}

// The flag tells the present state and the text names the action: true, already split, gives
// split.close.
std::string split(bool split) { return phrases::text(split ? "split.close" : "split.divide"); }

std::string edit_help(bool editing) {
  return shortcuts::with_keys(phrases::text(editing ? "card.backToReadingHelp" : "card.editHelp"),
                              shortcuts::Command::edit_card);
}

// Only a count of exactly 1 takes the singular; 0 takes the general text. The number itself is not
// put into either.
std::string trash_message(std::int64_t count) {
  return phrases::text(count == 1 ? "trash.messageOne" : "trash.message");
}

// Without a family the text comes from a key that has no name to fill. With one, the name first
// passes through as_menu_value, unlike in customize_help, which puts it in as it is.
std::string customize_item(const std::optional<core_services::Family>& family) {
  if (!family) return phrases::text("build.customizeAny");
  return phrases::filled("build.customize", {{"family", phrases::as_menu_value(family->name)}});
}

std::string customize_help(const std::optional<core_services::Family>& family) {
  if (!family) return phrases::text("build.customizeHelpAny");
  return phrases::filled("build.customizeHelp", {{"family", family->name}});
}

// Chooses among four texts by whether there is one field and whether any values are filled. The
// number of fields is not passed on, so 2 and 20 read alike, and 0 also takes the wording for
// many.
std::string erase_fields_message(std::int64_t fields, std::int64_t filled, std::int64_t field_trash_seconds) {
  // Plain digits: a number of days is never grouped.
  const std::string days = std::to_string(field_trash_seconds / 86'400);
  if (fields == 1)
    return filled > 0 ? phrases::build_erase_one_field_filled(filled, days)
                      : phrases::filled("build.eraseOneField", {{"days", days}});
  return filled > 0 ? phrases::build_erase_many_fields_filled(filled, days)
                    : phrases::filled("build.eraseManyFields", {{"days", days}});
}

// Takes the delay from sync_timing at each call, so the days named follow that setting; the longer
// form lets a caller give its own.
std::string erase_fields_message(std::int64_t fields, std::int64_t filled) {
  return erase_fields_message(fields, filled, sync_timing().field_trash_seconds);
}

// Turns a known operator such as "isNot" into the text of filter.isNot. Any other name is returned
// unchanged, so no phrase is looked up under a key made from an unknown word.
std::string operator_name(std::string_view name) {
  // The size must equal the number of names. A larger one would leave empty entries at the end,
  // and an empty name would then match and look up "filter." alone.
  static constexpr std::array<std::string_view, 21> names = {
      "contains",  "startsWith", "endsWith", "is",     "isNot", "isEmpty",  "has",
      "eq",        "gt",         "lt",       "ge",     "le",    "between",  "checked",
      "unchecked", "notLent",    "lent",     "onTime", "late",  "hasImage", "noImage"};
  for (const std::string_view known : names)
    if (known == name) {
      std::string key = "filter.";
      key.append(name);
      return phrases::text(key);
    }
  return std::string(name);
}

}  // namespace quillex::app::shared_texts
