// When passes of the account run, and what one pass does: the plan after local changes, one pass at a time
// with one more after it when asked meanwhile, the core's pass on the thread of the core's calls, and the
// handling of its end (the library rereads what changed) or of its failure (a forced sign-out, or a retry
// after the service's Retry-After or the next delay of the timing).
#include <algorithm>
#include <utility>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "QuillexCore/services/core_sync.hpp"

namespace quillex::app {

namespace {

constexpr std::int64_t kSecond = 1'000;
constexpr std::int64_t kDaySeconds = 86'400;

// A path the core can never make a base or a folder at: what an id that is no collection id is given.
constexpr const char* kNowhere = "/dev/null/refused";

}  // namespace

void CloudSync::sync_now(bool force) {
  ++passes_asked_;
  if (!token_ || awaiting_review_) return;
  due_.cancel();
  deadline_.reset();
  if (!force && holds_for_editing()) {
    held_by_edition_ = true;
    plan(setup_.scheduling.clock->now() + sync_timing().foreground_every_seconds * kSecond);
    return;
  }
  held_by_edition_ = false;
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  run_pass();
}

void CloudSync::note_change() {
  if (!token_) return;
  ++changes_made_;
  last_touched_ = setup_.scheduling.clock->now();
  if (!has_pending_changes_) {
    has_pending_changes_ = true;
    changed.notify();
  }
  const SyncTiming& timing = sync_timing();
  const std::int64_t now = setup_.scheduling.clock->now();
  if (!deadline_) deadline_ = now + timing.max_seconds * kSecond;
  plan(std::min(now + timing.quiet_seconds * kSecond, *deadline_));
}

void CloudSync::note_editing(bool editing, const void* key) {
  if (editing) {
    editing_.insert(key);
  } else {
    editing_.erase(key);
  }
  last_touched_ = setup_.scheduling.clock->now();
  if (editing_.empty() && held_by_edition_) {
    held_by_edition_ = false;
    plan(last_touched_ + sync_timing().quiet_seconds * kSecond);
  }
}

bool CloudSync::holds_for_editing() const {
  return !editing_.empty() && !leaving_ && active_ &&
         setup_.scheduling.clock->now() - last_touched_ < sync_timing().foreground_every_seconds * kSecond;
}

void CloudSync::start_monitoring() {
  if (monitoring_) return;
  monitoring_ = true;
  const SyncTiming& timing = sync_timing();
  front_beat_ = beat(timing.foreground_every_seconds, true);
  heartbeat_ = beat(timing.background_every_seconds, false);
}

Delayed CloudSync::beat(std::int64_t seconds, bool only_active) {
  return setup_.scheduling.main->after(
      Milliseconds(seconds * kSecond), [weak = weak_from_this(), seconds, only_active] {
        const auto self = weak.lock();
        if (!self || !self->monitoring_) return;
        (only_active ? self->front_beat_ : self->heartbeat_) = self->beat(seconds, only_active);
        if (!only_active || self->active_) self->sync_now(false);
      });
}

void CloudSync::application_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (!monitoring_) return;
  const std::int64_t after = sync_timing().foreground_after_seconds * kSecond;
  if (active && last_attempt_ && setup_.scheduling.clock->now() - *last_attempt_ >= after) sync_now(false);
  if (!active && held_by_edition_) sync_now(false);
}

void CloudSync::did_wake() {
  if (monitoring_) sync_now(false);
}

void CloudSync::network_usable(bool usable) {
  const bool was_offline = offline_;
  offline_ = !usable;
  if (monitoring_ && usable && was_offline) sync_now(false);
}

void CloudSync::push_before_quit(Milliseconds limit, std::function<void()> done) {
  if (!token_ || !has_pending_changes_ || offline_) {
    setup_.scheduling.main->post(std::move(done));
    return;
  }
  leaving_ = true;
  sync_now(false);
  wait_for_push(setup_.scheduling.clock->now() + limit.count(), std::move(done));
}

void CloudSync::wait_for_push(std::int64_t end, std::function<void()> done) {
  if ((!running_ && !again_) || setup_.scheduling.clock->now() >= end) {
    done();
    return;
  }
  // Looks again in a tenth of a second.
  setup_.scheduling.main->after(Milliseconds(100), [weak = weak_from_this(), end, done = std::move(done)] {
    if (const auto self = weak.lock()) {
      self->wait_for_push(end, done);
    } else {
      done();
    }
  });
}

void CloudSync::plan(std::int64_t at) {
  due_.cancel();
  const std::int64_t wait = std::max<std::int64_t>(0, at - setup_.scheduling.clock->now());
  due_ = setup_.scheduling.main->after(Milliseconds(wait), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->sync_now(false);
  });
}

void CloudSync::refresh_pending(std::function<void()> then) {
  const std::shared_ptr<Library> library = library_.lock();
  if (!token_ || !library) {
    has_pending_changes_ = has_pending_changes_ && token_.has_value();
    pending_known_ = true;
    changed.notify();
    if (then) then();
    return;
  }
  std::vector<std::string> bases;
  for (const auto* entries : {&library->collections.get(), &library->trashed_collections.get()})
    for (const Library::CollectionEntry& entry : *entries)
      bases.push_back(library->collection_path(entry.id));
  bases.push_back(library->data_folder() + "/meta.sqlite");
  const std::int64_t changes = changes_made_;
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [bases = std::move(bases)] {
        // A base that cannot be opened or answered counts as holding changes: the quit then waits.
        for (const std::string& path : bases) {
          try {
            if (bridge::CollectionBase::open(path, false)->holdsUnsent()) return true;
          } catch (const std::exception&) {
            return true;
          }
        }
        return false;
      },
      [this, changes, then = std::move(then)](bool unsent) {
        // A change noted meanwhile has set the flag already.
        if (changes_made_ == changes) {
          if (has_pending_changes_ && !unsent) show(phrases::text("sync.changesSent"));
          has_pending_changes_ = unsent;
        }
        pending_known_ = true;
        changed.notify();
        if (then) then();
      });
}

void CloudSync::run_pass() {
  if (!token_ || !email_ || awaiting_review_) return after_pass();
  retry_.cancel();
  retry_at_.reset();
  ++passes_run_;
  last_attempt_ = setup_.scheduling.clock->now();
  if (state_.status != Status::syncing) {
    state_ = State{Status::syncing, {}};
    changed.notify();
  }
  if (!pending_known_) return refresh_pending([this] { read_account(); });
  read_account();
}

void CloudSync::read_account() {
  send<core_services::CloudResult<Account>>(
      true, [](const core_services::AccountClient& client) { return client.get_account(); },
      [this](core_services::CloudResult<Account> account) {
        if (!account) {
          handle_failure(account.error());
          return after_pass();
        }
        apply(*account);
        pass_with(*account);
      });
}

void CloudSync::pass_with(const std::optional<Account>& account) {
  const std::shared_ptr<Library> library = library_.lock();
  const std::optional<std::string> address = cloud_config::service_address(*setup_.defaults);
  std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup_.defaults);
  if (!library || !address || !transport) {
    pass_ended(std::unexpected(CloudError::of(address ? CloudError::unexpected : no_service, 0)));
    return;
  }
  core_services::core_sync::PassRequest request;
  request.api = *address;
  request.token = token_;
  request.meta_path = library->data_folder() + "/meta.sqlite";
  // Every id the account names is checked before it reaches a path.
  request.base = [folder = library->data_folder()](const std::string& id) {
    return is_collection_id(id) ? folder + "/collections/" + id + ".sqlite" : std::string(kNowhere);
  };
  request.images = [folder = library->data_folder()](const std::string& id) {
    return is_collection_id(id) ? folder + "/collections/" + id + ".images" : std::string(kNowhere);
  };
  request.device_id = setup_.device_id;
  request.account = account && account->app_account_token ? *account->app_account_token : email_.value_or("");
  request.now = setup_.scheduling.clock->now_text();
  const std::int64_t request_now = setup_.scheduling.clock->now();
  sent_let_go_ = let_go_;
  received_.clear();
  request.send_mass_deletion.assign(sent_let_go_.begin(), sent_let_go_.end());
  // A collection's images are compared with the account's about once a day.
  for (const auto& [collection, at] : compared_at_)
    if (request_now - at < kDaySeconds * kSecond) request.compared_recently.push_back(collection);
  using Outcome = std::expected<PassReport, CloudError>;
  // The core tells what the pass does from its thread; each event reaches the main queue in order, and the
  // end of the pass after them.
  core_call<PassEvent, Outcome>(
      [request = std::move(request), transport](const Progress<PassEvent>& told) mutable {
        request.progress = told;
        return core_services::core_sync::pass(request, transport);
      },
      [](CloudSync& self, PassEvent event) { self.handle_event(event); },
      [](CloudSync& self, Outcome outcome) { self.pass_ended(outcome); });
}

void CloudSync::pass_ended(const std::expected<PassReport, CloudError>& outcome) {
  // Lines merged before a failure, of the whole pass or of one collection, are in the bases all the same: the
  // windows showing them read them too, beside those the report names as changed.
  std::vector<std::string> unreported;
  for (const std::string& id : std::exchange(received_, {}))
    if (!outcome || std::ranges::find(outcome->passed, id) == outcome->passed.end()) unreported.push_back(id);
  const std::shared_ptr<Library> library = library_.lock();
  if (!outcome) {
    handle_failure(outcome.error());
    if (library) library->reopen_windows(unreported);
    return after_pass();
  }
  for (const std::string& journal : sent_let_go_) let_go_.erase(journal);
  std::optional<ShownProgress> shown;
  if (shows_progress_)
    shown = ShownProgress{progress_ ? progress_->items.size() : 0, progress_ && progress_->receiving};
  failures_ = 0;
  last_sync_ = setup_.scheduling.clock->now_text();
  save_text(".lastSync", last_sync_);
  state_ = State{Status::idle, {}};
  trouble_.reset();
  set_trouble_since(std::nullopt);
  progress_.reset();
  showing_.cancel();
  shows_progress_ = false;
  last_report_ = *outcome;
  if (library) {
    library->apply_sync_report(*outcome);
    library->reopen_windows(unreported);
  }
  trim_large_cache();
  changed.notify();
  refresh_pending([this, report = *outcome, shown] { handle_report(report, shown); });
}

void CloudSync::handle_failure(const CloudError& error) {
  const std::string sentence = server_error_text(error);
  if (error.code == "unauthenticated" || error.code == "device_removed") {
    sign_out();
    sign_out_cause_ = error.code == "device_removed" ? SignOutCause::removed : SignOutCause::ended;
    setup_.defaults->set_text(key(".reason"), std::string(raw_of(*sign_out_cause_)));
    state_ = State{Status::failed, sentence};
    progress_.reset();
    trouble_.reset();
    changed.notify();
    return;
  }
  state_ = State{Status::failed, sentence};
  if (progress_) progress_->paused = true;
  if (error.code == "device_limit") {
    progress_.reset();
    trouble_ = SyncTrouble{SyncTrouble::Devices{}};
  } else {
    trouble_ = SyncTrouble{SyncTrouble::Waiting{error.detail()}};
    if (!trouble_since_) set_trouble_since(setup_.scheduling.clock->now_text());
    ++failures_;
    const std::vector<std::int64_t>& delays = sync_timing().retry_seconds;
    const std::size_t step = std::min<std::size_t>(delays.size(), std::max<std::int64_t>(failures_, 1));
    const std::int64_t seconds =
        error.retry_after
            ? std::clamp<std::int64_t>(*error.retry_after, 0, cloud_config::longest_wait_seconds)
            : delays[step - 1];
    retry_.cancel();
    retry_at_ = setup_.scheduling.clock->now() + seconds * kSecond;
    retry_ = setup_.scheduling.main->after(Milliseconds(seconds * kSecond), [weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->sync_now(false);
    });
  }
  changed.notify();
}

void CloudSync::handle_event(const PassEvent& event) {
  const std::shared_ptr<Library> library = library_.lock();
  const auto name_of = [&](const std::string& id) { return library ? library->collection_name(id) : id; };
  if (const auto* planned = std::get_if<PassEvent::Planned>(&event.value)) {
    SyncProgress progress{{}, false, !has_pending_changes_};
    for (const std::string& id : planned->collections)
      progress.items.push_back(SyncProgress::Item{id, name_of(id), std::nullopt, 0, 0, false});
    progress_ = std::move(progress);
    shows_progress_ = false;
    showing_.cancel();
    if (!planned->collections.empty()) {
      if (library && library->collections.get().empty()) {
        // A device receiving its first collections shows them coming at once.
        shows_progress_ = true;
      } else {
        showing_ = setup_.scheduling.main->after(Milliseconds(kSecond), [weak = weak_from_this()] {
          const auto self = weak.lock();
          if (!self) return;
          self->shows_progress_ = true;
          self->changed.notify();
        });
      }
    }
  } else if (const auto* step = std::get_if<PassEvent::Step>(&event.value)) {
    if (progress_) progress_->update(step->collection, name_of(step->collection), step->stage);
    const auto* receiving = std::get_if<PassStage::ReceivingCards>(&step->stage.value);
    const bool here = std::holds_alternative<PassStage::CardsHere>(step->stage.value);
    // Counted past nothing, the batches or parts read are merged into the base.
    if (here || (receiving && receiving->done > 0)) received_.insert(step->collection);
    if (here && library) library->note_cards_arrived(step->collection);
    const std::int64_t now = setup_.scheduling.clock->now();
    if (std::holds_alternative<PassStage::ReceivingImages>(step->stage.value) &&
        (!drawn_at_ || now - *drawn_at_ >= kSecond)) {
      // Thumbnails arriving fast are drawn at most once a second.
      drawn_at_ = now;
      tell_images_arrived(step->collection);
    }
  } else if (const auto* finished = std::get_if<PassEvent::Finished>(&event.value)) {
    if (progress_) progress_->finish(finished->collection);
  }
  changed.notify();
}

void CloudSync::after_pass() {
  running_ = false;
  if (!again_) return;
  again_ = false;
  sync_now(false);
}

}  // namespace quillex::app
