// Start-up, windows and quitting of the application.
#include "Quillex5/ui/window/application.hpp"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <set>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/account/service_clock.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/command_line.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/library_quit.hpp"
#include "Quillex5/model/news/blog_news.hpp"
#include "Quillex5/model/news/usage_count.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/platform/boot_clock.hpp"
#include "Quillex5/platform/core_call_thread.hpp"
#include "Quillex5/platform/instance.hpp"
#include "Quillex5/platform/qt_languages.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/platform/usage_context.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/account/account_entry.hpp"
#include "Quillex5/ui/account/held_deletions_alert.hpp"
#include "Quillex5/ui/account/images_full_alert.hpp"
#include "Quillex5/ui/account/sync_triggers.hpp"
#include "Quillex5/ui/combo_values.hpp"
#include "Quillex5/ui/focus_heard_first.hpp"
#include "Quillex5/ui/focus_ring.hpp"
#include "Quillex5/ui/kept_frames.hpp"
#include "Quillex5/ui/line_reading.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/screen_fit.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"
#include "Quillex5/ui/site/site_preview.hpp"
#include "Quillex5/ui/site/web_view.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/value_wheel.hpp"
#include "Quillex5/ui/web/web_sources_settings.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/window_keys.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/platform/program_files.hpp"
#include "QuillexCore/platform/settings_preferences.hpp"
#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/services/web_transport.hpp"

namespace quillex::app {

LaunchPreferences::LaunchPreferences(std::shared_ptr<core_services::Preferences> stored,
                                     const std::vector<std::string>& arguments)
    : stored_(std::move(stored)) {
  for (std::size_t at = 0; at + 1 < arguments.size(); ++at)
    if (arguments[at].size() > 1 && arguments[at][0] == '-' && arguments[at][1] != '-') {
      arguments_.emplace_back(arguments[at].substr(1), arguments[at + 1]);
      ++at;
    }
}

std::optional<std::string> LaunchPreferences::argument(std::string_view key) const {
  for (const auto& [name, value] : arguments_)
    if (name == key) return value;
  return std::nullopt;
}

std::optional<std::string> LaunchPreferences::text(std::string_view key) const {
  if (auto value = argument(key)) return value;
  return stored_->text(key);
}

std::optional<bool> LaunchPreferences::boolean(std::string_view key) const {
  if (const auto value = argument(key)) return core_services::boolean_reading(*value);
  return stored_->boolean(key);
}

// A written value counts from now on, in place of the launch's argument.
void LaunchPreferences::set_text(std::string_view key, std::string value) {
  std::erase_if(arguments_, [&](const auto& pair) { return pair.first == key; });
  stored_->set_text(key, std::move(value));
}

void LaunchPreferences::set_boolean(std::string_view key, bool value) {
  std::erase_if(arguments_, [&](const auto& pair) { return pair.first == key; });
  stored_->set_boolean(key, value);
}

void LaunchPreferences::remove(std::string_view key) {
  std::erase_if(arguments_, [&](const auto& pair) { return pair.first == key; });
  stored_->remove(key);
}

namespace {

// The threads that share out the drawing of a frame.
constexpr int kDrawingThreads = 2;

// Told of the first paint of a card table holding rows: prints the monotonic clock's reading then, in
// nanoseconds, when `report` (the start-up benchmark launches the program so), writes a picture of the window
// into `picture` when one is named (a picture of the installed program, for its description or a report), and
// ends the application; with 1 when the picture could not be written.
class FirstRowsPaint final : public QObject {
 public:
  FirstRowsPaint(QTableView* table, bool report, std::optional<std::string> picture)
      : table_(table), report_(report), picture_(std::move(picture)) {
    table->viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_ || table_->model()->rowCount() == 0) return false;
    done_ = true;
    // After the paint itself, then out of the loop.
    QTimer::singleShot(0, this, [this] {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (report_) {
        std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
      }
      int code = 0;
      if (picture_ && !table_->window()->grab().save(QString::fromStdString(*picture_), "PNG")) {
        std::fprintf(stderr, "quillex5: the picture of the window cannot be written to %s\n",
                     picture_->c_str());
        code = 1;
      }
      QApplication::exit(code);
    });
    return QObject::eventFilter(watched, event);
  }

 private:
  QTableView* table_;
  bool report_;
  std::optional<std::string> picture_;
  bool done_ = false;
};

// Says once, on standard error, which of the files the program reads from its data folder are missing (an
// install cut short, a build folder moved): without them the sheets offer no collection model and a site
// cannot be published, which would otherwise pass for an empty catalogue. The image codec's module, loaded
// only at the first image, and the web view's, loaded at the first site preview, are looked for now too, or
// no image would be reduced and no preview shown without a word until then.
void say_missing_files(const std::filesystem::path& resources) {
  std::vector<std::string> files = {"models/index.json",        "models/en/index.json", "models/credits.json",
                                    "illustrations/index.json", "strings/en.json",      "strings/fr.json"};
  std::ranges::copy(core_services::program_files::shared_app_files(), std::back_inserter(files));
  std::string missing;
  for (const std::string& file : files) {
    std::error_code unknown;
    if (!std::filesystem::is_regular_file(resources / file, unknown))
      missing += std::string(missing.empty() ? "" : ", ") + file;
  }
  if (!missing.empty())
    std::fprintf(stderr, "quillex5: the program's data in %s lacks %s\n", resources.c_str(), missing.c_str());
  for (const auto& [module, path] : {std::pair{"image codec", core_services::vips_module_path()},
                                     std::pair{"web view", web_view_module_path()}}) {
    std::error_code unknown;
    if (!std::filesystem::is_regular_file(path, unknown))
      std::fprintf(stderr, "quillex5: the %s's module %s is missing\n", module, path.c_str());
  }
}

// The application-wide objects, made once in this order and kept until the process ends.
class Shell {
 public:
  Shell(std::shared_ptr<core_services::Preferences> defaults, std::string folder, bool holds_lock)
      : defaults_(std::move(defaults)),
        settings_(std::make_shared<core_services::AppSettings>(defaults_)),
        scheduler_(std::make_shared<QtScheduler>()),
        clock_(std::make_shared<ServiceClock>(
            scheduler_, std::make_shared<BootClock>(),
            cloud_config::account_limits().clock_skew_tolerance_seconds * 1'000)),
        library_(std::make_shared<Library>(
            Library::Setup{std::move(folder), core_services::program_files::resources().string(), defaults_,
                           scheduling(), nullptr, holds_lock, true})),
        link_(std::make_shared<LibraryLink>(library_, settings_)),
        // The account object is made once the library has started: the device id is its own.
        cloud_(std::make_shared<CloudSync>(CloudSync::Setup{library_->device_id(), scheduling(), defaults_,
                                                            QSysInfo::machineHostName().toStdString(),
                                                            std::make_shared<CoreCallThread>(), clock_})),
        quit_({[] { typed_text::Fields::shared().commit_all(); },
               [] { return ask_quit_while_saving(QApplication::activeWindow()); },
               [] {
                 for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
               },
               [this] { request_quit(); }},
              library_, cloud_) {
    kept_frames::keep_in(defaults_);
    library_->windows().set_open_window([this](const std::string& id) { open_window(id); });
    cloud_->set_library_collections([library = std::weak_ptr<Library>(library_)] {
      const auto held = library.lock();
      return held && !held->collections.get().empty();
    });
    cloud_->set_library(library_);
    cloud_->held().set_asker(ask_held_deletions);
    cloud_->reports().set_alert_shower(show_images_full_alert);
    library_->services().set_cloud(cloud_);
    SitePublication::install(*library_);
    cloud_->restore();
    triggers_ = std::make_unique<SyncTriggers>(part_of(cloud_, &CloudSync::passes));
    start_news_and_usage();
    add_settings_tab(
        "sources", phrases::text("settings.sources"), "globe",
        [scheduling = scheduling()](const std::shared_ptr<core_services::Preferences>& defaults) {
          return new WebSourcesSettings(application_web_source_world(scheduling, defaults));
        });
    add_account_settings_tab(cloud_);
  }
  ~Shell() { set_settings_usage_switched(nullptr); }

  const std::shared_ptr<Library>& library() const { return library_; }
  // The quit decision, as the menus' Quit asks it.
  void quit() { request_quit(); }

  // A later launch's request: a new window, or a file for the window in front (a new one when none stands
  // open).
  void take(const InstanceRequest& request) {
    if (request.kind == InstanceRequest::Kind::NewWindow) return open_window(std::nullopt)->activateWindow();
    CollectionWindow* window = front_window();
    (window ? window : open_window(std::nullopt))->open_file(request.path);
  }

  // The window starts reading what it shows before it makes its widgets.
  CollectionWindow* open_window(const std::optional<std::string>& collection) {
    auto* window = new CollectionWindow(library_, link_, scheduling(), collection, true);
    window->may_quit = [this] { return quit_.should_terminate(false) == QuitReply::Now; };
    window->menus()->quit = [this] { request_quit(); };
    window->keep_layout_as(layout_name(window));
    window->show();
    // Asked by the "measure" argument, the first window plays the measurement run, then the program quits.
    library_->windows().start_measurement(window->link(),
                                          [this, window = QPointer<CollectionWindow>(window)](auto&) {
                                            if (window) window->start_measuring([this] { request_quit(); });
                                          });
    return window;
  }

 private:
  // The news feed, read once per run, then the usage count: at once, each time the application becomes
  // active and each time the user changes its switch.
  void start_news_and_usage() {
    news_ = BlogNews::make(
        {scheduling(), defaults_, phrases::locale().language, BlogNews::https_fetch(transport_)});
    library_->services().set_news(news_);
    news_->start();
    usage_ = std::make_unique<UsageCount>(UsageCount::Setup{
        scheduling(), defaults_,
        [cloud = std::weak_ptr<CloudSync>(cloud_)]() -> std::optional<bridge::UsageContext> {
          const auto held = cloud.lock();
          if (!held) return std::nullopt;
          return usage_context(QUILLEX_APP_VERSION, held->session().has_session()
                                                        ? std::vector<std::string>{"account"}
                                                        : std::vector<std::string>{});
        },
        UsageCount::https_send(transport_)});
    usage_->count();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &activity_,
                     [usage = usage_.get()](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive) usage->count();
                     });
    set_settings_usage_switched([usage = usage_.get()] { usage->count(); });
  }

  void request_quit() {
    if (quit_.should_terminate(false) == QuitReply::Now) QApplication::quit();
  }

  // The name a window keeps its layout under: the first window open takes the first name free, so that each
  // launch's first window opens as the last launch's first window was left.
  std::string layout_name(CollectionWindow* window) {
    int slot = 0;
    while (layout_slots_.contains(slot)) ++slot;
    layout_slots_.insert(slot);
    QObject::connect(window, &QObject::destroyed, &activity_, [this, slot] { layout_slots_.erase(slot); });
    return "Quillex5.CollectionWindow" + (slot == 0 ? std::string() : "." + std::to_string(slot + 1));
  }

  // The active collection window (or the one under the active sheet), else one shown.
  static CollectionWindow* front_window() {
    if (QWidget* active = QApplication::activeWindow())
      for (QWidget* widget = active; widget; widget = widget->parentWidget())
        if (auto* window = dynamic_cast<CollectionWindow*>(widget)) return window;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<CollectionWindow*>(widget); window && window->isVisible())
        return window;
    return nullptr;
  }

  // Qt's event loop and pool, with the clock the account service sets right.
  Scheduling scheduling() {
    Scheduling scheduling = scheduler_->scheduling();
    scheduling.clock = clock_;
    return scheduling;
  }

  std::shared_ptr<core_services::Preferences> defaults_;
  std::shared_ptr<core_services::AppSettings> settings_;
  std::shared_ptr<QtScheduler> scheduler_;
  std::shared_ptr<ServiceClock> clock_;
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryLink> link_;
  std::shared_ptr<CloudSync> cloud_;
  QuitDecision quit_;
  std::unique_ptr<SyncTriggers> triggers_;
  // The news feed's and the usage count's: their services may be a local server of this computer.
  std::shared_ptr<core_services::CurlWebTransport> transport_ =
      core_services::CurlWebTransport::with_local_http();
  std::shared_ptr<BlogNews> news_;
  std::unique_ptr<UsageCount> usage_;
  // The layout names taken by the windows open.
  std::set<int> layout_slots_;
  // Holds the connection to the application's activation and to the windows' ends, which go with it.
  QObject activity_;
};

// What this launch asks of the program holding its data folder: the file it names, written from where the
// launch was made (the program holding the folder may stand elsewhere), else a new window.
InstanceRequest launch_request(const std::vector<std::string>& arguments) {
  const std::optional<std::string> file = named_file(arguments);
  if (!file) return InstanceRequest::new_window();
  std::error_code unknown;
  const std::filesystem::path absolute = std::filesystem::absolute(*file, unknown);
  return InstanceRequest::open_file((unknown ? std::filesystem::path(*file) : absolute).lexically_normal());
}

}  // namespace

void name_application() {
  QApplication::setOrganizationName("Quillex");
  QApplication::setApplicationName("Quillex5");
  QGuiApplication::setApplicationDisplayName(q(shared_texts::app_name()));
  // The desktop entry and the icon the desktop shows the windows with, by the application's id.
  QGuiApplication::setDesktopFileName("com.lanternwick.quillex5");
}

int run_application(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto answer = answer_command_line(arguments, QUILLEX_APP_VERSION,
                                              core_services::program_files::resources().string())) {
    std::fputs(answer->text.c_str(), answer->to_error ? stderr : stdout);
    return answer->exit_code;
  }
  name_application();
  auto defaults =
      std::make_shared<LaunchPreferences>(std::make_shared<core_services::SettingsPreferences>(), arguments);
  const std::string folder = data_folder_of(*defaults);
  const InstanceRequest request = launch_request(arguments);
  // A folder nobody can lock (one that cannot be made, or read-only) still gets its windows: the library
  // says why it has no list.
  std::optional<InstanceStart> launch = start_instance(folder, request);
  if (launch->handed_over) {
    if (*launch->handed_over) return 0;
    std::fprintf(
        stderr,
        "quillex5: Quillex is already running on the data folder %s, but it did not take the request "
        "%s within %lld seconds; nothing was opened\n",
        folder.c_str(),
        request.kind == InstanceRequest::Kind::NewWindow ? "for a new window"
                                                         : ("to open " + request.path).c_str(),
        static_cast<long long>(handover_patience.count() / 1000));
    return 1;
  }

  say_missing_files(core_services::program_files::resources());
  prepare_site_preview();
  QApplication app(argc, argv);
  hold_wheel_to_focus(app);
  keep_windows_on_screen(app);
  keep_secondary_text_readable(app);
  // Qt's raster engine cuts each large fill of a frame into runs of 64 lines handed to the global pool, and
  // the window's thread pays for waking each of its threads: with one a processor (13), the gallery gliding
  // in a tall window kept the window's thread busy for 38 to 48 % of its time, against 24 to 32 % with two.
  QThreadPool::globalInstance()->setMaxThreadCount(
      std::min(QThreadPool::globalInstance()->maxThreadCount(), kDrawingThreads));
  use_launch_language(defaults);
  // The keys the tooltips name, in the words of Qt's catalogue of that language.
  show_native_keys();
  QApplication::setWindowIcon(QIcon::fromTheme("com.lanternwick.quillex5"));
  // Amounts, days and moments are written in the interface language with the system's region, by the Qt
  // widgets (date and number fields) as by the model's formats.
  QLocale::setDefault(QLocale(QString::fromStdString(card_display::locale())));
  // A new interface language takes effect in a new instance, started once this one has let go of the data
  // folder: its windows, library, hand-over server and lock are gone by then.
  bool relaunch = false;
  int code = 0;
  {
    // Listening before the shell starts: a later launch waits in the queue for the first window instead of
    // finding nobody while the library opens.
    std::optional<Shell> shell;
    std::vector<InstanceRequest> asked;
    std::optional<HandoverServer> server;
    if (launch->lock)
      server.emplace(folder, [&shell, &asked](const InstanceRequest& later) {
        if (!shell) return asked.push_back(later);
        shell->take(later);
      });
    shell.emplace(defaults, folder, launch->lock.has_value());
    set_settings_languages(std::make_shared<QtLanguages>([&] {
      relaunch = true;
      shell->quit();
    }));
    WindowKeys keys([&shell] { shell->quit(); });
    FocusHeardFirst focus;
    focus_ring::ring_flat_buttons();
    focus_ring::cue_after_keys();
    combo_values::install();
    line_reading::install();
    accessible_roles::install();
    CollectionWindow* first = shell->open_window(std::nullopt);
    if (request.kind == InstanceRequest::Kind::OpenFile) first->open_file(request.path);
    for (const InstanceRequest& later : asked) shell->take(later);
    const bool report = defaults->boolean("reportFirstPaint") == true;
    const std::optional<std::string> picture = defaults->text("windowPicture");
    if (report || picture) new FirstRowsPaint(first->table(), report, picture);
    code = app.exec();
    set_settings_languages(nullptr);
  }
  launch.reset();
  if (relaunch) start_new_instance();
  return code;
}

}  // namespace quillex::app
