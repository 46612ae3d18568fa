// The readings of a pass's progress, the settings' status row and the compact status.
#include "Quillex5/model/account/sync_line.hpp"

#include <algorithm>
#include <numeric>

#include "Quillex5/model/account/sync_status.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

namespace sync_progress_text {

// An unfinished item that has a stage wins over an earlier one still waiting; without any stage,
// the first unfinished item is taken. Null when the list is empty or all is finished. The pointer
// leads into `progress.items` and lives no longer than that list.
const SyncProgress::Item* current(const SyncProgress& progress) {
  const SyncProgress::Item* first = nullptr;
  for (const auto& item : progress.items) {
    if (item.finished) continue;
    if (item.stage) return &item;
    if (!first) first = &item;
  }
  return first;
}

// Counts from 1 and goes by `finished` alone. With the first of three items finished it gives 2,
// with all three finished 3, and for an empty list 0.
std::int64_t position(const SyncProgress& progress) {
  for (std::size_t i = 0; i < progress.items.size(); ++i)
    if (!progress.items[i].finished) return static_cast<std::int64_t>(i) + 1;
  return static_cast<std::int64_t>(progress.items.size());
}

std::optional<double> stage_fraction(const SyncProgress::Item& item) {
  if (!item.stage) return std::nullopt;
  const auto fraction = [](std::int64_t done, std::int64_t total) -> std::optional<double> {
    // No total means no fraction, which also avoids dividing by zero.
    if (total <= 0) return std::nullopt;
    return static_cast<double>(done) / static_cast<double>(total);
  };
  const auto& value = item.stage->value;
  if (const auto* sending = std::get_if<PassStage::Sending>(&value))
    return fraction(sending->done, sending->total);
  if (const auto* cards = std::get_if<PassStage::ReceivingCards>(&value))
    return fraction(cards->done, cards->total);
  if (const auto* images = std::get_if<PassStage::ReceivingImages>(&value))
    return fraction(images->done, images->total);
  // A stage that carries no counts reads as full.
  return 1.0;
}

// The share of the whole pass, each item weighing the same whatever its size. With one of four
// items finished and the current one at 30 of 60, it is (1 + 0.5) / 4 = 0.375. A current item
// still at zero gives none, even when others are finished. The division is sound because `current`
// found an item, so the list is not empty.
std::optional<double> ratio(const SyncProgress& progress) {
  const SyncProgress::Item* item = current(progress);
  if (!item) return std::nullopt;
  const std::optional<double> fraction = stage_fraction(*item);
  if (!fraction || *fraction <= 0) return std::nullopt;
  const auto finished = std::count_if(progress.items.begin(), progress.items.end(),
                                      [](const SyncProgress::Item& each) { return each.finished; });
  return (static_cast<double>(finished) + *fraction) / static_cast<double>(progress.items.size());
}

std::string stage_text(const SyncProgress::Item& item) {
  if (!item.stage) return phrases::text("sync.stageWaiting");
  const auto& value = item.stage->value;
  if (std::holds_alternative<PassStage::Sending>(value)) return phrases::text("sync.stageSendingCards");
  if (const auto* images = std::get_if<PassStage::ReceivingImages>(&value))
    return phrases::sync_stage_images(phrases::number(images->done), phrases::number(images->total));
  // Every remaining stage shares this text, which uses the item's own `cards`, not the stage's
  // `done` and `total`.
  return phrases::sync_stage_cards(item.cards);
}

std::string done_text(const SyncProgress::Item& item, bool receiving) {
  if (!receiving) return phrases::text("sync.doneSent");
  if (item.images < 1) return phrases::sync_done_received(item.cards);
  return phrases::sync_done_received_images(phrases::number(item.cards), phrases::number(item.images));
}

}  // namespace sync_progress_text

namespace {

// Fields are filled by position, here and in `warning_line`, so both depend on the order of
// `SyncLine`'s members.
SyncLine busy_line(SyncLine::Mark mark, std::string words) {
  return SyncLine{mark, std::move(words),      std::nullopt, phrases::text("settings.syncShort"),
                  true, SyncLine::Action::none};
}

// Also the base of lines that are no warning: callers replace the mark, and where needed the
// button and action. What they leave alone keeps offering to sync now.
SyncLine warning_line(std::string words) {
  return SyncLine{
      SyncLine::Mark::warning,   std::move(words), std::nullopt, phrases::text("settings.syncShort"), false,
      SyncLine::Action::sync_now};
}

std::string detail_of(const std::string& detail) {
  return phrases::filled("settings.errorDetail", {{"detail", detail}});
}

// Each path returns a line, and `status_line` dereferences the result unchecked; a new branch must
// not return none.
std::optional<SyncLine> trouble_line(const CloudSync& cloud, const SyncTrouble& trouble) {
  const auto inputs = cloud.passes().status_inputs();
  if (const auto* collection = std::get_if<SyncTrouble::Collection>(&trouble.value)) {
    SyncLine line = warning_line(phrases::sync_collection_blocked(collection->name));
    line.detail = detail_of(collection->detail);
    line.button = phrases::text("settings.contactUs");
    line.action = SyncLine::Action::contact;
    return line;
  }
  if (const auto* full = std::get_if<SyncTrouble::ImagesFull>(&trouble.value))
    return warning_line(phrases::sync_images_full(full->count));
  if (std::holds_alternative<SyncTrouble::TooHeavy>(trouble.value))
    return warning_line(sync_status::trouble_text(inputs));
  if (std::holds_alternative<SyncTrouble::Devices>(trouble.value)) {
    SyncLine line = warning_line(phrases::text("sync.devicesFull"));
    line.button = phrases::text("settings.manageDevices");
    line.action = SyncLine::Action::devices;
    return line;
  }
  if (std::holds_alternative<SyncTrouble::Update>(trouble.value)) {
    SyncLine line = warning_line(phrases::text("sync.updateNeeded"));
    line.button = phrases::text("updates.checkNow");
    line.action = SyncLine::Action::check_updates;
    return line;
  }
  if (std::holds_alternative<SyncTrouble::ImagesBusy>(trouble.value))
    return warning_line(phrases::text("sync.busyLong"));
  // `std::get` throws for any other alternative, so a new kind of trouble needs its own branch
  // above this line.
  const auto& waiting = std::get<SyncTrouble::Waiting>(trouble.value);
  const std::optional<std::int64_t> days = sync_status::days_since_last_sync(inputs);
  // Without a count of days the line only says that it waits, under the milder mark. With one it
  // stays a warning and adds the detail: 1 reads as yesterday, 3 is written as a number.
  if (!days) {
    SyncLine line = warning_line(
        phrases::text(cloud.passes().has_pending_changes() ? "sync.waiting" : "sync.waitingShort"));
    line.mark = SyncLine::Mark::waiting;
    return line;
  }
  SyncLine line =
      warning_line(*days == 1 ? phrases::text("sync.staleYesterday")
                              : phrases::filled("sync.staleDays", {{"days", std::to_string(*days)}}));
  line.detail = detail_of(waiting.detail);
  return line;
}

// The first case that applies wins: a shown pass with its items, changes to send, a check under
// way, a trouble, a full account, up to date, and last never synced. Moving a case changes what
// hides what.
SyncLine status_line(const CloudSync& cloud, bool pass_shown) {
  using Mark = SyncLine::Mark;
  if (cloud.progress().shows() && cloud.progress().current()) {
    const SyncProgress& progress = *cloud.progress().current();
    if (progress.paused) return busy_line(Mark::waiting, phrases::text("sync.paused"));
    const std::int64_t count = static_cast<std::int64_t>(progress.items.size());
    const std::string index = std::to_string(sync_progress_text::position(progress));
    return busy_line(Mark::spinner, progress.receiving ? phrases::sync_receiving_collection(count, index)
                                                       : phrases::sync_sending_collection(count, index));
  }
  const auto& trouble = cloud.passes().trouble();
  // With a trouble present this is skipped, so the reason the changes are stuck is told instead of
  // the bare fact that they wait.
  if (cloud.passes().has_pending_changes() && !trouble) {
    if (cloud.passes().state().status == SyncPasses::Status::syncing || pass_shown)
      return busy_line(Mark::spinner, phrases::text("sync.sendingChanges"));
    SyncLine line = warning_line(phrases::text("sync.changesToSend"));
    line.mark = Mark::to_send;
    return line;
  }
  // Placed before the trouble, so a standing trouble gives way to "checking" while a pass is
  // shown.
  if (pass_shown) return busy_line(Mark::spinner, phrases::text("settings.checking"));
  if (trouble) return *trouble_line(cloud, *trouble);
  if (cloud.session().images_use() && cloud.session().images_use()->full)
    return warning_line(phrases::text("sync.accountFull"));
  if (const auto up_to_date = sync_status::up_to_date_line(cloud.passes().status_inputs())) {
    SyncLine line = warning_line(*up_to_date);
    line.mark = Mark::done;
    const auto& small = cloud.reports().images_only_small();
    // The start value is 64 bits wide because `std::accumulate` sums in its type; a plain 0 would
    // sum in `int`. Two images in one collection and three in another make 5.
    const std::int64_t only_small =
        std::accumulate(small.begin(), small.end(), std::int64_t{0},
                        [](std::int64_t sum, const auto& each) { return sum + each.second; });
    if (only_small >= 1) line.detail = detail_of(phrases::sync_only_small(only_small));
    return line;
  }
  SyncLine line = warning_line(phrases::text("settings.syncNever"));
  line.mark = Mark::none;
  return line;
}

}  // namespace

SyncLine SyncLine::of(const CloudSync& cloud, bool pass_shown) {
  SyncLine line = status_line(cloud, pass_shown);
  // Added to whichever line was chosen, so the use of room shows beside a trouble or a spinner as
  // well.
  if (const auto& use = cloud.session().images_use()) {
    const auto bytes = [](std::int64_t count) {
      // A negative count is written as zero.
      return phrases::byte_count(std::max<std::int64_t>(count, 0));
    };
    line.images_use = phrases::settings_images_use(bytes(use->used_bytes), bytes(use->limit_bytes));
  }
  return line;
}

std::optional<std::pair<StatusSign, std::string>> SyncLine::sign() const {
  switch (mark) {
    case Mark::done:
      return std::pair{StatusSign::up_to_date, phrases::text("sync.signUpToDate")};
    case Mark::to_send:
      return std::pair{StatusSign::to_send, phrases::text("sync.signToSend")};
    case Mark::waiting:
      return std::pair{StatusSign::offline, phrases::text("sync.signOffline")};
    case Mark::warning:
      // A warning has no fixed phrase: its sign repeats the line's own words, which name the
      // trouble.
      return std::pair{StatusSign::attention, words};
    case Mark::none:
    case Mark::spinner:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

CompactStatus signed_status(StatusSign sign, std::string words, std::string explanation,
                            bool account = false) {
  CompactStatus status;
  status.kind = CompactStatus::Kind::signed_line;
  status.sign = sign;
  status.words = std::move(words);
  status.explanation = std::move(explanation);
  status.account = account;
  return status;
}

CompactStatus sending_status(std::optional<double> ratio) {
  CompactStatus status;
  status.kind = CompactStatus::Kind::sending;
  status.ratio = ratio;
  status.words = phrases::text("sync.sendingChanges");
  return status;
}

}  // namespace

// Ranks the cases differently from `status_line`: a passing note and an attention line come right
// after the shown progress, and both can appear without an account address. An empty status means
// there is nothing to say.
CompactStatus CompactStatus::of(const CloudSync& cloud) {
  if (cloud.progress().shows() && cloud.progress().current()) {
    const SyncProgress& progress = *cloud.progress().current();
    // Once all items are finished there is no current one, and the status falls through to the
    // cases below.
    if (const SyncProgress::Item* item = sync_progress_text::current(progress)) {
      // A receiving pass also reads as sending while changes wait here and no unfinished item has
      // a stage yet; the ratio is then none. As soon as one has a stage, that item is shown. A
      // paused pass skips this and says that it is paused.
      if (!progress.paused && (!progress.receiving || (cloud.passes().has_pending_changes() && !item->stage)))
        return sending_status(sync_progress_text::ratio(progress));
      CompactStatus status;
      status.kind = Kind::item;
      status.paused = progress.paused;
      status.words = progress.paused
                         ? phrases::text("sync.paused")
                         : phrases::sync_status_item(item->name, sync_progress_text::stage_text(*item));
      status.fraction = sync_progress_text::stage_fraction(*item);
      return status;
    }
  }
  if (const auto& note = cloud.reports().note())
    return signed_status(StatusSign::up_to_date, *note, phrases::text("sync.signUpToDate"));
  const auto inputs = cloud.passes().status_inputs();
  // The one case that sets the `account` flag.
  if (const auto line = sync_status::status_line(inputs))
    return signed_status(StatusSign::attention, *line, sync_status::trouble_text(inputs), true);
  if (!cloud.session().email()) return {};
  if (cloud.reports().server_busy())
    return signed_status(StatusSign::server_waits, phrases::text("sync.busyLine"),
                         phrases::text("sync.signBusy"));
  // Only this kind of trouble reads as offline below; it selects the wording both with and without
  // changes to send.
  const bool waiting = cloud.passes().trouble() &&
                       std::holds_alternative<SyncTrouble::Waiting>(cloud.passes().trouble()->value);
  if (cloud.passes().has_pending_changes()) {
    if (waiting)
      return signed_status(StatusSign::offline, phrases::text("sync.changesWaiting"),
                           phrases::text("sync.signOffline"));
    // No progress is shown at this point, so there is no ratio to give.
    if (cloud.passes().state().status == SyncPasses::Status::syncing) return sending_status(std::nullopt);
    return signed_status(StatusSign::to_send, phrases::text("sync.changesToSend"),
                         phrases::text("sync.signToSend"));
  }
  if (waiting)
    return signed_status(StatusSign::offline, phrases::text("sync.waitingShort"),
                         phrases::text("sync.signOffline"));
  if (const auto up_to_date = sync_status::up_to_date_line(inputs))
    return signed_status(StatusSign::up_to_date, *up_to_date, phrases::text("sync.signUpToDate"));
  return {};
}

}  // namespace quillex::app
