// The few texts the sync status line, its detail and the settings show, read afresh from the account's state:
// what is wrong in one short line, the sentence that explains it, and when the last pass ended.
#include "Quillex5/model/account/sync_status.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"

namespace quillex::app {

namespace sync_status {

namespace {

// Inputs gives its times in milliseconds, so this is one day in the same unit: 24 × 3,600,000.
constexpr std::int64_t kStatusDay = 86'400'000;

// Joins several lambdas into one callable, so std::visit picks the one whose parameter matches the
// alternative held. The lambdas below include no catch-all, so an alternative added to SyncTrouble
// doesn't compile until both visits handle it.
template <class... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};

}  // namespace

std::optional<std::int64_t> days_since_last_sync(const Inputs& inputs) {
  if (!inputs.trouble || !std::holds_alternative<SyncTrouble::Waiting>(inputs.trouble->value))
    return std::nullopt;
  // With no pass on record, the start of the trouble stands in as the starting point; with neither
  // time there is nothing to count from.
  const std::optional<std::int64_t> since = inputs.last_sync ? inputs.last_sync : inputs.trouble_since;
  if (!since) return std::nullopt;
  // Counts full 24-hour spans, not calendar days: 180,000,000 ms (50 hours) gives 2, and 47 hours
  // gives 1.
  const std::int64_t days = (inputs.now - *since) / kStatusDay;
  // Also covers a `now` earlier than the starting point, where the quotient is zero or negative.
  if (days < 1) return std::nullopt;
  return days;
}

std::optional<std::string> status_line(const Inputs& inputs) {
  // Signed out, only the keyring and the cause of the sign-out matter; `trouble` and
  // `account_full` aren't looked at. A locked keyring wins over a silent one when both flags are
  // set, here and in trouble_text, so line and sentence agree.
  if (!inputs.signed_in) {
    if (inputs.keyring_locked) return phrases::text("sync.keyringLockedLine");
    if (inputs.keyring_silent) return phrases::text("sync.keyringSilentLine");
    if (inputs.sign_out_cause == AccountSession::SignOutCause::removed ||
        inputs.sign_out_cause == AccountSession::SignOutCause::ended)
      return phrases::text("sync.notConnectedLine");
    return std::nullopt;
  }
  // A trouble takes precedence over a full account, which shows only when no trouble is held.
  if (!inputs.trouble) {
    if (inputs.account_full) return phrases::text("sync.accountFullLine");
    return std::nullopt;
  }
  return std::visit(Overloaded{[&](const SyncTrouble::Waiting&) -> std::optional<std::string> {
                                 // Waiting for a connection stays silent until a full day has
                                 // passed, so a short loss of network shows no line.
                                 const std::optional<std::int64_t> days = days_since_last_sync(inputs);
                                 if (!days) return std::nullopt;
                                 if (*days == 1) return phrases::text("sync.staleLineYesterday");
                                 return phrases::sync_stale_line_days(std::to_string(*days));
                               },
                               [](const SyncTrouble::Collection& failed) -> std::optional<std::string> {
                                 return phrases::sync_collection_line(failed.name);
                               },
                               [](const SyncTrouble::ImagesFull& full) -> std::optional<std::string> {
                                 return phrases::sync_images_full_line(full.count);
                               },
                               [](const SyncTrouble::TooHeavy&) -> std::optional<std::string> {
                                 return phrases::text("sync.tooHeavyLine");
                               },
                               [](const SyncTrouble::Devices&) -> std::optional<std::string> {
                                 return phrases::text("sync.devicesLine");
                               },
                               [](const SyncTrouble::Update&) -> std::optional<std::string> {
                                 return phrases::text("sync.updateLine");
                               },
                               [](const SyncTrouble::ImagesBusy&) -> std::optional<std::string> {
                                 return phrases::text("sync.busyLongLine");
                               }},
                    inputs.trouble->value);
}

// Gives a sentence in every case, so call it only when status_line gave a line: signed in without
// a trouble, it answers with the full-account text and doesn't test `account_full`.
std::string trouble_text(const Inputs& inputs) {
  if (!inputs.signed_in) {
    if (inputs.keyring_locked) return phrases::text("sync.keyringLocked");
    return phrases::text(inputs.keyring_silent ? "sync.keyringSilent" : "sync.notConnectedLine");
  }
  if (!inputs.trouble) return phrases::text("sync.accountFull");
  return std::visit(
      Overloaded{
          [](const SyncTrouble::Waiting&) { return phrases::text("sync.waiting"); },
          [](const SyncTrouble::Collection& failed) { return phrases::sync_collection_blocked(failed.name); },
          [](const SyncTrouble::ImagesFull& full) { return phrases::sync_images_full(full.count); },
          [](const SyncTrouble::TooHeavy& heavy) {
            // The card is optional: when it is known the sentence names it with its collection,
            // otherwise the collection alone.
            if (heavy.card) return phrases::sync_too_heavy_card(*heavy.card, heavy.collection);
            return phrases::sync_too_heavy(heavy.collection);
          },
          [](const SyncTrouble::Devices&) { return phrases::text("sync.devicesFull"); },
          [](const SyncTrouble::Update&) { return phrases::text("sync.updateNeeded"); },
          [](const SyncTrouble::ImagesBusy&) { return phrases::text("sync.busyLong"); }},
      inputs.trouble->value);
}

std::optional<std::string> up_to_date_line(const Inputs& inputs) {
  // Without a count of the waiting changes or a finished pass, nothing can be claimed, so there is
  // no line.
  if (!inputs.pending_known || !inputs.last_sync) return std::nullopt;
  return up_to_date_text(*inputs.last_sync, inputs.now);
}

std::string up_to_date_text(std::int64_t at, std::int64_t now) {
  return phrases::settings_sync_up_to_date(card_display::format_recent_instant(at, now));
}

}  // namespace sync_status

}  // namespace quillex::app
