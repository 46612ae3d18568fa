// What one pass does across the account's parts: the account read again, the core's pass on the thread of
// the core's calls with what it tells on the way, and the handling of its end (the library rereads what
// changed, the report is taken) or of its failure (a forced sign-out, or a retry).
#include <algorithm>
#include <set>
#include <utility>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/services/core_sync.hpp"

namespace quillex::app {

namespace {

// A path the core can never make a base or a folder at: what an id that is no collection id is given.
constexpr const char* kNowhere = "/dev/null/refused";

}  // namespace

void CloudSync::run_pass() {
  session_.read_account([this](std::optional<CloudError> error) {
    if (!error) return pass_with();
    handle_failure(*error);
    passes_.ended();
  });
}

void CloudSync::pass_with() {
  const std::shared_ptr<Library> library = context_.library.lock();
  const std::optional<AccountContext::Service> service = context_.service();
  if (!library || !service) {
    const bool configured = cloud_config::service_address(*context_.setup.defaults).has_value();
    pass_ended(
        std::unexpected(CloudError::of(configured ? CloudError::unexpected : AccountContext::no_service, 0)));
    return;
  }
  core_services::core_sync::PassRequest request;
  request.api = service->address;
  request.token = session_.token();
  request.meta_path = library->data_folder() + "/meta.sqlite";
  // Every id the account names is checked before it reaches a path.
  request.base = [folder = library->data_folder()](const std::string& id) {
    return is_collection_id(id) ? folder + "/collections/" + id + ".sqlite" : std::string(kNowhere);
  };
  request.images = [folder = library->data_folder()](const std::string& id) {
    return is_collection_id(id) ? folder + "/collections/" + id + ".images" : std::string(kNowhere);
  };
  request.device_id = context_.setup.device_id;
  request.account = session_.app_account_token().value_or(session_.email().value_or(""));
  request.now = context_.setup.scheduling.clock->now_text();
  request.send_mass_deletion = held_.sending();
  // What an earlier pass merged is no concern of this one.
  progress_.take_received();
  request.compared_recently = reports_.compared_recently();
  using Outcome = std::expected<PassReport, CloudError>;
  // The core tells what the pass does from its thread; each event reaches the main queue in order, and the
  // end of the pass after them.
  context_.core_call<PassEvent, Outcome>(
      [request = std::move(request),
       transport = service->transport](const Progress<PassEvent>& told) mutable {
        request.progress = told;
        return core_services::core_sync::pass(request, transport);
      },
      [this](PassEvent event) { handle_event(event); }, [this](Outcome outcome) { pass_ended(outcome); });
}

void CloudSync::pass_ended(const std::expected<PassReport, CloudError>& outcome) {
  // Lines merged before a failure, of the whole pass or of one collection, are in the bases all the same: the
  // windows showing them read them too, beside those the report names as changed.
  std::vector<std::string> unreported;
  for (const std::string& id : progress_.take_received())
    if (!outcome || std::ranges::find(outcome->passed, id) == outcome->passed.end()) unreported.push_back(id);
  const std::shared_ptr<Library> library = context_.library.lock();
  if (!outcome) {
    handle_failure(outcome.error());
    if (library) library->reopen_windows(unreported);
    return passes_.ended();
  }
  std::optional<PassProgress::Seen> seen;
  {
    const Holds held = hold_all();
    held_.sent();
    seen = progress_.seen();
    progress_.clear();
    passes_.succeeded();
    reports_.keep(*outcome);
    if (library) {
      library->apply_sync_report(*outcome);
      library->reopen_windows(unreported);
    }
    images_.trim();
  }
  passes_.refresh_pending([this, report = *outcome, seen] { handle_report(report, seen); });
}

void CloudSync::handle_failure(const CloudError& error) {
  const Holds held = hold_all();
  const std::string sentence = AccountSession::server_error_text(error);
  const bool removed = error.code == "device_removed";
  const bool ended = removed || error.code == "unauthenticated";
  if (ended) {
    sign_out();
    session_.ended_by_service(removed ? AccountSession::SignOutCause::removed
                                      : AccountSession::SignOutCause::ended);
  }
  passes_.failed(error, sentence, ended);
  if (ended || error.code == "device_limit") {
    progress_.clear();
  } else {
    progress_.pause();
  }
}

void CloudSync::handle_event(const PassEvent& event) {
  if (const auto* planned = std::get_if<PassEvent::Planned>(&event.value)) {
    progress_.planned(planned->collections, !passes_.has_pending_changes());
  } else if (const auto* step = std::get_if<PassEvent::Step>(&event.value)) {
    progress_.step(step->collection, step->stage);
    const std::shared_ptr<Library> library = context_.library.lock();
    if (std::holds_alternative<PassStage::CardsHere>(step->stage.value) && library)
      library->note_cards_arrived(step->collection);
    if (std::holds_alternative<PassStage::ReceivingImages>(step->stage.value))
      images_.arriving(step->collection);
  } else if (const auto* finished = std::get_if<PassEvent::Finished>(&event.value)) {
    progress_.finished(finished->collection);
  }
}

void CloudSync::handle_report(const PassReport& report, std::optional<PassProgress::Seen> seen) {
  {
    const Holds held = hold_all();
    reports_.note_pass(report, seen, passes_.has_pending_changes());
    if (const std::optional<std::int64_t> delay = reports_.note_images(report)) passes_.retry_in(*delay);
    const std::shared_ptr<Library> library = context_.library.lock();
    // An image waiting in two collections is counted once.
    std::set<std::string> waiting;
    for (const auto& [collection, names] : report.images_waiting) waiting.insert(names.begin(), names.end());
    if (report.needs_update) {
      passes_.report_trouble(SyncTrouble{SyncTrouble::Update{}}, phrases::text("sync.newerVersion"));
    } else if (!report.failed.empty()) {
      const auto& [collection, error] = *report.failed.begin();
      const std::string name = library ? library->collection_name(collection) : collection;
      passes_.report_trouble(SyncTrouble{SyncTrouble::Collection{name, error.detail()}},
                             phrases::sync_collection_failed(name, AccountSession::server_error_text(error)));
    } else if (!waiting.empty()) {
      const auto count = static_cast<std::int64_t>(waiting.size());
      passes_.report_trouble(SyncTrouble{SyncTrouble::ImagesFull{count}}, std::nullopt);
      reports_.warn_images_full(count, passes_.undisturbed());
    } else if (!report.too_heavy.empty()) {
      reports_.name_too_heavy(report, [this, report](SyncTrouble trouble) {
        passes_.report_trouble(std::move(trouble), std::nullopt);
        held_.ask_of(report);
        passes_.ended();
      });
      return;
    } else if (reports_.busy_too_long()) {
      passes_.report_trouble(SyncTrouble{SyncTrouble::ImagesBusy{}}, std::nullopt);
    }
  }
  held_.ask_of(report);
  passes_.ended();
}

}  // namespace quillex::app
