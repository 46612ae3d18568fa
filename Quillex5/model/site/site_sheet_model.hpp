#pragma once

// The state and rules of the site sheet of one collection window: the settings being edited with the secret
// (the server password or the key passphrase), what the sheet reads when it opens, the three panes and their
// warning marks, the list tree and the hidden fields of the content pane, the private-fields ticks, saving
// into the site folder and the keyring, publishing and the connection trial through the one
// `SitePublication`, and the preview of the site as it stands. Nothing is written before `save`, `publish`
// or `write_preview`; edits are lost with the sheet.
//
//   SiteSheetModel sheet(model, SitePublication::of(library));
//   sheet.load();
//   sheet.edit([](bridge::SiteSettings& s) { s.server.host = "ftp.example.com"; });
//   sheet.publish();   // checks, saves, then starts the publication
//
// Main thread only; the store and core calls it makes are short and made in place; the keyring, which may
// wait its limit, and the preview are reached on the background runner.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class AppModel;

enum class SitePane { Content, Online, Options };
enum class SiteSheetChange { Settings, Secret, Pane, Read, Failure, Preview, Saving };

// One family of the collection with its fields out of the trash, in the store's order.
struct SiteFamilyFields {
  core_services::Family family;
  std::vector<core_services::Field> fields;
};

// One row of the content pane's list tree.
struct SiteListLine {
  std::string id;
  std::string name;
  int depth = 0;
  bool is_folder = false;
  bool operator==(const SiteListLine&) const = default;
};

// The preview asked for last: none yet, being written, written (its index page), or why not.
struct SitePreviewWriting {};
using SitePreviewOutcome = std::variant<std::monostate, SitePreviewWriting, bridge::SitePreview, std::string>;

class SiteSheetModel {
 public:
  SiteSheetModel(std::shared_ptr<AppModel> model, SitePublication& publication);
  SiteSheetModel(const SiteSheetModel&) = delete;
  SiteSheetModel& operator=(const SiteSheetModel&) = delete;

  [[nodiscard]] Observers::Token observe(std::function<void(Changes<SiteSheetChange>)> notice) const {
    return notices_.observe(std::move(notice));
  }

  // Reads the families with their fields, the card count, the saved settings and the secret.
  void load();

  const bridge::SiteSettings& settings() const { return settings_; }
  const std::string& secret() const { return secret_; }
  SitePane pane() const { return pane_; }
  const std::vector<SiteFamilyFields>& families() const { return families_; }
  const std::optional<std::int64_t>& card_count() const { return card_count_; }
  // Why the saved settings could not be read, shown under the lead.
  const std::optional<std::string>& notice() const { return notice_; }
  // The last failure of saving.
  const std::optional<std::string>& failure() const { return failure_; }
  SitePublication& publication() const { return publication_; }
  const std::optional<std::string>& collection_id() const;
  std::string collection_name() const;
  std::string title() const;
  // Whether the shared publication is this collection's.
  bool shows_our_publication() const;

  std::vector<bridge::SiteSettingsProblem> problems() const {
    return bridge::siteSettingsProblems(settings_);
  }
  static SitePane pane_of(bridge::SiteSettingsProblem problem);
  // The pane's title, after a warning sign when one of the settings' problems belongs to it.
  std::string pane_title(SitePane pane) const;
  bool preview_enabled() const;
  // Writes the whole site with the settings as they stand, saved or not, into the site folder's "preview",
  // which the core replaces whole; nothing is sent anywhere. A preview asked again drops the one under way,
  // and one still being written when the sheet goes is written to no end.
  void write_preview();
  const SitePreviewOutcome& preview() const { return preview_; }
  // The bottom bar's message: a failure of saving (true), else the first problem as a hint (false).
  std::optional<std::pair<std::string, bool>> message() const;

  // Content pane.
  std::vector<SiteListLine> list_lines() const;
  bool list_ticked(const std::string& id) const;
  void tick_list(const std::string& id, bool ticked);
  std::string hidden_summary() const;
  static bool private_by_default(const core_services::Field& field);
  bool field_shown(const core_services::Field& field) const;
  void show_field(const core_services::Field& field, bool shown);

  // Online pane.
  bool trial_enabled() const;
  void try_connection();

  // Any edit of the settings; a change of a connection setting forgets a finished trial.
  void edit(const std::function<void(bridge::SiteSettings&)>& change);
  void set_secret(std::string secret);
  void set_pane(SitePane pane);

  // Stores the trimmed settings at once, then the secret in the background (an empty secret removes the
  // keyring item), after the item's reads and writes asked before. `done` gets true once both are stored,
  // false with `failure` set when either could not be; it is not called once the sheet is gone.
  void save(std::function<void(bool saved)> done = {});
  // Whether a save waits for the keyring.
  bool saving() const { return saving_ > 0; }
  // Shows the pane of the first problem, or saves and starts the publication.
  void publish();

 private:
  std::vector<std::string> connection_key() const;
  std::string site_folder() const;
  void read_secret(const std::string& id);
  void save_secret(const std::string& account, std::function<void(bool saved)> done);
  void set_settings(bridge::SiteSettings settings);

  std::shared_ptr<AppModel> model_;
  SitePublication& publication_;
  SitePane pane_ = SitePane::Content;
  bridge::SiteSettings settings_;
  std::string secret_;
  // Whether the secret is known: read from the keyring, or typed since. One never known is never written.
  bool secret_known_ = false;
  Delayed reading_secret_;
  int saving_ = 0;
  std::vector<SiteFamilyFields> families_;
  std::optional<std::int64_t> card_count_;
  std::optional<std::string> notice_;
  std::optional<std::string> failure_;
  SitePreviewOutcome preview_;
  Delayed previewing_;
  Notices<SiteSheetChange> notices_;
  Lifetime lifetime_;
};

}  // namespace quillex::app
