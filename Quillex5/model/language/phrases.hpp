#pragma once

// Every sentence of the interface that carries a count, a name or another value comes from a phrase helper:
// a function bound to one dotted key, named after it ("status.cardsAdded" gives `status_cards_added`), which
// looks the key's text up in the interface language and puts its values into the "{name}" places.
//
//   phrases::common_cards(12345);             // "Cards: 12,345" under an English locale
//   phrases::status_read(12, "Books", "3 ms"); // "Books: 12, in 3 ms": each value lands in its named place
//
// A number value is a count, written in the locale's whole-number format; a text value is inserted unchanged
// (a "%" or a "{name}" in it stays as it is). A key missing from the table gives the key itself. The helpers
// keep nothing between calls and can be called from any thread.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/placeholders.hpp"

namespace quillex::app::phrases {

// The language and number conventions the texts are made in. The application sets them once at start-up
// (the interface language resolved at launch and the system locale's separators); tests set their own.
struct Locale {
  std::string language = "en";
  // Between each group of three digits of a whole number.
  std::string grouping = ",";
  std::string minus = "-";
  // Between the whole part of a number and its fraction.
  std::string decimal = ".";

  bool operator==(const Locale&) const = default;
};

void use_locale(Locale locale);
Locale locale();

// The text of the key in the interface language, "{thisDevice}" and "{ThisDevice}" written out as the words
// for this computer; the key itself when the table lacks it.
std::string text(std::string_view key);
// `count` in the locale's whole-number format: "12,345", "-5".
std::string number(std::int64_t count);
// A size in bytes as a file's size is written: in powers of 1000, from bytes up to petabytes, in the unit
// that keeps the number under 1000 once rounded (kilobytes whole, megabytes to one decimal, larger units to
// two, trailing zeros dropped): "0 bytes", "1 byte", "999 KB", "1.5 MB", "2.25 GB".
std::string byte_count(std::uint64_t bytes);

// One value of a phrase: the placeholder it fills and the text put there (numbers already written).
using Value = PlaceValue;
// The key's text with each place named by a value replaced by that value, in one pass over the text. Places
// no value names stay as they are; values whose place the text lacks are left out.
std::string filled(std::string_view key, std::initializer_list<Value> values);
// The key's text with its {count} written in the locale.
std::string counted(std::string_view key, std::int64_t count);
// A menu text shown outside its menu (a window's title, a label): without the "&" that marks its access key,
// "&&" read as one "&".
std::string without_access_key(std::string_view text);
// A value put into a menu text, whose "&" must stay a character rather than mark an access key.
std::string as_menu_value(std::string_view value);
// Values that become the items of one menu (a family's name): each escaped as `as_menu_value` does, with an
// access key on its first letter or digit no item before it took, and none when all are taken.
std::vector<std::string> with_access_keys(const std::vector<std::string>& values);

// About window and version line.
std::string about_product_name(std::string_view app, std::string_view major);
std::string settings_version(std::string_view version, std::string_view build);
std::string about_image_credit_line_no_author(std::string_view title, std::string_view model,
                                              std::string_view licence);

// Collections and families.
std::string common_cards(std::int64_t count);
std::string common_label_value(std::string_view label, std::string_view value);
std::string common_bad_service_address(std::string_view setting, std::string_view address);
std::string collection_demo_name(std::int64_t count);
std::string collection_samples(std::int64_t count);
std::string collection_trash_dates(std::string_view trashed, std::string_view leaves);
std::string family_fields(std::int64_t count);

// Status line of a collection window.
std::string status_read(std::int64_t count, std::string_view title, std::string_view duration);
std::string status_filtered(std::int64_t count, std::string_view total, std::string_view duration);
std::string status_created(std::string_view name, std::string_view duration);
std::string status_creating_cards(std::int64_t count);
std::string status_cards_added(std::int64_t count, std::string_view list);
std::string status_cards_removed(std::int64_t count, std::string_view list);
std::string status_cards_erased(std::int64_t count);
std::string status_trashed(std::int64_t count);
std::string status_editing(std::int64_t count);
std::string status_edited(std::int64_t count);
std::string status_groups(std::int64_t count, std::string_view milliseconds);
std::string status_roles_changed(std::int64_t count);
std::string status_lent(std::int64_t count, std::string_view borrower);
std::string status_returned(std::int64_t count);

// Chosen cards, multi-card editing, the card pane, the trash and loans.
std::string multi_chosen(std::int64_t count);
std::string multi_edit_chosen(std::int64_t count);
std::string multi_edit_title(std::int64_t count);
std::string multi_families(std::int64_t count);
std::string multi_fields_changed(std::int64_t count);
std::string multi_apply(std::int64_t count);
std::string multi_reading(std::int64_t count);
std::string multi_show_more(std::string_view more, std::string_view others);
std::string card_text_cut(std::string_view size, std::string_view limit);
std::string card_text_cut_read(std::string_view size, std::string_view limit);
std::string card_stars_name(std::string_view stars, std::string_view total);
std::string trash_put_in(std::int64_t count);
std::string trash_question(std::int64_t count);
std::string trash_erase(std::int64_t count);
std::string loan_lend_many(std::int64_t count);

// Lists, folders, sorting and groups.
std::string list_found(std::int64_t count);
std::string folder_delete_lists(std::int64_t count);
std::string sort_within_groups(std::string_view group, std::string_view column);
// The collections a window without one finds open in other windows, by their names.
std::string collections_open_elsewhere(const std::vector<std::string>& names);
std::string group_rename_hint(std::int64_t count, std::string_view field);
std::string group_merge_question(std::string_view group, std::string_view into);
std::string group_merge_hint(std::int64_t count, std::string_view name);

// Images.
std::string image_reducing(std::int64_t count);
std::string image_some_not(std::int64_t count);
std::string image_viewer_position(std::string_view index, std::string_view total);

// Layout builder and erased fields.
std::string build_banner_wide(std::int64_t count, std::string_view family);
std::string build_banner_compact(std::int64_t count, std::string_view family);
std::string build_wide_caption(std::string_view columns, std::string_view width);
std::string build_compact_caption(std::string_view columns, std::string_view width, std::string_view state);
std::string build_elements(std::int64_t count);
std::string build_filled_in(std::int64_t count);
std::string build_drag_to_tab(std::string_view name, std::string_view tab);
std::string build_erase_many_ellipsis(std::int64_t count);
std::string build_erase_many_question(std::int64_t count);
std::string build_erase_many_filled_question(std::int64_t count);
std::string build_erase_one_field_filled(std::int64_t count, std::string_view days);
std::string build_erase_many_fields_filled(std::int64_t count, std::string_view days);
std::string erased_family_type(std::string_view family, std::string_view type);
std::string erased_dates(std::string_view erased, std::string_view leaves);

// The add-from-the-web sheet.
std::string web_failed(std::string_view source, std::string_view status);
std::string web_source_plus(std::string_view base, std::string_view by);
std::string web_badge_albums(std::int64_t count);
std::string web_badge_volumes(std::int64_t count);
std::string web_basket(std::int64_t count);
std::string web_add_count(std::int64_t count);
std::string web_choose_selected(std::int64_t count);
std::string web_remove_selected(std::int64_t count);
std::string web_complement_choose_several(std::int64_t count, std::string_view source);
std::string web_adding(std::string_view done, std::string_view total);

// The role proposals.
std::string roles_model_found(std::int64_t count);

// The site publication.
std::string publish_step_sending(std::string_view done, std::string_view total);
std::string publish_step_copying(std::string_view done, std::string_view total);
std::string publish_not_shown(std::string_view address, std::string_view folder);
std::string publish_missing_images(std::int64_t count);
std::string publish_problem_refused(std::string_view path);
std::string publish_certificate_other_name(std::string_view host, std::string_view names);

// The statistics pane.
std::string stats_status(std::int64_t count, std::string_view milliseconds);
std::string stats_read_and_no_field(std::string_view read, std::string_view absent);
std::string stats_all_of_list(std::int64_t count);
std::string stats_in_period(std::int64_t count, std::string_view total);
std::string stats_owned_and_wishes(std::int64_t count);
std::string stats_estimated(std::int64_t count);
std::string stats_paid_over(std::int64_t count);
std::string stats_gain(std::int64_t count);
std::string stats_loss(std::int64_t count);
std::string stats_month_paid(std::int64_t count, std::string_view label, std::string_view paid);
std::string stats_years_before(std::int64_t count);
std::string stats_row_choose_help(std::int64_t count, std::string_view label);
std::string stats_remark_day(std::int64_t count, std::string_view day);
std::string stats_remark_month(std::string_view month, std::string_view ratio);
std::string stats_remark_series(std::string_view series, std::string_view missing);
std::string stats_remark_gain(std::string_view title, std::string_view ratio);
std::string stats_remark_loan(std::string_view borrower, std::string_view title, std::string_view since);
std::string stats_remark_loan_late(std::string_view borrower, std::string_view title, std::string_view since);
std::string stats_series_count(std::int64_t count, std::string_view whole);
std::string stats_missing_list_more(std::int64_t count, std::string_view numbers);
std::string stats_people_count(std::int64_t count);
std::string stats_lent(std::int64_t count);
std::string stats_lent_late(std::int64_t count, std::string_view late);
std::string stats_choose_lent(std::int64_t count);
std::string stats_field_filled(std::int64_t count, std::string_view field, std::string_view total);

// Account dialogs and the review on connect.
std::string connect_forgot_code_intro(std::string_view digits, std::string_view code);
std::string signup_error_password(std::string_view min, std::string_view max);
std::string signup_code_sent(std::string_view email, std::string_view minutes);
std::string devices_title(std::int64_t count, std::string_view limit);
std::string review_count(std::int64_t count);
std::string review_confirm_message(std::string_view to_account, std::string_view to_device);

// Synchronisation status line, progress and notes.
std::string sync_receiving_collection(std::int64_t count, std::string_view index);
std::string sync_sending_collection(std::int64_t count, std::string_view index);
std::string sync_stage_cards(std::int64_t count);
std::string sync_stage_images(std::string_view done, std::string_view total);
std::string sync_status_item(std::string_view collection, std::string_view stage);
std::string sync_done_received(std::int64_t count);
std::string sync_done_received_images(std::string_view cards, std::string_view images);
std::string sync_note_cards(std::int64_t count);
std::string sync_note_received(std::int64_t count);
std::string sync_note_sent(std::int64_t count);
std::string sync_stale_line_days(std::string_view days);
std::string sync_collection_failed(std::string_view collection, std::string_view reason);
std::string sync_too_heavy_card(std::string_view card, std::string_view collection);
std::string sync_collection_line(std::string_view collection);
std::string sync_collection_blocked(std::string_view collection);
std::string sync_too_heavy(std::string_view collection);
std::string settings_sync_up_to_date(std::string_view when);
std::string sync_only_small(std::int64_t count);
std::string settings_images_use(std::string_view used, std::string_view limit);
std::string sync_images_full_line(std::int64_t count);
std::string sync_images_full(std::int64_t count);
std::string sync_images_full_alert(std::int64_t count);

// Held deletions, one counted part per table: `sync_held` takes the helper of the table's name, and the
// one of "lines" for any other table.
std::string sync_held_cards(std::int64_t count);
std::string sync_held_values(std::int64_t count);
std::string sync_held_items(std::int64_t count);
std::string sync_held_fields(std::int64_t count);
std::string sync_held_families(std::int64_t count);
std::string sync_held_lists(std::int64_t count);
std::string sync_held_list_members(std::int64_t count);
std::string sync_held_collections(std::int64_t count);
std::string sync_held_lines(std::int64_t count);
std::string sync_held(std::string_view table, std::int64_t count);

// Collection archive.
std::string archive_export(std::string_view name, std::string_view file_extension);
std::string archive_progress(std::string_view done, std::string_view total);
std::string archive_progress_files(std::string_view done, std::string_view total);
std::string archive_lacking(std::int64_t count);
std::string archive_problem_damaged_cards(std::string_view lost, std::string_view total);
std::string archive_preview_other(std::string_view chosen, std::string_view format);
std::string archive_preview_counts(std::string_view cards, std::string_view images, std::string_view date);
std::string archive_preview_counts_modified(std::string_view cards, std::string_view images,
                                            std::string_view date);
std::string archive_report_cards(std::int64_t count);
std::string archive_report_images(std::int64_t count);
std::string archive_report_unread(std::int64_t count);
std::string archive_report_other_files(std::int64_t count);

// CSV import and export.
std::string csv_progress(std::string_view done, std::string_view total);
std::string csv_preview_images(std::string_view found, std::string_view download);
std::string csv_preview_refused(std::int64_t count);
std::string csv_preview_family(std::int64_t count, std::string_view name);
std::string csv_preview_choices_added(std::string_view field, std::string_view choices);

}  // namespace quillex::app::phrases
