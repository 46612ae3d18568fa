#pragma once

// The application's one object for the user's account: a front over the parts it owns, each with its own
// state, reads, operations and notices: the session with its account record and requests (`session()`), the
// ways into an account (`access()`), when passes run and where synchronisation stands (`passes()`), the
// progress of the pass under way (`progress()`), what the reports said (`reports()`), the deletions a pass
// held back (`held()`) and the large images fetched on demand (`images()`). Each request of the account
// service's client runs on the background runner and brings its result back on the main queue.
//
// Views read the parts they show and follow their notices; they call the parts' operations, and the front's
// own for what spans parts: reading the stored session, signing out, running a pass and handling its report,
// the start of syncing after a review. Such an operation holds the parts' notices while it works, so that
// each view is told once, when every part it reads holds the new state. Main thread only.
//
//   auto cloud = std::make_shared<CloudSync>(CloudSync::Setup{device_id, scheduling, defaults, host_name});
//   cloud->restore();
//   cloud->access().sign_in("ann@example.org", password, std::nullopt);  // then access().sign_in_error()
//   auto token = cloud->passes().observe([&](PassesChanges) { show(cloud->passes().state()); });

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/account/account_access.hpp"
#include "Quillex5/model/account/account_context.hpp"
#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/account/held_deletions.hpp"
#include "Quillex5/model/account/large_images.hpp"
#include "Quillex5/model/account/pass_progress.hpp"
#include "Quillex5/model/account/pass_reports.hpp"
#include "Quillex5/model/account/sync_passes.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_quit.hpp"

namespace quillex::app {

class CloudSync final : public LibraryCloud,
                        public QuitCloud,
                        public std::enable_shared_from_this<CloudSync> {
 public:
  using Setup = AccountSetup;

  explicit CloudSync(Setup setup);
  // The parts hold the context and each other.
  CloudSync(const CloudSync&) = delete;
  CloudSync& operator=(const CloudSync&) = delete;

  AccountSession& session() { return session_; }
  const AccountSession& session() const { return session_; }
  AccountAccess& access() { return access_; }
  const AccountAccess& access() const { return access_; }
  SyncPasses& passes() { return passes_; }
  const SyncPasses& passes() const { return passes_; }
  PassProgress& progress() { return progress_; }
  const PassProgress& progress() const { return progress_; }
  SyncReports& reports() { return reports_; }
  const SyncReports& reports() const { return reports_; }
  HeldDeletions& held() { return held_; }
  const HeldDeletions& held() const { return held_; }
  LargeImages& images() { return images_; }
  const LargeImages& images() const { return images_; }

  const std::string& device_id() const { return context_.setup.device_id; }
  // The user's settings, where the account and the maker's pages are.
  const core_services::Preferences& defaults() const { return *context_.setup.defaults; }
  // The library whose collections the passes carry: its data folder, and what it rereads after a pass.
  void set_library(std::weak_ptr<Library> library) { context_.library = std::move(library); }
  // Whether this device has collections of its own, as the library answers it.
  void set_library_collections(std::function<bool()> has_collections) {
    context_.has_collections = std::move(has_collections);
  }
  // The library, while it lives.
  std::shared_ptr<Library> library() const { return context_.library.lock(); }

  // Reads the stored session; the library calls it once, at the end of its start. Once the keyring has
  // answered, a session that waits for no review starts monitoring and asks for a pass.
  void restore();
  // Ends the session on this device; the collections stay.
  void sign_out();
  // The review of a newly connected device confirmed: the triggers start, and a first pass.
  void start_syncing();
  // What the core tells of the pass in flight, in its order, on the main thread.
  void handle_event(const PassEvent& event);
  // The end of a successful pass once its success is recorded and the bases counted again: its note, what
  // it says of images, the trouble it calls for, then the questions about held deletions; `seen` is what
  // the user saw of its progress.
  void handle_report(const PassReport& report, std::optional<PassProgress::Seen> seen);

  // LibraryCloud: a local change exists; a card edit opened or closed; what has arrived taken in; the large
  // images.
  void note_change() override { passes_.note_change(); }
  void note_editing(bool editing, const void* key) override { passes_.note_editing(editing, key); }
  void take_in_arrived(std::function<void()> then) override { passes_.take_in_arrived(std::move(then)); }
  void bring_back(const std::string& name, const std::string& collection,
                  std::function<void(std::optional<bridge::BroughtBack>)> done) override {
    images_.bring_back(name, collection, std::move(done));
  }
  void start_fetching_large(const std::string& name, const std::string& collection) override {
    images_.start_fetching(name, collection);
  }
  void large_image(const std::string& name, const std::string& collection,
                   std::function<void(std::optional<std::string>)> done) override {
    images_.fetch(name, collection, std::move(done));
  }
  void fetch_all_large(const std::string& collection,
                       std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop,
                       std::function<void()> done) override {
    images_.fetch_all(collection, std::move(progress), std::move(stop), std::move(done));
  }
  // QuitCloud.
  bool has_pending_changes() const override { return passes_.has_pending_changes(); }
  void push_before_quit(Milliseconds limit, std::function<void()> done) override {
    passes_.push_before_quit(limit, std::move(done));
  }

 private:
  // The parts' notices, held together while an operation spans them.
  struct Holds {
    NoticeHold session, access, passes, progress, reports, held, images;
  };
  Holds hold_all();
  // A new session was kept.
  void session_started();
  // The keyring answered the read of the stored session.
  void session_restored();
  // One pass: the account read again, then the core's pass on the thread of the core's calls.
  void run_pass();
  void pass_with();
  void pass_ended(const std::expected<PassReport, CloudError>& outcome);
  void handle_failure(const CloudError& error);

  AccountContext context_;
  AccountSession session_;
  AccountAccess access_;
  SyncPasses passes_;
  PassProgress progress_;
  SyncReports reports_;
  HeldDeletions held_;
  LargeImages images_;
};

// A part of the account kept as long as the account object: what a view holds of the part it shows.
//   auto session = part_of(cloud, &CloudSync::session);
template <class Part>
std::shared_ptr<Part> part_of(const std::shared_ptr<CloudSync>& cloud, Part& (CloudSync::*part)()) {
  return std::shared_ptr<Part>(cloud, &((*cloud).*part)());
}

}  // namespace quillex::app
