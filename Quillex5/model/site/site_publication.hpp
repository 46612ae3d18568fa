#pragma once

// The application's one model of site publication: it starts the publication of a collection's site on the
// background runner, follows its progress, relays the core's trust questions to the user and keeps the
// outcome for the site sheets of every window; it also runs the sheet's connection trial. One publication
// runs at a time in the whole application; the window that started it may close meanwhile, and its end is
// then told through `Setup::ended` (the end alert). Whoever makes the library makes it and installs it there;
// the library knows it only as a `LibraryPublication`.
//
//   SitePublication::install(library);
//   SitePublication& publication = SitePublication::of(library);
//   publication.publish(model, id, name, settings, secret);   // ignored while one runs
//   publication.stop();                                        // the core ends the run as cancelled
//   auto token = publication.observe([&](Changes<SitePublicationChange>) { ... publication.state() ... });
//
// Main thread only. The core calls the watcher from its own thread: progress goes through the run's hand-off
// without waiting; a trust question blocks that thread until the user's answer, given on the main thread,
// comes back (a question asked after a stop is refused at once, unseen).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Quillex5/model/library/library_services.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class AppModel;
class Library;

enum class SitePublicationChange { State, Trial };

class SitePublication final : public LibraryPublication,
                              public std::enable_shared_from_this<SitePublication> {
 public:
  struct Running {
    // None until the core's first report.
    std::optional<bridge::PublishProgress> progress;
    bool operator==(const Running&) const = default;
  };
  struct Done {
    bridge::PublishReport report;
    bool operator==(const Done&) const = default;
  };
  struct Failed {
    bridge::PublishProblem problem;
    bool operator==(const Failed&) const = default;
  };
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  using State = std::variant<Running, Done, Failed, Idle>;

  struct Found {
    bridge::ConnectionTrial trial;
    bool operator==(const Found&) const = default;
  };
  struct Trying {
    bool operator==(const Trying&) const = default;
  };
  using Trial = std::variant<Found, Failed, Idle, Trying>;

  using Question = site_texts::Question;
  // Puts the question to the user on the main thread; `answer` is called once, true only when the user trusts
  // the server. An answer never given counts as a refusal once the function is let go.
  using Ask = std::function<void(const Question& question, std::function<void(bool)> answer)>;

  struct Setup {
    Scheduling scheduling;
    // The folder of the site's texts, one "<language>.json" each.
    std::string strings;
    // The program named in the site's pages.
    std::string generator;
    Ask ask;
    // Told at the end of a publication whose window shows no site sheet (or has closed).
    std::function<void(const SitePublication&)> ended;
    // Reads the site's address back once sent; none publishes without that check.
    std::shared_ptr<bridge::PublicCheck> check;
  };

  static std::shared_ptr<SitePublication> make(Setup setup);
  class Making {
    friend SitePublication;
    Making() = default;
  };
  SitePublication(Making, Setup setup);

  // Makes the application's one publication over the library's scheduling, with the texts of the resources'
  // "strings" folder and a reading back of the site's address, and installs it in the library.
  static void install(Library& library);
  // The publication installed in the library.
  static SitePublication& of(const Library& library);

  // The platform's alerts, set once the screens exist.
  void set_alerts(Ask ask, std::function<void(const SitePublication&)> ended);

  const State& state() const { return state_; }
  const Trial& trial() const { return trial_; }
  // Of the last publication started; kept after it ends.
  const std::optional<std::string>& collection_id() const { return collection_id_; }
  const std::string& collection_name() const { return collection_name_; }
  const std::optional<bridge::SiteSettings>& settings() const { return settings_; }
  bool running() const override { return std::holds_alternative<Running>(state_); }

  [[nodiscard]] Observers::Token observe(std::function<void(Changes<SitePublicationChange>)> notice) const {
    return notices_.observe(std::move(notice));
  }

  // The collection's site folder: its settings, trust and notes of what was sent.
  static std::string site_folder(const std::string& data_folder, const std::string& collection_id);

  // Starts the publication of the window's collection with settings already saved and without problems;
  // does nothing while a publication runs.
  void publish(const std::shared_ptr<AppModel>& model, const std::string& collection_id,
               const std::string& collection_name, const bridge::SiteSettings& settings,
               std::optional<std::string> secret);
  // Asks the current publication to stop: the core ends it as cancelled.
  void stop() override;
  // Connects as a publication would with the settings as they stand; the outcome lands in `trial`.
  void try_connection(const std::string& data_folder, const std::string& collection_id,
                      const bridge::SiteSettings& settings, std::optional<std::string> secret);
  // A finished trial goes back to idle; one under way is left alone.
  void forget_trial();

  // What a preview of the collection's site with these settings takes: it is written into the site
  // folder's "preview", which the core replaces whole.
  bridge::SitePreviewRequest preview_request(AppModel& model, const std::string& collection_id,
                                             const std::string& collection_name,
                                             const bridge::SiteSettings& settings) const;
  // The preview, written off the main thread; the outcome is the written index page or the failure's text.
  static std::variant<bridge::SitePreview, std::string> write_preview(
      const bridge::SitePreviewRequest& request);

 private:
  class Watcher;
  using Outcome = std::variant<bridge::PublishReport, bridge::PublishProblem>;
  using TrialOutcome = std::variant<bridge::ConnectionTrial, bridge::PublishProblem>;

  void send(bridge::PublishRequest request);
  void note_progress(const bridge::PublishProgress& progress);
  void finish(Outcome outcome);
  void set_state(State state);
  void set_trial(Trial trial);

  Setup setup_;
  State state_ = Idle{};
  Trial trial_ = Idle{};
  std::optional<std::string> collection_id_;
  std::string collection_name_;
  std::optional<bridge::SiteSettings> settings_;
  std::weak_ptr<AppModel> model_;
  CancelFlag stop_ = fresh_cancel_flag();
  Notices<SitePublicationChange> notices_;
};

}  // namespace quillex::app
