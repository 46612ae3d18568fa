/*
 * Turns the core's sync records into the application's own, field by field, and every core problem
 * into a `CloudError`. `pass_report_of` leans on the others: lists become sets through `as_sets`,
 * each failure goes through `cloud_error_of`, and held deletions are wrapped in `HeldBack`. That
 * handle shares ownership of the core's object, so `put_back` can still reach it after the report
 * was made. The conversions keep no state between calls.
 */
#include "QuillexCore/services/pass_records.hpp"

namespace quillex::core_services {

namespace {

// Duplicates collapse and the order becomes the sets' own: "a" with ["2", "1", "2"] gives "a" with
// {"1", "2"}. A key whose list is empty stays, with an empty set.
std::map<std::string, std::set<std::string>> as_sets(
    const std::unordered_map<std::string, std::vector<std::string>>& lists) {
  std::map<std::string, std::set<std::string>> sets;
  for (const auto& [key, list] : lists) sets.emplace(key, std::set<std::string>(list.begin(), list.end()));
  return sets;
}

std::string_view base_problem_kind(bridge::BaseProblem::Case kind) {
  switch (kind) {
    case bridge::BaseProblem::Case::Busy:
      return "busy";
    case bridge::BaseProblem::Case::Full:
      return "full";
    case bridge::BaseProblem::Case::Refused:
      return "refused";
    case bridge::BaseProblem::Case::Closed:
      return "closed";
    case bridge::BaseProblem::Case::ReadOnly:
      return "read-only";
    case bridge::BaseProblem::Case::MaybeWritten:
      return "maybe written";
    case bridge::BaseProblem::Case::Erased:
      return "erased";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "refused";
}

}  // namespace

// `held` must not be null, as the body dereferences it. The body reads `held_`, since the
// parameter was emptied by the move.
HeldBack::HeldBack(std::shared_ptr<bridge::HeldDeletions> held) : held_(std::move(held)) {
  for (const auto& [table, count] : held_->countsByTable()) counts_.emplace(table, count);
}

std::expected<void, HeldBack::NotPutBack> HeldBack::put_back(const std::string& base) const {
  try {
    // Opening and putting back share one try, so a `BaseProblem` from either becomes `NotPutBack`.
    bridge::CollectionBase::open(base, true)->putBack(*held_);
    return {};
  } catch (const bridge::BaseProblem& problem) {
    // Only `Full` sets `no_room`. A full base with the message "no space" gives true and "full: no
    // space".
    return std::unexpected(NotPutBack{problem.kind == bridge::BaseProblem::Case::Full,
                                      std::string(base_problem_kind(problem.kind)) + ": " + problem.message});
  }
}

PassStage pass_stage_of(const bridge::SyncStage& stage) {
  using Stage = bridge::SyncStage;
  if (const auto* sending = std::get_if<Stage::Sending>(&stage.value))
    return PassStage{PassStage::Sending{sending->done, sending->total}};
  if (const auto* cards = std::get_if<Stage::ReceivingCards>(&stage.value))
    return PassStage{PassStage::ReceivingCards{cards->cards, cards->done, cards->total}};
  if (const auto* images = std::get_if<Stage::ReceivingImages>(&stage.value))
    return PassStage{PassStage::ReceivingImages{images->done, images->total}};
  // Whatever is none of the three above counts as `CardsHere`, so a stage added to the core needs
  // its own test before this line.
  return PassStage{PassStage::CardsHere{}};
}

PassEvent pass_event_of(const bridge::SyncEvent& event) {
  using Event = bridge::SyncEvent;
  if (const auto* planned = std::get_if<Event::Planned>(&event.value))
    return PassEvent{PassEvent::Planned{planned->collections}};
  if (const auto* step = std::get_if<Event::Step>(&event.value))
    return PassEvent{PassEvent::Step{step->collection, pass_stage_of(step->stage)}};
  // `std::get` throws `std::bad_variant_access` if the event is not `Finished` either, so a new
  // kind of event must be tested above.
  return PassEvent{PassEvent::Finished{std::get<Event::Finished>(event.value).collection}};
}

PassReport pass_report_of(const bridge::SyncReport& report) {
  PassReport out;
  out.meta_passed = report.metaPassed;
  out.passed = report.passed;
  out.deleted = report.deleted;
  out.changed = report.changed;
  out.images_arrived = report.imagesArrived;
  out.changed_cards = as_sets(report.changedCards);
  out.images_sent.insert(report.imagesSent.begin(), report.imagesSent.end());
  out.images_waiting = as_sets(report.imagesWaiting);
  out.images_busy.insert(report.imagesBusy.begin(), report.imagesBusy.end());
  out.images_compared = as_sets(report.imagesCompared);
  out.too_heavy = as_sets(report.tooHeavy);
  // The first failure listed for a collection stays: emplace leaves a present key alone.
  for (const bridge::SyncFailure& failure : report.failed)
    out.failed.emplace(failure.collection, cloud_error_of(failure.problem));
  // A null handle is skipped here, because the constructor of `HeldBack` dereferences it.
  for (const auto& [journal, held] : report.massDeletions)
    if (held) out.mass_deletions.emplace(journal, std::make_shared<HeldBack>(held));
  out.needs_update = report.needsUpdate;
  return out;
}

AccountListing account_listing_of(const bridge::AccountPreview& preview) {
  AccountListing out;
  out.collections.reserve(preview.collections.size());
  // The fields are filled by position, and the last four are all optional strings: two swapped
  // would still compile.
  for (const bridge::AccountCollection& each : preview.collections)
    out.collections.push_back(
        {each.id, each.name, each.illustration, each.frame, each.trashedAt, each.changedAt});
  out.deleted.insert(preview.deleted.begin(), preview.deleted.end());
  return out;
}

CloudError cloud_error_of(const bridge::SyncProblem& problem) {
  if (const auto* cloud = std::get_if<bridge::SyncProblem::Cloud>(&problem.value)) {
    CloudError error = CloudError::of(cloud->code, cloud->status);
    error.retry_after = cloud->retryAfter;
    error.message = cloud->message;
    return error;
  }
  // The variant holds one alternative, so at most one of the tests below sets the message.
  CloudError error = CloudError::of(CloudError::unexpected, 0);
  if (const auto* base = std::get_if<bridge::SyncProblem::Base>(&problem.value))
    error.message = base->message;
  if (const auto* disk = std::get_if<bridge::SyncProblem::Disk>(&problem.value))
    error.message = disk->message;
  if (std::holds_alternative<bridge::SyncProblem::Cancelled>(problem.value)) error.message = "cancelled";
  return error;
}

// `thrown` must hold an exception, as rethrowing a null pointer is undefined. The specific types
// are caught before `std::exception`, so their code and status are kept even if they derive from
// it.
CloudError cloud_error_of(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const bridge::SyncProblem& problem) {
    return cloud_error_of(problem);
  } catch (const CloudError& error) {
    return error;
  } catch (const std::exception& other) {
    CloudError error = CloudError::of(CloudError::unexpected, 0);
    error.message = other.what();
    return error;
  } catch (...) {
    return CloudError::of(CloudError::unexpected, 0);
  }
}

}  // namespace quillex::core_services
