#pragma once

// What the application keeps of the passes' reports: the passing note of what came or went (or of an account
// change), the latest successful report, what the reports said of images (when each collection was last
// compared with the account, how many of its images exist here only in small size, whether the image service
// has been busy), and the weekly warning that images wait for room on the account. Kept in memory for the
// session. Main thread only.
//
//   reports.show("Your new password is saved.");   // gone six seconds later
//   auto token = reports.observe([&](ReportsChanges changed) {
//     if (changed.has(ReportsChange::Note)) show(reports.note());
//   });

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/account/account_context.hpp"
#include "Quillex5/model/account/pass_progress.hpp"
#include "Quillex5/model/account/sync_progress.hpp"
#include "Quillex5/model/observation.hpp"
#include "QuillexCore/services/pass_records.hpp"

namespace quillex::app {

using core_services::PassEvent;
using core_services::PassReport;
using core_services::PassStage;

enum class ReportsChange { Note, Report, Images };
using ReportsChanges = Changes<ReportsChange>;

class SyncReports final : public Noticed<ReportsChange> {
 public:
  static constexpr std::int64_t note_milliseconds = 6'000;

  // The warning that images wait for room on the account: at most once a week, never during a card edit or
  // while the application is in the background.
  struct Alert {
    std::string message;
    std::string informative;
  };
  static Alert images_full_alert(std::int64_t count);
  // Shows an alert as a sheet of the main window; false when there is no window to show it on.
  using AlertShower = std::function<bool(const Alert&)>;

  explicit SyncReports(const AccountContext& context) : context_(context) {}

  const std::optional<std::string>& note() const { return note_; }
  const std::optional<PassReport>& last_report() const { return last_report_; }
  // Milliseconds since 1970, by collection.
  const std::map<std::string, std::int64_t>& compared_at() const { return compared_at_; }
  const std::map<std::string, std::int64_t>& images_only_small() const { return images_only_small_; }
  // The account's image service has been busy for a minute or more.
  bool server_busy() const { return server_busy_; }
  // It has been busy for as long as the timing lets it before it is a trouble.
  bool busy_too_long() const;
  // The collections whose images were compared with the account's less than a day ago.
  std::vector<std::string> compared_recently() const;
  // The title of the card one of these line keys ("values/<card>.<field>", "items/…") belongs to, read from
  // the collection's base: its family's title field, cut to 60 characters. None on any failure.
  static std::optional<std::string> card_title(const std::set<std::string>& lines,
                                               const std::string& base_path);

  void set_alert_shower(AlertShower show) { show_alert_ = std::move(show); }
  // Shows a note for six seconds; a newer note replaces it and starts the count again.
  void show(std::string note);
  // The report of the latest successful pass.
  void keep(const PassReport& report);
  // The note of a pass: the cards that came, else what the user saw come or go; `pending` while changes wait.
  void note_pass(const PassReport& report, std::optional<PassProgress::Seen> seen, bool pending);
  // Takes what the report says of images; a busy image service gives the delay before the next pass, in
  // milliseconds, spread so that devices do not all come back at once.
  std::optional<std::int64_t> note_images(const PassReport& report);
  // The warning, when its week has passed and `undisturbed`.
  void warn_images_full(std::int64_t count, bool undisturbed);
  // The trouble of a text too long to leave, once its card's title is read off the main thread.
  void name_too_heavy(const PassReport& report, std::function<void(SyncTrouble)> then);
  // The session ended: what was said of images goes.
  void forget_images();

 private:
  const AccountContext& context_;
  std::optional<std::string> note_;
  Delayed note_end_;
  std::optional<PassReport> last_report_;
  std::map<std::string, std::int64_t> compared_at_;
  std::map<std::string, std::int64_t> images_only_small_;
  std::optional<std::int64_t> images_busy_since_;
  bool server_busy_ = false;
  AlertShower show_alert_;
};

}  // namespace quillex::app
