/*
 * Runs a synchronisation pass over an account, or previews the account's collections, and
 * translates the journal layer's results into the application's types. For a pass, the caller's
 * request becomes a set of callbacks that hand out bases and image folders by collection id, and
 * the finished report is flattened by SyncReport::from. The preview builds the same kind of pass
 * without images, and reads the list of collections instead of running it. Errors of either path
 * leave as SyncProblem.
 */
#include "base/pass.hpp"

#include <set>

#include "base/meta.hpp"
#include "cloud/cloud_journal.hpp"
#include "model/tables.hpp"

namespace quillex::base::pass {

namespace {

// The set's order carries over, so the names come out sorted and without duplicates.
std::vector<std::string> listed(const std::set<std::string>& names) { return {names.begin(), names.end()}; }

std::vector<std::string> listed(const journal::pass::Keys& keys) { return {keys.begin(), keys.end()}; }

}  // namespace

std::map<std::string, std::int64_t> HeldDeletions::counts_by_table() const {
  std::map<std::string, std::int64_t> counts;
  for (const auto& [table, n] : held_.counts_by_table()) counts.emplace(table, static_cast<std::int64_t>(n));
  return counts;
}

// Takes the report by value so that its larger parts can be moved out; a part that is moved must
// not be read again further down.
SyncReport SyncReport::from(journal::account::AccountReport report) {
  SyncReport out;
  out.meta_passed = report.meta.has_value();
  out.deleted = std::move(report.deleted);
  for (const auto& [id, passed] : report.passed) {
    out.passed.push_back(id);
    // The changed ids are a subset of the passed ones, in the same order.
    if (passed.changed) out.changed.push_back(id);
    if (!passed.too_heavy.empty()) out.too_heavy[id] = listed(passed.too_heavy);
    // The held deletions are copied into a shared object, which can outlive the report it came
    // from.
    if (passed.held) out.mass_deletions[id] = std::make_shared<HeldDeletions>(*passed.held);
    out.needs_update |= passed.needs_update;
  }
  // The list of collections shares this map with the collections, under its own journal id. Coming
  // after the loop, it would replace a collection's entry with the same id, so the ids have to
  // stay distinct.
  if (report.meta && report.meta->held) {
    out.mass_deletions[meta::meta_journal()] = std::make_shared<HeldDeletions>(*report.meta->held);
  }
  // One journal that needs an update is enough to set the flag, whether a collection's or the
  // list's.
  out.needs_update |= report.meta && report.meta->needs_update;
  for (const auto& [id, count] : report.thumbnails_read) {
    // A collection whose count is zero is left out: it was looked at, but no thumbnail arrived.
    if (count > 0) out.images_arrived.push_back(id);
  }
  for (const auto& [id, cards] : report.changed_cards) out.changed_cards[id] = listed(cards);
  out.images_sent = std::move(report.images_sent);
  out.images_busy = std::move(report.images_busy);
  for (const auto& [id, names] : report.images_waiting) out.images_waiting[id] = listed(names);
  for (const auto& [id, names] : report.images_compared) out.images_compared[id] = listed(names);
  for (const auto& [id, error] : report.failed) out.failed.push_back({id, SyncProblem::of(error)});
  return out;
}

std::expected<SyncReport, SyncProblem> sync_account(const SyncPass& asked,
                                                    boundary::CloudTransport& transport,
                                                    boundary::SyncPlaces& places,
                                                    std::shared_ptr<boundary::ImageCodec> codec,
                                                    SyncObserver& observer) {
  const journal::JournalLimits& limits = journal::JournalLimits::embedded();
  // The pass works through these two adapters over the one transport. They are locals declared
  // ahead of it, so they outlive it.
  journal::cloud::CloudJournal journals(transport, limits);
  journal::cloud::CloudImages images(transport, limits);
  journal::account::AccountPass pass(journals, &images, asked.device, asked.account,
                                     store::mass_deletion::JournalSettings::embedded(), limits);
  // Copied into a set because the callback below looks up an id each time it is asked.
  const std::set<std::string> recently(asked.compared_recently.begin(), asked.compared_recently.end());
  // The members are filled by position, so their order must follow RunArguments. The callbacks
  // capture locals and parameters by reference, which holds only because run is called here and
  // the arguments are not kept past this function.
  journal::account::RunArguments arguments{
      asked.meta,
      [&places](std::string_view id) { return places.base(std::string(id)); },
      [&places, &codec](std::string_view id) {
        return journal::images::ImageFolder(places.images(std::string(id)), codec);
      },
      asked.now,
      {asked.send_mass_deletion.begin(), asked.send_mass_deletion.end()},
      [&recently](std::string_view id) { return !recently.contains(std::string(id)); },
      [&observer](const SyncEvent& event) { observer.event(event); }};
  auto report = pass.run(arguments);
  // This is the failure of the pass as a whole; what failed for single collections comes back
  // inside a successful report, in `failed`.
  if (!report) return std::unexpected(SyncProblem::of(report.error()));
  return SyncReport::from(std::move(*report));
}

std::expected<AccountPreview, SyncProblem> preview_account(boundary::CloudTransport& transport,
                                                           std::string_view meta, std::string_view device,
                                                           std::string_view account) {
  const journal::JournalLimits& limits = journal::JournalLimits::embedded();
  journal::cloud::CloudJournal journals(transport, limits);
  // The null pointer stands where sync_account gives its image adapter: a preview moves no images.
  journal::account::AccountPass pass(journals, nullptr, std::string(device), std::string(account),
                                     store::mass_deletion::JournalSettings::embedded(), limits);
  auto states = journals.journals();
  if (!states) return std::unexpected(SyncProblem::of(journal::PassError(std::move(states.error()))));
  // When the listing names a journal twice, the later entry counts.
  std::map<std::string, std::optional<std::string>> latest;
  // A later entry without an instant also replaces an earlier one that has it. For a at 5 and then
  // a with none, a ends with none and is left out of `changed_at` below.
  for (const journal::JournalState& state : *states) latest.insert_or_assign(state.id, state.changed_at);
  ChangedAt changed_at;
  for (const auto& [id, at] : latest) {
    if (at) changed_at.insert(id, *at);
  }
  // The lines and the deleted collections are both read from this one base, so the two halves of
  // the preview describe the same list.
  auto base = pass.read_list_into(meta);
  if (!base) return std::unexpected(SyncProblem::of(base.error()));
  auto lines = base->table_lines(quillex::model::tables::collections);
  if (!lines) return std::unexpected(SyncProblem::of(journal::PassError(std::move(lines.error()))));
  auto deleted = base->deleted_collections();
  if (!deleted) return std::unexpected(SyncProblem::of(journal::PassError(std::move(deleted.error()))));
  return AccountPreview{account_collections(*lines, changed_at), std::move(*deleted)};
}

}  // namespace quillex::base::pass
