// The review's rows and sentences, and the texts of a device's row, written in the user's locale by ICU.
#include "Quillex5/model/account/review_rows.hpp"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <cmath>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "instant/instant.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

namespace review_rows {

namespace {

std::string utf8_of_review(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Asked afresh on every call, so calendars and relative times follow the locale `card_display`
// reports at that moment.
icu::Locale review_locale() { return icu::Locale(card_display::locale().c_str()); }

// The day of the year and the year of an instant in the user's calendar and zone.
std::optional<std::pair<int, int>> day_of(std::int64_t at) {
  // ICU calls handed a failed status return without acting, so the one check after the two `get`
  // calls also covers `setTime`. A `UDate` counts milliseconds since 1970, as `at` does.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(review_locale(), status));
  if (U_FAILURE(status)) return std::nullopt;
  calendar->setTime(static_cast<UDate>(at), status);
  const int year = calendar->get(UCAL_YEAR, status);
  const int day = calendar->get(UCAL_DAY_OF_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::pair{year, day};
}

// An ISO 8601 instant of the service, with or without its milliseconds.
std::optional<std::int64_t> read_instant(std::string_view text) {
  // Text that neither reader takes gives none: a row then loses its "changed" part, and a device
  // with no other stamp counts as never synced.
  if (auto read = instant::milliseconds(text)) return read;
  return instant::of_contract(text);
}

// Stable, so collections whose names compare equal keep the order they came in.
void sort_rows(std::vector<ReviewRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ReviewRow& a, const ReviewRow& b) { return natural_less(a.name, b.name); });
}

std::int64_t count_of(const std::vector<ReviewRow>& rows,
                      std::initializer_list<ReviewRow::Outcome> outcomes) {
  return std::count_if(rows.begin(), rows.end(), [&](const ReviewRow& row) {
    return std::find(outcomes.begin(), outcomes.end(), row.outcome) != outcomes.end();
  });
}

}  // namespace

// The account's ids are first split into live and trashed, which decides each local row's outcome.
// The local loop also fills `here`, so it has to run before the account loop, which asks it what
// this device already has.
ReviewSides build(const std::vector<Library::CollectionEntry>& local,
                  const std::vector<AccountListing::Collection>& account, const std::set<std::string>& erased,
                  const std::function<std::optional<std::int64_t>(const std::string&)>& last_change) {
  std::set<std::string> live;
  std::set<std::string> trashed;
  for (const auto& collection : account) (collection.trashed_at ? trashed : live).insert(collection.id);
  std::set<std::string> here;
  ReviewSides sides;
  for (const auto& collection : local) {
    // A local collection in the trash gets no row and stays out of `here`, so its live counterpart
    // on the account is listed as copied to this device.
    if (collection.trashed_at) continue;
    here.insert(collection.id);
    // `last_change` may be an empty function, and calling one throws. `copied` stands unless a set
    // below knows the id.
    ReviewRow row{collection.id, collection.name, collection.cards,
                  last_change ? last_change(collection.id) : std::nullopt, ReviewRow::Outcome::copied};
    // The order matters: an id that is in `erased` and also live or trashed on the account reads
    // as erased.
    if (erased.contains(collection.id))
      row.outcome = ReviewRow::Outcome::erased;
    else if (trashed.contains(collection.id))
      row.outcome = ReviewRow::Outcome::to_trash;
    else if (live.contains(collection.id))
      row.outcome = ReviewRow::Outcome::already;
    sides.device.push_back(std::move(row));
  }
  for (const auto& collection : account) {
    if (collection.trashed_at) continue;
    // The card count is left empty, so `detail` writes at most the date for an account row.
    sides.account.push_back(
        ReviewRow{collection.id, collection.name, std::nullopt,
                  collection.changed_at ? read_instant(*collection.changed_at) : std::nullopt,
                  here.contains(collection.id) ? ReviewRow::Outcome::already : ReviewRow::Outcome::copied});
  }
  sort_rows(sides.device);
  sort_rows(sides.account);
  return sides;
}

std::string detail(const ReviewRow& row) {
  std::vector<std::string> parts;
  if (row.cards) parts.push_back(phrases::common_cards(*row.cards));
  if (row.changed)
    parts.push_back(phrases::filled(
        "review.changed",
        {{"date", card_display::format_moment(*row.changed, card_display::DateStyle::abbreviated,
                                              card_display::TimeStyle::none)}}));
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
  return out;
}

// `build` gives `to_trash` and `erased` to device rows only, so those two texts don't depend on
// `device_side`.
std::string outcome_text(const ReviewRow& row, bool device_side) {
  switch (row.outcome) {
    case ReviewRow::Outcome::copied:
      return phrases::text(device_side ? "review.toAccount" : "review.toDevice");
    case ReviewRow::Outcome::already:
      return phrases::text(device_side ? "review.onAccount" : "review.onDevice");
    case ReviewRow::Outcome::to_trash:
      return phrases::text("review.toTrash");
    case ReviewRow::Outcome::erased:
      return phrases::text("review.erased");
  }
  return {};
}

// One device row that is `already`, `to_trash` or `erased` proves a shared history. Three device
// rows all `copied` beside two account rows give true; with either list empty the answer is false.
bool nothing_in_common(const ReviewSides& sides) {
  return !sides.device.empty() && !sides.account.empty() &&
         count_of(sides.device, {ReviewRow::Outcome::copied}) ==
             static_cast<std::int64_t>(sides.device.size());
}

std::string result_text(const ReviewSides& sides) {
  const bool deletes = count_of(sides.device, {ReviewRow::Outcome::to_trash, ReviewRow::Outcome::erased}) > 0;
  return phrases::text(deletes ? "review.resultDeleted" : "review.result");
}

// Rows that are `already` on both sides enter no count. Two copied, one already and one trashed on
// the device, with three copied on the account, give "2", "3" and a further sentence with "1".
std::string confirm_message(const ReviewSides& sides) {
  std::string message =
      phrases::review_confirm_message(std::to_string(count_of(sides.device, {ReviewRow::Outcome::copied})),
                                      std::to_string(count_of(sides.account, {ReviewRow::Outcome::copied})));
  const std::int64_t deleted =
      count_of(sides.device, {ReviewRow::Outcome::to_trash, ReviewRow::Outcome::erased});
  if (deleted != 0)
    message += " " + phrases::filled("review.confirmDeleted", {{"deleted", std::to_string(deleted)}});
  return message + " " + phrases::text("review.confirmUndone");
}

std::string relative_text(std::int64_t at, std::int64_t now) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter writer(review_locale(), nullptr, UDAT_STYLE_LONG,
                                        UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return instant::text(at);
  // Negative for the past, which is how ICU tells "ago" from "in"; the unit is chosen by the
  // absolute span.
  const double seconds = static_cast<double>(at - now) / 1000.0;
  const double span = std::fabs(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  double amount = seconds;
  // Months are 30 days and years 365, so 360 days reads as 12 months. The comma keeps both
  // assignments inside the unbraced branch.
  if (span >= 365 * 86400.0)
    unit = UDAT_REL_UNIT_YEAR, amount = seconds / (365 * 86400.0);
  else if (span >= 30 * 86400.0)
    unit = UDAT_REL_UNIT_MONTH, amount = seconds / (30 * 86400.0);
  else if (span >= 7 * 86400.0)
    unit = UDAT_REL_UNIT_WEEK, amount = seconds / (7 * 86400.0);
  else if (span >= 86400.0)
    unit = UDAT_REL_UNIT_DAY, amount = seconds / 86400.0;
  else if (span >= 3600.0)
    unit = UDAT_REL_UNIT_HOUR, amount = seconds / 3600.0;
  else if (span >= 60.0)
    unit = UDAT_REL_UNIT_MINUTE, amount = seconds / 60.0;
  icu::UnicodeString out;
  // Cut toward zero, so that only whole units count: 340 seconds ago is -5.67 minutes and is
  // written as 5, not 6.
  writer.format(std::trunc(amount), unit, out, status);
  if (U_FAILURE(status)) return instant::text(at);
  return utf8_of_review(out);
}

std::string device_sync_text(const AccountDevice& device, const std::optional<std::string>& last_sync,
                             std::int64_t now) {
  std::optional<std::int64_t> stamp;
  if (device.last_sync_at) stamp = read_instant(*device.last_sync_at);
  const std::optional<std::int64_t> here = last_sync ? read_instant(*last_sync) : std::nullopt;
  // This device's own pass is told with its exact age, skipping the "recent" wording below. An
  // older local time yields to the service's stamp.
  if (device.current && here && (!stamp || *here >= *stamp))
    return phrases::filled("devices.lastSync", {{"when", relative_text(*here, now)}});
  if (!stamp) return phrases::text("devices.neverSynced");
  // Strictly less: with a limit of 60 minutes, a stamp 59 minutes old is "recent" and one of
  // exactly 60 gets its age. A stamp ahead of `now` is recent too.
  if (now - *stamp < cloud_config::account_limits().sync_stamp_minutes * 60'000)
    return phrases::text("devices.lastSyncRecent");
  return phrases::filled("devices.lastSync", {{"when", relative_text(*stamp, now)}});
}

std::optional<std::string> device_added_text(const AccountDevice& device,
                                             const std::vector<AccountDevice>& among) {
  const std::optional<std::int64_t> added = read_instant(device.created_at);
  if (!added) return std::nullopt;
  const auto day = day_of(*added);
  const bool twin = std::any_of(among.begin(), among.end(), [&](const AccountDevice& other) {
    if (other.id == device.id || !platform_text::equal(other.name, device.name)) return false;
    const std::optional<std::int64_t> other_added = read_instant(other.created_at);
    // Testing `day` keeps two failed calendar readings, both none, from passing as the same day.
    return other_added && day && day_of(*other_added) == day;
  });
  return phrases::filled("devices.added",
                         {{"date", card_display::format_moment(*added, card_display::DateStyle::full,
                                                               twin ? card_display::TimeStyle::shortened
                                                                    : card_display::TimeStyle::none)}});
}

}  // namespace review_rows

// The callback holds a plain `this`, as `weak_from_this()` is still empty in a constructor; the
// observation must therefore not outlive this object, and its token is a member.
FirstPassReview::FirstPassReview(std::shared_ptr<CloudSync> cloud) : cloud_(std::move(cloud)) {
  following_ = cloud_->session().observe([this](SessionChanges changed) {
    if (changed.has(SessionChange::Review) && !cloud_->session().awaiting_review() && !ended_here_ &&
        ended_elsewhere)
      ended_elsewhere();
  });
}

void FirstPassReview::load() {
  // A failed reading leaves `sides_` empty, so a later call reads again; a second call during a
  // reading does nothing.
  if (sides_ || loading_) return;
  loading_ = true;
  cloud_->session().preview_account(
      [weak = weak_from_this()](std::expected<AccountListing, CloudError> preview) {
        // The answer may come after the dialog has gone. The locked pointer also keeps the review
        // alive while observers run.
        const auto review = weak.lock();
        if (!review) return;
        review->loading_ = false;
        if (!preview) {
          review->failure_ = AccountSession::connect_failure_text(preview.error());
          review->changed.notify();
          return;
        }
        const std::shared_ptr<Library> library = review->cloud_->library();
        std::vector<Library::CollectionEntry> local;
        if (library) local = library->collections.get();
        ReviewSides sides = review_rows::build(
            local, preview->collections, preview->deleted,
            [library](const std::string& id) { return library ? library->last_change(id) : std::nullopt; });
        // Nothing to list means nothing to confirm. `sides_` stays empty and `changed` is not
        // notified on this path.
        if (sides.device.empty() && sides.account.empty()) return review->start_syncing();
        review->sides_ = std::move(sides);
        review->changed.notify();
      });
}

// With `sides_` set, a later `load()` returns at once and leaves these lists in place.
void FirstPassReview::show_sides(ReviewSides sides) {
  failure_.reset();
  sides_ = std::move(sides);
  changed.notify();
}

void FirstPassReview::retry() {
  // Cleared and announced before reading, so observers drop the old failure while the new answer
  // is awaited.
  failure_.reset();
  changed.notify();
  load();
}

void FirstPassReview::ask() {
  confirming_ = true;
  changed.notify();
}

void FirstPassReview::confirm(bool sync) {
  confirming_ = false;
  changed.notify();
  if (sync) start_syncing();
}

void FirstPassReview::start_syncing() {
  // A review answered elsewhere starts nothing more.
  if (!cloud_->session().awaiting_review()) return;
  // Set before syncing starts: the session's review change would otherwise reach the constructor's
  // observer as an end in another dialog and call `ended_elsewhere`.
  ended_here_ = true;
  cloud_->start_syncing();
  if (then) then();
}

}  // namespace quillex::app
