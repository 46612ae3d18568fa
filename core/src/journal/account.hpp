#pragma once

// One pass of the account: the list of collections (the meta journal) first, then every collection's
// journal with its images, in ascending order of their ids, then the meta journal again for the new
// collections that waited for their own journal, then the journals of deleted collections closed. A
// collection's failure is recorded and the pass goes on, unless the service cannot be reached or no longer
// knows this device. Bases are opened patient, one after another, on the caller's thread.
//
//   AccountPass pass(journals, &images, device, account, settings, limits);
//   auto report = pass.run({meta_path, base_of, images_of, now, let_go, compare_now, observer});

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "journal/image_sync.hpp"
#include "journal/pass.hpp"

namespace quillex::journal::account {

using images::ImageFolder;
using images::ImageSync;

// What a pass of the account is doing.
struct Planned {
  // The collections the pass has work on, in their order.
  std::vector<std::string> collections;
  bool operator==(const Planned&) const = default;
};
struct Step {
  std::string collection;
  pass::SyncStage stage;
  bool operator==(const Step&) const = default;
};
struct Finished {
  std::string collection;
  bool operator==(const Finished&) const = default;
};
using PassEvent = std::variant<Planned, Step, Finished>;

using Names = std::set<std::string>;

// What one pass of the account did; every map is ordered by collection id.
struct AccountReport {
  // The meta journal's, absent when it had nothing to do.
  std::optional<pass::JournalReport> meta;
  // Deleted collections whose base is still on this device.
  std::vector<std::string> deleted;
  std::map<std::string, pass::JournalReport> passed;
  std::map<std::string, PassError> failed;
  std::map<std::string, std::int64_t> images_sent;
  std::map<std::string, std::int64_t> thumbnails_read;
  std::map<std::string, Names> images_waiting;
  // The longest wait asked by an account busy with images, in seconds.
  std::map<std::string, std::int64_t> images_busy;
  // Collections compared in full with the account, with the images nobody has any more at their large size.
  std::map<std::string, Names> images_compared;
  std::map<std::string, pass::Keys> changed_cards;

  void note_busy(const std::string& collection, std::int64_t seconds);
};

// The collections of the list that the account never received and whose base holds unsent lines: their
// line waits until their journal exists.
class WaitingCollections final : public pass::WindowImages {
 public:
  explicit WaitingCollections(Names waiting) : waiting_(std::move(waiting)) {}
  pass::PassResult<model::lines::LineState> clear(model::lines::LineState window) override;

 private:
  Names waiting_;
};

// What a run is given besides the pass.
struct RunArguments {
  // The base of the list of collections.
  std::string meta;
  // The path of a collection's base.
  std::function<std::string(std::string_view)> base_of;
  // A collection's image folder; left empty, no image is passed.
  std::function<ImageFolder(std::string_view)> images_of;
  std::string now;
  // Journals whose held deletions the user let go ("meta" for the list of collections).
  Names send_mass_deletion;
  // False for a collection whose images were compared with the account a short while ago.
  std::function<bool(std::string_view)> compare_now;
  std::function<void(const PassEvent&)> observer;
};

class AccountPass {
 public:
  AccountPass(JournalStorage& journals, ImageStorage* images, std::string device, std::string account,
              store::mass_deletion::JournalSettings settings, JournalLimits limits)
      : journals_(journals),
        images_(images),
        device_(std::move(device)),
        account_(std::move(account)),
        settings_(settings),
        limits_(limits) {}

  pass::PassResult<AccountReport> run(const RunArguments& arguments);

  // Reads the account's list of collections into the base at `apart`, sending nothing; gives that base's
  // open connection back for reading.
  pass::PassResult<store::CollectionStore> read_list_into(std::string_view apart);

  JournalStorage& journals() { return journals_; }

 private:
  struct Run;

  pass::PassResult<void> pass_collection(Run& run, const std::string& id);

  JournalStorage& journals_;
  ImageStorage* images_;
  std::string device_;
  std::string account_;
  store::mass_deletion::JournalSettings settings_;
  JournalLimits limits_;
};

// Whether the journal has anything to read, send or snapshot for this base and account.
store::sqlite::Result<bool> journal_has_work(std::string_view account, std::string_view journal,
                                             store::CollectionStore& base,
                                             const std::map<std::string, JournalState>& listing);

// A patient connection to the base at the path, the file made when missing.
pass::PassResult<store::CollectionStore> open_base(std::string_view path);

}  // namespace quillex::journal::account
