// The phrase helpers of the account, synchronisation, archive and CSV texts.

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::phrases {

// Each pair holds the name of a place in the text and the value that goes there. The names must
// match the places in the text behind the key, so renaming a place means changing both. The values
// arrive as text and are passed on as they are: a digit count of 6 has to come in as "6".
std::string connect_forgot_code_intro(std::string_view digits, std::string_view code) {
  return filled("connect.forgotCodeIntro", {{"digits", digits}, {"code", code}});
}
// Both bounds are string_view, so the compiler accepts them in the wrong order; the smaller one
// goes first.
std::string signup_error_password(std::string_view min, std::string_view max) {
  return filled("signup.errorPassword", {{"min", min}, {"max", max}});
}
std::string signup_code_sent(std::string_view email, std::string_view minutes) {
  return filled("signup.codeSent", {{"email", email}, {"minutes", minutes}});
}
// The count and the limit are treated differently. The count is a number and is written here by
// number(), while the limit must come in already written, in the same style if the two are to look
// alike in one sentence.
std::string devices_title(std::int64_t count, std::string_view limit) {
  // filled takes texts, so the count is written out first. The named local keeps those characters
  // alive until filled has returned.
  const std::string written = number(count);
  return filled("devices.title", {{"count", written}, {"limit", limit}});
}
// Hands the raw number to counted along with the key, so no text is made here. This form fits
// phrases whose only value is a count; a phrase with a second value goes through number and
// filled, as in devices_title.
std::string review_count(std::int64_t count) { return counted("review.count", count); }
// The place names are toAccount and toDevice, unlike the parameter spelling; the strings in the
// pairs are what has to agree with the text.
std::string review_confirm_message(std::string_view to_account, std::string_view to_device) {
  return filled("review.confirmMessage", {{"toAccount", to_account}, {"toDevice", to_device}});
}

// The index comes in as text and goes in unchanged, so a caller counting from zero must add one
// itself if the reader is to see 1 for the first collection.
std::string sync_receiving_collection(std::int64_t count, std::string_view index) {
  const std::string written = number(count);
  return filled("sync.receivingCollection", {{"count", written}, {"index", index}});
}
// Takes the same two values as sync_receiving_collection under its own key; the caller picks the
// direction by picking the function.
std::string sync_sending_collection(std::int64_t count, std::string_view index) {
  const std::string written = number(count);
  return filled("sync.sendingCollection", {{"count", written}, {"index", index}});
}
std::string sync_stage_cards(std::int64_t count) { return counted("sync.stageCards", count); }
// Two numbers share this phrase and counted has room for one, so both arrive as finished text.
// Nothing here checks that done stays within total.
std::string sync_stage_images(std::string_view done, std::string_view total) {
  return filled("sync.stageImages", {{"done", done}, {"total", total}});
}
// The stage is itself a finished phrase or word, set into this one. A caller can make it first,
// for example with sync_stage_cards or sync_stage_images, and pass the result.
std::string sync_status_item(std::string_view collection, std::string_view stage) {
  return filled("sync.statusItem", {{"collection", collection}, {"stage", stage}});
}
std::string sync_done_received(std::int64_t count) { return counted("sync.doneReceived", count); }
// Used in place of sync_done_received when images are to be named too. Both numbers are texts
// here, so the caller writes them, whereas the single-count form takes a number.
std::string sync_done_received_images(std::string_view cards, std::string_view images) {
  return filled("sync.doneReceivedImages", {{"cards", cards}, {"images", images}});
}
std::string sync_note_cards(std::int64_t count) { return counted("sync.noteCards", count); }
std::string sync_note_received(std::int64_t count) { return counted("sync.noteReceived", count); }
std::string sync_note_sent(std::int64_t count) { return counted("sync.noteSent", count); }
std::string sync_stale_line_days(std::string_view days) {
  return filled("sync.staleLineDays", {{"days", days}});
}
// The reason is set into the sentence exactly as given, so it has to be readable text in the
// current language already.
std::string sync_collection_failed(std::string_view collection, std::string_view reason) {
  return filled("sync.collectionFailed", {{"collection", collection}, {"reason", reason}});
}
// The card comes first and the collection second, the reverse of sync_collection_failed, where the
// collection leads. Swapped arguments would still compile.
std::string sync_too_heavy_card(std::string_view card, std::string_view collection) {
  return filled("sync.tooHeavyCard", {{"card", card}, {"collection", collection}});
}
std::string sync_collection_line(std::string_view collection) {
  return filled("sync.collectionLine", {{"collection", collection}});
}
std::string sync_collection_blocked(std::string_view collection) {
  return filled("sync.collectionBlocked", {{"collection", collection}});
}
std::string sync_too_heavy(std::string_view collection) {
  return filled("sync.tooHeavy", {{"collection", collection}});
}
std::string settings_sync_up_to_date(std::string_view when) {
  return filled("settings.syncUpToDate", {{"when", when}});
}
std::string sync_only_small(std::int64_t count) { return counted("sync.onlySmall", count); }
std::string settings_images_use(std::string_view used, std::string_view limit) {
  return filled("settings.imagesUse", {{"used", used}, {"limit", limit}});
}
// This phrase and the two after it take the same count but read three separate keys, so each can
// be worded for its own spot. A change to one text does not reach the others.
std::string sync_images_full_line(std::int64_t count) { return counted("sync.imagesFullLine", count); }
std::string sync_images_full(std::int64_t count) { return counted("sync.imagesFull", count); }
std::string sync_images_full_alert(std::int64_t count) { return counted("sync.imagesFullAlert", count); }

// The helpers from here to sync_held_collections are the targets of the table in sync_held. They
// must keep the shape of one std::int64_t in and a std::string out, or their addresses no longer
// fit its Helper type.
std::string sync_held_cards(std::int64_t count) { return counted("sync.heldCards", count); }
std::string sync_held_values(std::int64_t count) { return counted("sync.heldValues", count); }
std::string sync_held_items(std::int64_t count) { return counted("sync.heldItems", count); }
std::string sync_held_fields(std::int64_t count) { return counted("sync.heldFields", count); }
std::string sync_held_families(std::int64_t count) { return counted("sync.heldFamilies", count); }
std::string sync_held_lists(std::int64_t count) { return counted("sync.heldLists", count); }
std::string sync_held_list_members(std::int64_t count) { return counted("sync.heldListMembers", count); }
std::string sync_held_collections(std::int64_t count) { return counted("sync.heldCollections", count); }
// Serves as the answer of sync_held for a table name it does not list.
std::string sync_held_lines(std::int64_t count) { return counted("sync.heldLines", count); }

// Picks the held phrase by table name and passes the count on unchanged. With "listMembers" and 3
// it calls sync_held_list_members(3), which reads sync.heldListMembers; with a name not in the
// list, such as "notes", it gives sync_held_lines(3).
std::string sync_held(std::string_view table, std::int64_t count) {
  using Helper = std::string (*)(std::int64_t);
  // The array is constexpr, so nothing is built at run time. A new table needs a helper and a row
  // here; without the row its lines still get a phrase, but the general one.
  static constexpr std::pair<std::string_view, Helper> kByTable[] = {{"cards", sync_held_cards},
                                                                     {"values", sync_held_values},
                                                                     {"items", sync_held_items},
                                                                     {"fields", sync_held_fields},
                                                                     {"families", sync_held_families},
                                                                     {"lists", sync_held_lists},
                                                                     {"listMembers", sync_held_list_members},
                                                                     {"collections", sync_held_collections}};
  for (const auto& [name, helper] : kByTable) {
    // The match is exact, including case: "listmembers" would miss its row and fall through.
    if (name == table) return helper(count);
  }
  return sync_held_lines(count);
}

std::string archive_export(std::string_view name, std::string_view file_extension) {
  return filled("archive.export", {{"name", name}, {"fileExtension", file_extension}});
}
std::string archive_progress(std::string_view done, std::string_view total) {
  return filled("archive.progress", {{"done", done}, {"total", total}});
}
// Shares its two places with archive_progress but reads another key, so bytes, cards or files must
// be told apart by the caller's choice of function.
std::string archive_progress_files(std::string_view done, std::string_view total) {
  return filled("archive.progressFiles", {{"done", done}, {"total", total}});
}
std::string archive_lacking(std::int64_t count) { return counted("archive.lacking", count); }
std::string archive_problem_damaged_cards(std::string_view lost, std::string_view total) {
  return filled("archive.problem.damagedCards", {{"lost", lost}, {"total", total}});
}
std::string archive_preview_other(std::string_view chosen, std::string_view format) {
  return filled("archive.previewOther", {{"chosen", chosen}, {"format", format}});
}
std::string archive_preview_counts(std::string_view cards, std::string_view images, std::string_view date) {
  return filled("archive.previewCounts", {{"cards", cards}, {"images", images}, {"date", date}});
}
// Takes the same three values as archive_preview_counts. The choice between the two keys lies with
// the caller, as nothing here looks at whether anything was modified.
std::string archive_preview_counts_modified(std::string_view cards, std::string_view images,
                                            std::string_view date) {
  return filled("archive.previewCountsModified", {{"cards", cards}, {"images", images}, {"date", date}});
}
std::string archive_report_cards(std::int64_t count) { return counted("archive.reportCards", count); }
std::string archive_report_images(std::int64_t count) { return counted("archive.reportImages", count); }
std::string archive_report_unread(std::int64_t count) { return counted("archive.reportUnread", count); }
std::string archive_report_other_files(std::int64_t count) {
  return counted("archive.reportOtherFiles", count);
}

std::string csv_progress(std::string_view done, std::string_view total) {
  return filled("csv.progress", {{"done", done}, {"total", total}});
}
std::string csv_preview_images(std::string_view found, std::string_view download) {
  return filled("csv.previewImages", {{"found", found}, {"download", download}});
}
std::string csv_preview_refused(std::int64_t count) { return counted("csv.previewRefused", count); }
// The count leads the parameter list but may stand anywhere in the sentence, since values are
// matched by place name and not by position.
std::string csv_preview_family(std::int64_t count, std::string_view name) {
  const std::string written = number(count);
  return filled("csv.previewFamily", {{"count", written}, {"name", name}});
}
// The choices go in as one value, so a caller with several must join them into a single string
// first.
std::string csv_preview_choices_added(std::string_view field, std::string_view choices) {
  return filled("csv.previewChoicesAdded", {{"field", field}, {"choices", choices}});
}

}  // namespace quillex::app::phrases
