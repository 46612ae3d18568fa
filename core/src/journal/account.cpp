/*
 * Runs one pass over an account: first the list of collections, whose journal id is "meta", then
 * each collection's lines and images, and at the end the journals of deleted collections.
 * AccountPass::run fetches the journal listing once, and journal_has_work compares each base with
 * it to skip journals that have nothing to do. New collections with unsent lines are kept out of
 * the first pass over the list and offered in a second one after their own lines have passed.
 * Results gather in Run::report; one collection's failure is recorded there, unless ends_the_pass
 * says that going on is pointless.
 */
#include "journal/account.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "journal/window_sender.hpp"
#include "model/tables.hpp"

namespace quillex::journal::account {

using images::WindowImageSender;
using pass::JournalReport;
using pass::PassResult;

namespace {

constexpr std::string_view kMeta = "meta";

// Refusals after which no other collection can pass either.
bool ends_the_pass(const PassError& error) {
  return error.is_cloud("network") || error.is_cloud("unauthenticated") || error.is_cloud("device_removed");
}

bool exists(const std::string& path) {
  std::error_code unknown;
  // A path whose state cannot be found out counts as absent.
  return std::filesystem::exists(path, unknown) && !unknown;
}

// Whether the collection's line must wait: the account never received it and its base holds unsent lines,
// or cannot say.
bool waits(const RunArguments& arguments, const std::string& id) {
  const std::string path = arguments.base_of(id);
  if (!exists(path)) return false;
  auto base = open_base(path);
  if (!base) return true;
  auto unsent = base->holds_unsent();
  return !unsent || *unsent;
}

store::sqlite::Result<std::vector<std::string>> collection_ids(store::CollectionStore& meta) {
  auto lines = meta.table_lines(model::tables::collections);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<std::string> ids;
  for (const auto& [id, line] : *lines) ids.emplace_back(id);
  // Sorting makes the order of collections independent of the order in which table_lines gives
  // them.
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool still_waits(const AccountReport& report, const std::string& id) {
  const auto passed = report.passed.find(id);
  // A collection without an entry failed or had no journal pass in this run, so its line stays
  // back as well.
  return passed == report.passed.end() || passed->second.held || passed->second.needs_update;
}

}  // namespace

void AccountReport::note_busy(const std::string& collection, std::int64_t seconds) {
  // Starts from 0 only when there is no entry yet, so a wait of 30 seconds followed by one of 10
  // stays at 30.
  std::int64_t& longest = images_busy.try_emplace(collection, 0).first->second;
  longest = std::max(longest, seconds);
}

pass::PassResult<model::lines::LineState> WaitingCollections::clear(model::lines::LineState window) {
  for (const std::string& id : waiting_) window.remove(model::tables::collections, id);
  return window;
}

PassResult<store::CollectionStore> open_base(std::string_view path) {
  auto base = store::CollectionStore::open(path, true);
  if (!base) return std::unexpected(PassError(std::move(base.error())));
  return std::move(*base);
}

store::sqlite::Result<bool> journal_has_work(std::string_view account, std::string_view journal,
                                             store::CollectionStore& base,
                                             const std::map<std::string, JournalState>& listing) {
  auto memory = base.journal_memory();
  if (!memory) return std::unexpected(std::move(memory.error()));
  // A base with no memory, or with that of another journal or account, has to be attached before
  // anything can be compared, which counts as work.
  if (!*memory || (*memory)->id != journal || (*memory)->account != account) return true;
  auto unsent = base.has_copy_rows();
  if (!unsent) return std::unexpected(std::move(unsent.error()));
  if (*unsent) return true;
  const auto listed = listing.find(std::string(journal));
  // A journal missing from the listing matters only if this base has read from it before; a cursor
  // of 0 with nothing to send means that both sides are empty.
  if (listed == listing.end()) return (*memory)->cursor > 0;
  const JournalState& state = listed->second;
  // Any difference counts, not just a head that is ahead: head 12 against cursor 10 is work, and
  // so is head 10 against 12 or an equal head in another epoch.
  if (state.head != (*memory)->cursor || state.epoch != (*memory)->epoch) return true;
  return state.snapshot_wanted.value_or(false);
}

// The state of one call of AccountPass::run, lent to pass_collection for each collection. It
// refers to the caller's arguments, which must outlive it, and its listing stays as it was fetched
// at the start.
struct AccountPass::Run {
  const RunArguments& arguments;
  std::map<std::string, JournalState> listing;
  pass::JournalPass journal_pass;
  std::optional<ImageSync> sync;
  AccountReport report;

  void tell(const PassEvent& event) const {
    if (arguments.observer) arguments.observer(event);
  }
};

// Sends and receives the lines if the journal has work, then compares images if asked, then
// fetches thumbnails. It returns at the first error, but what has already been entered in the
// report stays there beside the failure.
PassResult<void> AccountPass::pass_collection(Run& run, const std::string& id) {
  const RunArguments& arguments = run.arguments;
  AccountReport& report = run.report;
  auto base = open_base(arguments.base_of(id));
  if (!base) return std::unexpected(std::move(base.error()));
  const bool images_on = run.sync.has_value() && static_cast<bool>(arguments.images_of);
  auto work = journal_has_work(account_, id, *base, run.listing);
  if (!work) return std::unexpected(PassError(std::move(work.error())));
  if (*work) {
    // Attaching precedes the pass, since journal_has_work also answers true for a base that has no
    // memory of this journal.
    if (auto attached = base->attach_journal(id, account_); !attached) {
      return std::unexpected(PassError(std::move(attached.error())));
    }
    std::optional<WindowImageSender> sender;
    if (images_on) {
      auto made = WindowImageSender::make(*run.sync, *base, arguments.images_of(id));
      if (!made) return std::unexpected(std::move(made.error()));
      sender.emplace(std::move(*made));
    }
    const pass::OnStage on_stage = [&run, &id](const pass::SyncStage& stage) { run.tell(Step{id, stage}); };
    auto passed =
        run.journal_pass.run(id, *base, account_, arguments.now, arguments.send_mass_deletion.contains(id),
                             sender ? &*sender : nullptr, on_stage);
    // Entered before the result is checked, so that images sent ahead of a failed pass are still
    // counted.
    if (sender) report.images_sent[id] = static_cast<std::int64_t>(sender->outcome().sent);
    if (!passed) return std::unexpected(std::move(passed.error()));
    if (sender && !sender->outcome().waiting.empty()) report.images_waiting[id] = sender->outcome().waiting;
    if (sender && sender->outcome().busy_seconds) {
      report.images_busy[id] = static_cast<std::int64_t>(*sender->outcome().busy_seconds);
    }
    if (!passed->changed_cards.empty()) report.changed_cards[id] = passed->changed_cards;
    report.passed.insert_or_assign(id, std::move(*passed));
  }
  if (!images_on) return {};
  const ImageFolder folder = arguments.images_of(id);
  // Without a compare_now callback, images are compared in every run, even when the lines had no
  // work.
  if (!arguments.compare_now || arguments.compare_now(id)) {
    auto memory = base->journal_memory();
    if (!memory) return std::unexpected(PassError(std::move(memory.error())));
    if (*memory) {
      auto compared = run.sync->send_all(*base, folder);
      if (!compared) return std::unexpected(std::move(compared.error()));
      // Adds to what the sender already counted; if the lines had no work, the entry begins at 0.
      report.images_sent[id] += static_cast<std::int64_t>(compared->sent);
      if (!compared->waiting.empty()) report.images_waiting[id].merge(compared->waiting);
      if (compared->busy_seconds) {
        report.note_busy(id, static_cast<std::int64_t>(*compared->busy_seconds));
      } else {
        // An entry here, even an empty one, marks a comparison that reported no busy wait; a busy
        // one leaves only its wait and what is still waiting.
        report.images_compared[id] = std::move(compared->gone);
      }
    }
  }
  // Reached with or without line work or a comparison, so thumbnails missed in an earlier run can
  // still be fetched.
  auto fetched =
      run.sync->fetch_thumbnails(*base, folder, [&run, &id](std::int64_t done, std::int64_t total) {
        run.tell(Step{id, pass::ReceivingImages{done, total}});
      });
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  report.thumbnails_read[id] = static_cast<std::int64_t>(fetched->arrived);
  if (fetched->busy_seconds) report.note_busy(id, static_cast<std::int64_t>(*fetched->busy_seconds));
  return {};
}

PassResult<AccountReport> AccountPass::run(const RunArguments& arguments) {
  auto states = journals_.journals();
  if (!states) return std::unexpected(PassError(std::move(states.error())));
  Run run{arguments, {}, pass::JournalPass(journals_, device_, settings_, limits_), std::nullopt, {}};
  // If an id came twice, the first state would be kept.
  for (JournalState& state : *states) run.listing.try_emplace(state.id, std::move(state));
  if (images_) run.sync.emplace(*images_, limits_);

  auto meta = open_base(arguments.meta);
  if (!meta) return std::unexpected(std::move(meta.error()));
  // Done without asking for work, before the copy versions below are read from the same base.
  if (auto attached = meta->attach_journal(kMeta, account_); !attached) {
    return std::unexpected(PassError(std::move(attached.error())));
  }

  auto lines = meta->table_lines(model::tables::collections);
  if (!lines) return std::unexpected(PassError(std::move(lines.error())));
  Names waiting;
  for (const auto& [id, line] : *lines) {
    auto version = meta->copy_version(model::tables::collections, id);
    if (!version) return std::unexpected(PassError(std::move(version.error())));
    // The version is tested first, so that only collections the account never received have their
    // bases opened by waits.
    if (version->is_absent() && waits(arguments, std::string(id))) waiting.emplace(id);
  }

  // Passes the list while keeping the held collections' lines out of its windows. It may run
  // twice, and merge then joins the second report to the first.
  const auto pass_meta = [&](const Names& held) -> PassResult<void> {
    auto work = journal_has_work(account_, kMeta, *meta, run.listing);
    if (!work) return std::unexpected(PassError(std::move(work.error())));
    if (!*work) return {};
    WaitingCollections hook(held);
    auto passed =
        run.journal_pass.run(kMeta, *meta, account_, arguments.now,
                             arguments.send_mass_deletion.contains(std::string(kMeta)), &hook, nullptr);
    if (!passed) return std::unexpected(std::move(passed.error()));
    run.report.meta = JournalReport::merge(std::move(run.report.meta), std::move(*passed));
    return {};
  };
  if (auto first = pass_meta(waiting); !first) return std::unexpected(std::move(first.error()));
  // A list that is held or needs an update ends the run early but not as an error: the report goes
  // back with no collection passed and no journal closed.
  if (run.report.meta && (run.report.meta->held || run.report.meta->needs_update))
    return std::move(run.report);

  // Read after the first pass over the list, which may have changed which collections there are.
  auto ids = collection_ids(*meta);
  if (!ids) return std::unexpected(PassError(std::move(ids.error())));
  Planned planned;
  for (const std::string& id : *ids) {
    auto base = open_base(arguments.base_of(id));
    // The plan only informs the observer. A base that cannot be opened or asked is left out of it,
    // and its error comes up when pass_collection tries the same base.
    if (!base) continue;
    auto work = journal_has_work(account_, id, *base, run.listing);
    if (work && *work) planned.collections.push_back(id);
  }
  run.tell(planned);

  for (const std::string& id : *ids) {
    if (auto passed = pass_collection(run, id); !passed) {
      // Here the error replaces the whole report, whereas other failures are kept by id and the
      // next collection follows.
      if (ends_the_pass(passed.error())) return std::unexpected(std::move(passed.error()));
      run.report.failed.insert_or_assign(id, std::move(passed.error()));
    }
    // Told for a failed collection too, so the observer hears of an end for each one unless the
    // pass itself ends.
    run.tell(Finished{id});
  }

  if (!waiting.empty()) {
    Names still;
    for (const std::string& id : waiting) {
      if (still_waits(run.report, id)) still.insert(id);
    }
    // The list is passed again only if a collection has become free: with three waiting before and
    // two now, one more line can go.
    if (still.size() < waiting.size()) {
      if (auto second = pass_meta(still); !second) return std::unexpected(std::move(second.error()));
    }
  }

  auto deleted = meta->deleted_collections();
  if (!deleted) return std::unexpected(PassError(std::move(deleted.error())));
  for (const std::string& id : *deleted) {
    const auto listed = run.listing.find(id);
    // Only a journal that is listed and still open is closed, so a later run does not close it
    // again.
    if (listed != run.listing.end() && !listed->second.closed) {
      if (auto closed = journals_.close(id); !closed)
        return std::unexpected(PassError(std::move(closed.error())));
    }
    // This run does not delete the base itself; the id is reported for as long as the file exists.
    if (exists(arguments.base_of(id))) run.report.deleted.push_back(id);
  }
  return std::move(run.report);
}

// Reads the list's journal into a base at a path of the caller's choice and hands that base back
// open. It works without a Run: no listing is fetched and no collection is visited.
PassResult<store::CollectionStore> AccountPass::read_list_into(std::string_view apart) {
  auto base = open_base(apart);
  if (!base) return base;
  pass::JournalPass journal_pass(journals_, device_, settings_, limits_);
  if (auto read = journal_pass.read_only(kMeta, *base, account_); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return base;
}

}  // namespace quillex::journal::account
