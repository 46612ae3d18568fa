// The publication of a collection's site and the connection trial, run on the background runner.
#include "Quillex5/model/site/site_publication.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/services/web_transport_service.hpp"
#include "QuillexCore/values/illustration_values.hpp"
#include "foundation/fatal.hpp"

namespace quillex::app {
namespace {

// A blocking core call's outcome: its result, or the publication problem it threw (any other failure as an
// input-output problem with its text).
template <class Result, class Call>
std::variant<Result, bridge::PublishProblem> site_attempt(Call call) {
  // The result comes back as a value, so an exception derived from std::exception does not cross
  // the background runner. The publication problem is caught first to keep its kind; the general
  // handler would reduce it to a text.
  try {
    return call();
  } catch (const bridge::PublishProblem& problem) {
    return problem;
  } catch (const std::exception& failure) {
    return bridge::PublishProblem(bridge::PublishProblem::Io{failure.what()});
  }
}

// The collection's base and image folder, and the collection as its site names it.
struct SiteSources {
  std::string base;
  std::string images;
  bridge::SiteCollection collection;
};

// The picture the site shows for the collection's illustration: the catalogue picture it draws (the generic
// one without a choice); none for "none", for covers, or when the file cannot be read.
std::optional<bridge::Bytes> site_illustration(const AppLibrary& library, const std::string& id) {
  const Illustrations& illustrations = library.illustrations();
  const auto entry = library.entry(id);
  const auto illustration = entry ? entry->illustration : std::nullopt;
  // An entry without a choice compares unequal to `covers` and goes on to `shown`, which is asked
  // with an empty choice.
  if (illustration == core_services::Illustration::covers) return std::nullopt;
  const auto shown = illustrations.shown(illustration);
  const auto file = shown ? illustrations.picture_file(*shown) : std::nullopt;
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  // The stream's state tells whether the file opened; the empty text is tested as well because
  // reading through the buffer does not mark `in` as failed.
  if (!in || read.str().empty()) return std::nullopt;
  const std::string bytes = std::move(read).str();
  return bridge::Bytes(bytes.begin(), bytes.end());
}

// Gathers what a publication and a preview have in common, so both describe the collection alike.
// A collection `c1` has its base in `c1.sqlite` and its images in `c1.images`, side by side in the
// collections folder. The colour is left unset.
SiteSources site_sources(AppLibrary& library, const std::string& id, const std::string& name) {
  const std::filesystem::path collections = library.collections_folder();
  return {(collections / (id + ".sqlite")).string(),
          (collections / (id + ".images")).string(),
          {.name = name,
           .color = std::nullopt,
           .currency = library.currency(),
           .illustration = site_illustration(library, id)}};
}

}  // namespace

// What the core calls during one run, from its own thread. Its progress goes where the run's hand-off
// takes it (a connection trial shows none).
class SitePublication::Watcher final : public bridge::PublishObserver {
 public:
  using Told = std::function<void(const bridge::PublishProgress&)>;
  // The publication is held weakly so that a run does not keep it alive. The queue and the stop
  // flag are shared, as the core's thread may use them after the publication is gone.
  Watcher(std::weak_ptr<SitePublication> publication, std::shared_ptr<MainQueue> main, CancelFlag stop,
          Told told)
      : publication_(std::move(publication)),
        main_(std::move(main)),
        stop_(std::move(stop)),
        told_(std::move(told)) {}

  void progress(const bridge::PublishProgress& progress) override {
    // A connection trial passes no function, so its progress is dropped here.
    if (told_) told_(progress);
  }
  // The core learns of a stop by asking; the flag is the one `stop` sets for a publication.
  bool isCancelled() override { return *stop_; }
  bool trustCertificate(const bridge::CertificateQuestion& question) override { return ask(question); }
  bool trustHostKey(const bridge::HostKeyQuestion& question) override { return ask(question); }

 private:
  // Holds the promise of one answer: the first answer keeps it, and an answer never given is a refusal, so
  // that the waiting core thread always goes on.
  class Answer {
   public:
    std::future<bool> future() { return promise_.get_future(); }
    void give(bool trusted) {
      // A promise throws when it is set twice, so later answers are ignored: a yes followed by a
      // no stays a yes.
      if (!std::exchange(given_, true)) promise_.set_value(trusted);
    }
    ~Answer() { give(false); }

   private:
    std::promise<bool> promise_;
    bool given_ = false;
  };

  // Runs on the core's thread, which waits for the answer while the question is handled on the
  // main queue. Called from the main thread, it would wait for itself.
  bool ask(const Question& question) {
    // A run already stopped refuses without putting a question to anyone.
    if (*stop_) return false;
    auto answer = std::make_shared<Answer>();
    std::future<bool> answered = answer->future();
    main_->post([publication = publication_, question, answer]() mutable {
      const auto held = publication.lock();
      if (!held || !held->setup_.ask) return;
      held->setup_.ask(question, [answer = std::move(answer)](bool trusted) { answer->give(trusted); });
    });
    return answered.get();
  }

  std::weak_ptr<SitePublication> publication_;
  std::shared_ptr<MainQueue> main_;
  CancelFlag stop_;
  Told told_;
};

// The object must be owned by a shared pointer, because the runs take `weak_from_this`, which is
// empty for an object built any other way.
std::shared_ptr<SitePublication> SitePublication::make(Setup setup) {
  return std::make_shared<SitePublication>(Making{}, std::move(setup));
}

SitePublication::SitePublication(Making, Setup setup) : setup_(std::move(setup)) {}

// Replaces both functions together. `install` makes the publication without them, so they are
// given later, by whoever can show a question and an ending.
void SitePublication::set_alerts(Ask ask, std::function<void(const SitePublication&)> ended) {
  setup_.ask = std::move(ask);
  setup_.ended = std::move(ended);
}

// For the data folder `/data` and the collection `c1` this is `/data/sites/c1`. Publishing, the
// trial and the preview all start from it, so they must get the same data folder.
std::string SitePublication::site_folder(const std::string& data_folder, const std::string& collection_id) {
  return (std::filesystem::path(data_folder) / "sites" / collection_id).string();
}

void SitePublication::publish(const std::shared_ptr<AppModel>& model, const std::string& collection_id,
                              const std::string& collection_name, const bridge::SiteSettings& settings,
                              std::optional<std::string> secret) {
  // One publication at a time: a call during a run is ignored, and the run keeps its flag, names
  // and settings.
  if (running()) return;
  // Each run gets a new flag, so a stop meant for an earlier run cannot end this one.
  stop_ = fresh_cancel_flag();
  collection_id_ = collection_id;
  collection_name_ = collection_name;
  settings_ = settings;
  model_ = model;
  // Set after the fields above, so that whoever is told of the new state reads this run's
  // collection and settings.
  set_state(Running{});

  AppLibrary& library = *model->context().library;
  SiteSources sources = site_sources(library, collection_id, collection_name);
  // The request is complete before the images are fetched: its date, time and language are those
  // of the start, however long the fetch takes.
  bridge::PublishRequest request{.folder = site_folder(library.data_folder(), collection_id),
                                 .base = std::move(sources.base),
                                 .images = std::move(sources.images),
                                 .collection = std::move(sources.collection),
                                 .strings = setup_.strings,
                                 .language = AppLanguage::current(),
                                 .today = today_key(setup_.scheduling.clock->now()),
                                 .now = setup_.scheduling.clock->now_text(),
                                 .generator = setup_.generator,
                                 .secret = std::move(secret),
                                 .resendAll = false};
  // The large images only the account holds come first; the report names those still missing after.
  library.cloud_images().fetch_all_large(
      collection_id, {}, [stop = stop_] { return static_cast<bool>(*stop); },
      [weak = weak_from_this(), request = std::move(request)]() mutable {
        // If the publication is gone by now, nothing is sent. Otherwise `stop_` is still this
        // run's flag, as `publish` refuses a new run while the state is Running, so a stop made
        // during the fetch also reaches the core.
        if (const auto self = weak.lock()) self->send(std::move(request));
      });
}

// The second half of `publish`, after the images. The blocking work gets copies and a weak pointer
// rather than `this`, so it reads no member of the publication from the runner's thread.
void SitePublication::send(bridge::PublishRequest request) {
  hand_off<bridge::PublishProgress>(
      setup_.scheduling, weak_from_this(), new_task(),
      [request = std::move(request), publication = weak_from_this(), main = setup_.scheduling.main,
       stop = stop_, check = setup_.check](const Progress<bridge::PublishProgress>& progress) {
        // The watcher joins the two sides: the core reports to it, and it passes the progress to
        // the hand-off and the questions to the main queue.
        const auto observer = std::make_shared<Watcher>(publication, main, stop, progress);
        return site_attempt<bridge::PublishReport>([&] {
          // A null check is passed as no check at all, not as an optional holding a null pointer.
          return bridge::publishSite(request, observer, check ? std::optional(check) : std::nullopt);
        });
      },
      [this](bridge::PublishProgress progress) { note_progress(progress); },
      [this](Outcome outcome) { finish(std::move(outcome)); });
}

void SitePublication::install(Library& library) {
  // The library's services hold the publication under a more general type, which is why `of` has
  // to cast it back. `ask` and `ended` stay empty until `set_alerts`.
  library.services().set_publication(
      make({.scheduling = library.scheduling(),
            .strings = library.resources().place("strings"),
            .generator = std::string(QUILLEX_APP_DISPLAY_NAME) + " " + QUILLEX_APP_VERSION + " (Linux)",
            .ask = {},
            .ended = {},
            .check = std::make_shared<core_services::SiteAddressCheck>()}));
}

SitePublication& SitePublication::of(const Library& library) {
  // The cast gives null both when there is no publication and when it is of another type, and
  // either ends in `fatal`. The reference returned is to the object the library's services hold.
  auto* publication = dynamic_cast<SitePublication*>(library.services().publication().get());
  if (!publication) fatal("the library shown in a window holds no site publication");
  return *publication;
}

// Only raises the flag. The state stays Running until the core notices and `finish` is called, so
// a new publication cannot start right after this.
void SitePublication::stop() { *stop_ = true; }

void SitePublication::note_progress(const bridge::PublishProgress& progress) {
  // Progress that arrives after the end is dropped; it would otherwise turn Done or Failed back
  // into Running.
  if (running()) set_state(Running{progress});
}

// The state changes before `ended` is called, so that function can read the outcome from the
// publication it is given.
void SitePublication::finish(Outcome outcome) {
  if (auto* report = std::get_if<bridge::PublishReport>(&outcome))
    set_state(Done{std::move(*report)});
  else
    set_state(Failed{std::get<bridge::PublishProblem>(std::move(outcome))});
  const auto model = model_.lock();
  // While the model shows the site's sheet, `ended` is not called and the state's notice alone
  // tells of the end. When the model is gone, `ended` still runs.
  if (model && model->sheets().shown(Sheet::EditingSite)) return;
  if (setup_.ended) setup_.ended(*this);
}

// A trial has its own state beside the publication's, so trying a connection does not disturb what
// is known of a run. The outcome replaces Trying with Found or Failed.
void SitePublication::try_connection(const std::string& data_folder, const std::string& collection_id,
                                     const bridge::SiteSettings& settings,
                                     std::optional<std::string> secret) {
  set_trial(Trying{});
  // The watcher gets a flag kept nowhere else, so `stop` ends a publication but not a trial. It
  // also gets no progress function. Its questions take the same way as a publication's.
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [folder = site_folder(data_folder, collection_id), settings, secret = std::move(secret),
       observer = std::make_shared<Watcher>(weak_from_this(), setup_.scheduling.main, fresh_cancel_flag(),
                                            nullptr)] {
        return site_attempt<bridge::ConnectionTrial>(
            [&] { return bridge::trySiteConnection(folder, settings, secret, observer); });
      },
      [this](TrialOutcome outcome) {
        if (auto* found = std::get_if<bridge::ConnectionTrial>(&outcome))
          set_trial(Found{std::move(*found)});
        else
          set_trial(Failed{std::get<bridge::PublishProblem>(std::move(outcome))});
      });
}

void SitePublication::forget_trial() {
  // Only a finished trial is cleared. One still running stays Trying, as its outcome will set the
  // state anyway.
  if (std::holds_alternative<Found>(trial_) || std::holds_alternative<Failed>(trial_)) set_trial(Idle{});
}

// Built from the same sources as a publication, but written to a `preview` folder within the
// site's: `/data/sites/c1/preview` for `c1`. It carries the settings as given by the caller, not
// those kept from the last run, and no secret.
bridge::SitePreviewRequest SitePublication::preview_request(AppModel& model, const std::string& collection_id,
                                                            const std::string& collection_name,
                                                            const bridge::SiteSettings& settings) const {
  AppLibrary& library = *model.context().library;
  SiteSources sources = site_sources(library, collection_id, collection_name);
  return {.folder =
              (std::filesystem::path(site_folder(library.data_folder(), collection_id)) / "preview").string(),
          .base = std::move(sources.base),
          .images = std::move(sources.images),
          .collection = std::move(sources.collection),
          .strings = setup_.strings,
          .today = today_key(setup_.scheduling.clock->now()),
          .settings = settings};
}

std::variant<bridge::SitePreview, std::string> SitePublication::write_preview(
    const bridge::SitePreviewRequest& request) {
  // A site problem is caught first because its text can name the cause; any other standard
  // exception gets the general phrase. The caller tells success from failure by which alternative
  // the variant holds.
  try {
    return bridge::sitePreview(request);
  } catch (const bridge::SiteProblem& problem) {
    return site_texts::settings_cause(problem);
  } catch (const std::exception&) {
    return phrases::text("save.cause.other");
  }
}

void SitePublication::set_state(State state) {
  // The notice depends on what `replace_value` returns, so state changes should go through here;
  // assigning `state_` directly would leave listeners untold.
  if (replace_value(state_, std::move(state))) notices_.note(SitePublicationChange::State);
}

void SitePublication::set_trial(Trial trial) {
  if (replace_value(trial_, std::move(trial))) notices_.note(SitePublicationChange::Trial);
}

}  // namespace quillex::app
