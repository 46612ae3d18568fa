// The measurement run's script, step by step, on the window model's main queue and clock.
#include "Quillex5/model/measure/measure_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <utility>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/measure/window_clock.hpp"
#include "Quillex5/model/shell/toolbar_items.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "model/appearance.hpp"

namespace quillex::app {

using model::views::PaneView;

// A lazily started coroutine: awaiting it runs it and comes back to the caller when it ends. Destroying it
// destroys its frame, and with it the frames of the scripts it awaits.
struct MeasureRun::Script {
  struct promise_type {
    // The script to go on with when this one ends; null for `play`, which is resumed from the main
    // queue and not awaited by a script.
    std::coroutine_handle<> caller;

    Script get_return_object() { return Script(std::coroutine_handle<promise_type>::from_promise(*this)); }
    // The body does not begin before the first resume, so `start` can store the script in the run
    // before any step plays.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Awaited at the end of a script: it hands control straight to the caller, or back to whoever
    // resumed the script when there is no caller. The frame stays suspended at its end, so that
    // `~Script` can destroy it.
    struct Back {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> ending) noexcept {
        const std::coroutine_handle<> caller = ending.promise().caller;
        return caller ? caller : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    Back final_suspend() noexcept { return {}; }
    void return_void() {}
    // A step that throws ends there; the run goes on with the next one.
    void unhandled_exception() noexcept {}
  };
  struct Awaiter {
    std::coroutine_handle<promise_type> script;
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
      // The caller is noted before the script starts, because a script that never pauses reaches
      // its end, and looks for its caller, within this same transfer.
      script.promise().caller = caller;
      return script;
    }
    void await_resume() noexcept {}
  };

  explicit Script(std::coroutine_handle<promise_type> handle) : handle(handle) {}
  // The source is left with a null handle, so that one object alone destroys the frame.
  Script(Script&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Script& operator=(Script&&) = delete;
  ~Script() {
    if (handle) handle.destroy();
  }
  // Awaited by name only: a temporary awaited in place has been destroyed twice by g++ 12.
  Awaiter operator co_await() & noexcept { return {handle}; }

  std::coroutine_handle<promise_type> handle;
};

// The awaiters hold the run and plain values only, so that nothing they hold can be freed twice.
struct MeasureRun::Pause {
  MeasureRun* run;
  Milliseconds delay;
  // Even a pause rounded to 0 ms goes through the main queue, which lets other work there have a
  // turn.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { run->resume_after(delay, handle); }
  void await_resume() const noexcept {}
};

struct MeasureRun::Until {
  MeasureRun* run;
  // A condition that already holds lets the script go on without suspending. `ready_` is then
  // cleared here, since `check_waiting` will not run for this wait.
  bool await_ready() const {
    if (!run->ready_()) return false;
    run->ready_ = nullptr;
    return true;
  }
  // The null handle makes the wake look at the condition instead of resuming blindly. `waiting_`,
  // `ready_`, `deadline_` and `waking_` exist once per run, so the script can be in one wait at a
  // time.
  void await_suspend(std::coroutine_handle<> handle) const {
    run->waiting_ = handle;
    run->resume_after(measure::WindowClock::kTick, nullptr);
  }
  void await_resume() const noexcept {}
};

struct MeasureRun::Background {
  MeasureRun* run;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { run->start_background(handle); }
  // Read from the run, where `start_background` puts the result just before it resumes the script.
  std::int64_t await_resume() const noexcept { return run->background_result_; }
};

// The steps' tables. Their types live outside the anonymous namespace because the scripts' coroutine frames
// hold them, and g++ warns of a frame holding a type of internal linkage.
namespace measure_steps {

struct SortStep {
  const char* name;
  // Index into the table's columns, counted from 0.
  std::size_t column;
  bool ascending;
};
constexpr std::array<SortStep, 3> kSorts{{{"trier sur la 1re colonne", 0, true},
                                          {"trier dans l'autre sens", 0, false},
                                          {"trier sur la 2e colonne", 1, true}}};

struct SearchStep {
  const char* name;
  const char* text;
};
constexpr std::array<SearchStep, 2> kSearches{
    {{"chercher « ma » (fréquent)", "ma"}, {"chercher « zq » (rare)", "zq"}}};

struct GalleryPass {
  const char* name;
  bool grouped;
};
constexpr std::array<GalleryPass, 2> kPasses{{{"galerie de fiches", false}, {"galerie de groupes", true}}};

}  // namespace measure_steps

namespace {

using namespace measure_steps;

constexpr const char* kRefusedOpening = "NON la démonstration ne s'est pas ouverte";
constexpr Milliseconds kPoll{5};
constexpr std::int64_t kTries = 3;
// The waits are in milliseconds, as the clock's times are: ten minutes for the collection to be
// ready, thirty seconds for each of the others.
constexpr std::int64_t kCollectionWait = 600'000;
constexpr std::int64_t kGroupWait = 30'000;
constexpr std::int64_t kStatisticsWait = 30'000;
constexpr std::int64_t kBusyWait = 30'000;

// The picture each turn of the card pane check adds to a card without one, in points.
constexpr std::array<std::pair<double, double>, 4> kPictureSizes{
    {{600, 900}, {600, 800}, {600, 600}, {900, 600}}};
// How many points shorter than its content the card pane's scroll area is made, from just too
// short to 31 points, for each card.
constexpr std::array<double, 7> kDeltas{1, 6, 11, 16, 21, 26, 31};
constexpr double kTallHeight = 1800;

// The size of the first entry of the groups, 0 when there is none. The grouping waits use it as
// their condition and the report as its count.
std::size_t first_groups(const AppModel& model) {
  const auto& groups = model.groups().groups();
  return groups.empty() ? 0 : groups.front().size();
}

}  // namespace

std::shared_ptr<MeasureRun> MeasureRun::start(Setup setup) {
  auto run = std::make_shared<MeasureRun>(std::move(setup));
  // The run must already belong to a shared pointer here, because its wakes reach it through
  // `weak_from_this`. The posted task holds it weakly: the caller keeps the returned pointer, or
  // the run goes away before its first step. A `stop` before that turn leaves `script_` null and
  // nothing starts.
  run->script_ = std::make_unique<Script>(run->play());
  const std::weak_ptr<MeasureRun> weak = run;
  run->model_.context().scheduling.main->post([weak] {
    if (const auto held = weak.lock(); held && held->script_) held->script_->handle.resume();
  });
  return run;
}

MeasureRun::MeasureRun(Setup setup)
    : setup_(std::move(setup)), model_(*setup_.model), report_(setup_.report, {}) {
  // Any change the window model tells may end a wait: it is looked at after the change, on the queue.
  const auto look = [this](auto) {
    if (!waiting_) return;
    // The weak pointer is taken when a change arrives, not while the constructor runs, when no
    // shared pointer owns the run yet.
    model_.context().scheduling.main->post([weak = weak_from_this()] {
      if (const auto held = weak.lock()) (void)held->check_waiting();
    });
  };
  tokens_ = {model_.rows().observe(look), model_.groups().observe(look), model_.sheets().observe(look),
             model_.part<SourceStatistics>().observe(look)};
}

MeasureRun::~MeasureRun() { stop(); }

// The wakes are cancelled and the handles dropped before the frames are destroyed, since resuming
// a handle into a destroyed frame is undefined. For the same reason the script must not call this
// from its own body; `play` posts its ending instead. A second call finds nothing left to do.
void MeasureRun::stop() {
  waking_.cancel();
  background_.cancel();
  waiting_ = nullptr;
  ready_ = nullptr;
  script_.reset();
}

std::int64_t MeasureRun::now() const { return model_.context().scheduling.clock->now(); }

MeasureRun::Pause MeasureRun::pause(double milliseconds) {
  // The pace is applied before rounding to a whole millisecond: 120 ms at a pace of 0.01 becomes 1
  // ms.
  return {this, Milliseconds(static_cast<std::int64_t>(std::lround(milliseconds * setup_.pace)))};
}

MeasureRun::Until MeasureRun::until(std::function<bool()> ready, std::optional<std::int64_t> deadline) {
  // The deadline is folded into the condition, so the script resumes the same way whether the
  // condition came true or time ran out; a caller that cares tests its own condition again. The
  // wait's state is set by this call and not by the `co_await`, so the result is awaited before
  // another wait is prepared.
  deadline_ = deadline;
  ready_ = [this, ready = std::move(ready)] { return ready() || (deadline_ && now() > *deadline_); };
  return {this};
}

MeasureRun::Background MeasureRun::off_main(std::function<std::int64_t()> work) {
  // Kept on the run until the script suspends, when `start_background` moves it out; the awaiter
  // itself carries no function.
  background_work_ = std::move(work);
  return {this};
}

void MeasureRun::start_background(std::coroutine_handle<> handle) {
  // A fresh task for each piece of work, kept in the run so that `stop` can cancel it and the
  // script is not resumed after its frame is gone.
  background_ = new_task();
  hand_off(model_.context().scheduling, weak_from_this(), background_, std::move(background_work_),
           [this, handle](std::int64_t result) {
             background_result_ = result;
             handle.resume();
           });
}

// With no handle, the wake looks at the condition waited for and comes back every 5 ms until it holds.
void MeasureRun::resume_after(Milliseconds delay, std::coroutine_handle<> handle) {
  waking_ = model_.context().scheduling.main->after(delay, [weak = weak_from_this(), handle] {
    // Holding the run for the length of the callback keeps it alive while the resumed script
    // works.
    const auto held = weak.lock();
    if (!held) return;
    // When the check succeeds, the script has already run on to its next pause and may have armed
    // a wake of its own in `waking_`. So another poll is armed after a failed check alone, and
    // would otherwise replace that wake.
    if (handle)
      handle.resume();
    else if (held->waiting_ && !held->check_waiting())
      held->resume_after(kPoll, nullptr);
  });
}

bool MeasureRun::check_waiting() {
  // Called after a model change and by the polls; the polls are what notice a passed deadline when
  // nothing changes.
  if (!waiting_ || !ready_ || !ready_()) return false;
  // Everything about this wait is cleared before the script resumes, because `resume` returns only
  // at the script's next suspension, where these members may already describe another wait.
  waking_.cancel();
  ready_ = nullptr;
  std::exchange(waiting_, nullptr).resume();
  return true;
}

MeasureRun::Script MeasureRun::wait_for_showing() {
  // Without a deadline; when nothing is pending the condition holds at once and the script does
  // not suspend.
  auto shown = until([this] { return !model_.showing().pending(); });
  co_await shown;
}

MeasureRun::Script MeasureRun::play() {
  const std::string host = setup_.screen->host_name();
  report_.add("Mesure de J6 sur " + (host.empty() ? std::string("cet ordinateur") : host) + ", " +
              setup_.screen->date_time());
  report_.write("… en cours : la démonstration");
  // Kept under a name because it is tested twice: by the wait, then again after it, since the
  // deadline also ends the wait.
  const std::function<bool()> ready = [this] {
    return !model_.sheets().busy() && model_.collection().id() && !model_.rows().loading() &&
           !model_.rows().shown().empty();
  };
  auto opened = until(ready, now() + kCollectionWait);
  co_await opened;
  if (!ready()) {
    report_.add(kRefusedOpening);
    // Written without a marker, so the file does not claim that a step is still under way.
    report_.write(std::nullopt);
  } else {
    // The steps depend on their order: `open_step` sets the total that `search_steps` prints, and
    // `group_step` leaves the gallery view that `gallery_steps` browses. A step that throws
    // returns here and the next one plays.
    Script opening = open_step();
    co_await opening;
    Script sorting = sort_steps();
    co_await sorting;
    Script searching = search_steps();
    co_await searching;
    Script filtering = filter_step();
    co_await filtering;
    Script grouping = group_step();
    co_await grouping;
    Script gallery = gallery_steps();
    co_await gallery;
    Script statistics = statistics_step();
    co_await statistics;
  }
  // Ended off the script's own frame: what the end does (quitting, forgetting the run) may free it.
  model_.context().scheduling.main->post([weak = weak_from_this()] {
    const auto held = weak.lock();
    if (!held) return;
    // The callback is copied out and told last, so `running()` is already false when it is called;
    // `held` keeps the run alive until it returns.
    std::function<void()> ended = held->setup_.ended;
    held->stop();
    if (ended) ended();
  });
}

MeasureRun::Script MeasureRun::open_step() {
  // A copy, because the loop closes the collection this id comes from and then selects it again.
  const std::string id = *model_.collection().id();
  const auto entry = model_.context().library->entry(id);
  report_.add((entry ? entry->name : id) + " : " +
              phrases::number(static_cast<std::int64_t>(model_.rows().shown().size())) + " fiches");
  std::vector<std::int64_t> times;
  for (std::int64_t i = 0; i < kTries; ++i) {
    // Closing, deselecting and drawing come before the clock starts. The time then covers
    // selecting the collection, reading its rows and drawing them.
    model_.close_collection();
    model_.set_sidebar_selection(std::nullopt);
    setup_.screen->settle();
    const std::int64_t start = now();
    model_.set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
    auto read = until([this] { return !model_.rows().loading(); });
    co_await read;
    setup_.screen->settle();
    times.push_back(elapsed(start));
  }
  report_.record("ouvrir la collection", times, 1000);
  // The number of cards before any search, for the "sur" part of the search lines.
  total_ = static_cast<std::int64_t>(model_.rows().shown().size());
}

MeasureRun::Script MeasureRun::sort_steps() {
  for (const SortStep& step : kSorts) {
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> computed;
    for (std::int64_t i = 0; i < kTries; ++i) {
      // Each try starts from the unsorted table and a rest of 400 ms, so that work left from the
      // previous try weighs less on the time.
      model_.showing().set_sort_order({});
      Script reset = wait_for_showing();
      co_await reset;
      auto rest = pause(400);
      co_await rest;
      const std::int64_t start = now();
      const auto& columns = model_.rows().table_columns();
      // Guards the index: a table with one column has nothing at index 1.
      if (step.column < columns.size())
        model_.showing().set_sort_order({SortComparator{columns[step.column].id, step.ascending}});
      Script sorted = wait_for_showing();
      co_await sorted;
      setup_.screen->settle();
      times.push_back(elapsed(start));
      // The computing time reported by the model, printed beside the total, which also holds the
      // waiting and the drawing.
      computed.push_back(model_.showing().last_compute());
    }
    report_.record(step.name, times, 100, computed);
  }
  model_.showing().set_sort_order({});
  Script unsorted = wait_for_showing();
  co_await unsorted;
}

MeasureRun::Script MeasureRun::search_steps() {
  for (const SearchStep& step : kSearches) {
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> computed;
    for (std::int64_t i = 0; i < kTries; ++i) {
      // Back to the whole list before each try, outside the timed part.
      model_.showing().set_search("");
      model_.showing().show_rows(Milliseconds(0));
      Script reset = wait_for_showing();
      co_await reset;
      auto rest = pause(400);
      co_await rest;
      const std::int64_t start = now();
      model_.showing().set_search(step.text);
      model_.showing().show_rows(Milliseconds(0));
      Script found = wait_for_showing();
      co_await found;
      setup_.screen->settle();
      times.push_back(elapsed(start));
      computed.push_back(model_.showing().last_compute());
    }
    // The label is made before the search is cleared, so the row count is that of the last try's
    // result.
    report_.record(std::string(step.name) + ", " +
                       phrases::number(static_cast<std::int64_t>(model_.rows().shown().size())) +
                       " fiches sur " + phrases::number(total_),
                   times, 100, computed);
  }
  model_.showing().set_search("");
  model_.showing().show_rows(Milliseconds(0));
  Script cleared = wait_for_showing();
  co_await cleared;
}

// Labels are compared exactly, and both fields must exist. Both conditions must hold for a card:
// with "Policier" a year of 1980 is kept and 1979 is not. The list is made in memory and handed to
// the reader; nothing here adds it to the collection.
std::optional<CardList> MeasureFilter::list(const Family& family, const std::vector<Field>& fields) {
  const auto genres = std::ranges::find(fields, std::string("Genres"), &Field::label);
  const auto year = std::ranges::find(fields, std::string("Année"), &Field::label);
  if (genres == fields.end() || year == fields.end()) return std::nullopt;
  return CardList::make("measure", "Mesure", model::lists::ListKind::Smart,
                        std::vector<std::string>{family.id}, model::lists::ListMatch::All,
                        {{genres->id, "has", json::Value("Policier"), std::nullopt},
                         {year->id, "ge", json::Value(1980), std::nullopt}},
                        0);
}

// The list is given twice to the read: as the source, by its id, and as the single entry of the
// lists in which that id is found.
std::int64_t MeasureFilter::read(const std::string& path, const std::vector<Family>& families,
                                 const CardList& list, const std::string& today,
                                 const std::string& currency) {
  CollectionStore own(path, false);
  // Read as the window reads a source, its search keys made once its rows are shown.
  return static_cast<std::int64_t>(SourceContent::read(own, {SourceKind::List, list.id}, families, {list},
                                                       today, currency, SourceContent::Keys::Later)
                                       .rows.size());
}

MeasureRun::Script MeasureRun::filter_step() {
  const auto& families = model_.collection().families();
  const auto& store = model_.collection().store();
  // Without a family, a store or the two fields, the step ends quietly and the report gets no line
  // for it.
  if (families.empty() || !store) co_return;
  std::optional<CardList> list;
  try {
    list = MeasureFilter::list(families.front(), store->fields(families.front().id, false));
  } catch (...) {
    co_return;
  }
  if (!list) co_return;
  const std::string path = model_.context().collection_file(*model_.collection().id());
  const std::string today = today_key(now());
  const std::string currency = model_.context().library->currency();
  std::vector<std::int64_t> times;
  std::int64_t found = 0;
  for (std::int64_t i = 0; i < kTries; ++i) {
    const std::int64_t start = now();
    // The families, though a reference above, are captured by copy like the other values, so the
    // work off the main thread touches nothing of the window model. A read that throws gives 0
    // rows instead of letting the exception leave the work.
    auto read = off_main([path, families, list = *list, today, currency]() -> std::int64_t {
      try {
        return MeasureFilter::read(path, families, list, today, currency);
      } catch (...) {
        return 0;
      }
    });
    found = co_await read;
    // The time includes the way to the other thread and back, not the read alone.
    times.push_back(elapsed(start));
  }
  report_.record("filtrer (Policier, depuis 1980), " + phrases::number(found) + " fiches", times, 100);
}

MeasureRun::Script MeasureRun::group_step() {
  pane_settings::set_pane_view(model_, PaneView::Grid, 0);
  std::vector<std::int64_t> times;
  for (std::int64_t i = 0; i < kTries; ++i) {
    pane_settings::set_pane_grouped(model_, false, 0);
    Script ungrouped = wait_for_showing();
    co_await ungrouped;
    setup_.screen->settle();
    const std::int64_t start = now();
    pane_settings::set_pane_grouped(model_, true, 0);
    // If no group comes, the wait ends after thirty seconds and the try counts with that time, far
    // above the limit of 1000 ms.
    auto grouped = until([this] { return first_groups(model_) > 0; }, now() + kGroupWait);
    co_await grouped;
    setup_.screen->settle();
    times.push_back(elapsed(start));
  }
  report_.record(
      "grouper par série, " + phrases::number(static_cast<std::int64_t>(first_groups(model_))) + " groupes",
      times, 1000);
  pane_settings::set_pane_grouped(model_, false, 0);
  report_.write("… en cours : la galerie");
  pane_settings::set_pane_view(model_, PaneView::Gallery, 0);
}

MeasureRun::Script MeasureRun::gallery_steps() {
  for (const GalleryPass& pass : kPasses) {
    pane_settings::set_pane_grouped(model_, pass.grouped, 0);
    if (pass.grouped) {
      auto grouped = until([this] { return first_groups(model_) > 0; }, now() + kGroupWait);
      co_await grouped;
    }
    auto rest = pause(400);
    co_await rest;
    setup_.screen->settle();
    // Without a gallery this pass gets its own NON line and the other pass is still played.
    if (!setup_.screen->focus_gallery()) {
      report_.add("NON galerie introuvable");
      continue;
    }
    // Started after the layout has settled, so that the change of view is not counted among the
    // stalls.
    measure::WindowClock clock(model_.context().scheduling);
    // Sixty presses 120 ms apart last at least 7.2 seconds at a pace of 1.
    for (int press = 0; press < 60; ++press) {
      setup_.screen->press_right();
      auto between = pause(120);
      co_await between;
    }
    // The clock runs on for a moment, so that a stall caused by the last presses is still noted.
    auto after = pause(400);
    co_await after;
    report_.add(measure::gallery_line(pass.name, clock.stop()));
    report_.write(measure::kUnderWay);
  }
  pane_settings::set_pane_grouped(model_, false, 0);
  model_.set_selected_cards({});
  pane_settings::set_pane_view(model_, PaneView::Table, 0);
  report_.write("… en cours : les fiches posées");
}

void MeasureRun::choose(const std::string& card, bool reveal) {
  // Replaces the whole selection with this one card.
  model_.set_selected_cards({card});
  if (reveal) model_.chosen().reveal(card);
}

void MeasureRun::undo_card_pane_setup() {
  // Mirrors the setup, which calls `split_panes` when there is one pane. The window's frame is put
  // back last, after the panes have changed.
  if (model_.rows().panes().size() >= 2) pane_settings::split_panes(model_);
  pane_settings::set_pane_view(model_, PaneView::Table, 0);
  model_.rows().set_always_shows_family(false);
  model_.set_selected_cards({});
  setup_.screen->restore_window();
}

// `line` belongs to the awaiting script, whose frame stays alive during the check. Each way out
// that does not throw fills it.
MeasureRun::Script MeasureRun::card_pane_check(std::string& line) {
  if (!setup_.screen->scroll_bars_take_room()) {
    line = measure::card_pane_refusal("barres superposées, rien n'est vérifié");
    co_return;
  }
  const bool can_show = toolbar_items::shows_card_pane(model_) && !model_.rows().shows_erased_fields();
  // `take_window` is asked only when a card can be shown, and nothing has been changed yet, so
  // these early ends have nothing to undo.
  if (!can_show || !setup_.screen->take_window()) {
    line = measure::card_pane_refusal("pas de fiche à droite");
    co_return;
  }
  model_.rows().set_always_shows_family(true);
  pane_settings::set_pane_view(model_, PaneView::Gallery, 0);
  if (model_.rows().panes().size() == 1) pane_settings::split_panes(model_);
  pane_settings::set_pane_view(model_, PaneView::Table, 1);
  Script turns = card_pane_turns(line);
  // Control comes back here even when the turns end early or throw, so the window is put back in
  // those cases too.
  co_await turns;
  undo_card_pane_setup();
}

MeasureRun::Script MeasureRun::card_pane_turns(std::string& line) {
  // At most one card for each picture size, kept by id because the rows may change while pictures
  // are stored.
  std::vector<std::string> cards;
  for (const CardRow& row : model_.rows().shown()) {
    if (cards.size() == kPictureSizes.size()) break;
    cards.push_back(row.id);
  }
  std::int64_t tries = 0;
  std::int64_t refused = 0;
  double largest = 0;
  for (std::size_t turn = 0; turn < cards.size(); ++turn) {
    const std::string& card = cards[turn];
    setup_.screen->set_window_height(kTallHeight);
    choose(card, false);
    auto chosen = pause(400);
    co_await chosen;
    const Field* image_field = model::appearance::thumbnail(model_.collection().fields());
    if (!image_field) {
      line = measure::card_pane_refusal("pas de champ d'image");
      co_return;
    }
    // A copy, because the pointer leads into the model's fields and the script pauses several
    // times below.
    const Field field = *image_field;
    const CardValues& values = model_.chosen().values();
    const auto held = values.find(field.id);
    // A card that has an image keeps it; the test picture goes to a card without one.
    if (held == values.end() || held->second.is_null()) {
      const auto [width, height] = kPictureSizes[turn];
      if (auto picture = setup_.screen->test_picture(width, height)) {
        card_images::put_images(model_, {ImageInput::data(std::move(*picture))}, field, card,
                                model_.collection().id());
        auto stored = until([this] { return !model_.sheets().busy(); }, now() + kBusyWait);
        co_await stored;
        auto settled = pause(400);
        co_await settled;
      }
    }
    auto before = pause(400);
    co_await before;
    const auto pane = setup_.screen->card_pane();
    if (!pane) {
      line = measure::card_pane_refusal("pas de fiche à droite");
      co_return;
    }
    // The next card, wrapping round: with four cards, the last turn goes away to the first.
    const std::string& other = cards[(turn + 1) % cards.size()];
    for (const double delta : kDeltas) {
      // The part of the window outside the scroll area is kept constant. With a window of 900, a
      // scroll area of 700 and a content of 1000, a delta of 6 gives a target of 994 and a window
      // of 900 - 700 + 994 = 1194.
      const double target = pane->document - delta;
      setup_.screen->set_window_height(pane->window - pane->scroll + target);
      const auto now_pane = setup_.screen->card_pane();
      // The window may not take the height asked for, so the pane is measured again; a point or
      // more off the target counts as refused and is not timed.
      if (!now_pane || std::abs(now_pane->scroll - target) >= 1) {
        ++refused;
        continue;
      }
      // Leaving the card and coming back shows it afresh at this height, and the pauses let that
      // work end before the processor time is read.
      choose(other, true);
      auto away = pause(350);
      co_await away;
      choose(card, true);
      auto back = pause(500);
      co_await back;
      const std::int64_t first = setup_.screen->thread_cpu_nanoseconds();
      const auto measured = pause(200);
      // Taken from the pause itself, so it follows the pace: 200 ms is 200,000,000 ns, and
      // 50,000,000 ns of work in it is a share of 0.25. The floor of 1 below avoids dividing by
      // zero when a small pace rounds the pause to 0.
      const std::int64_t period = measured.delay.count() * 1'000'000;
      co_await measured;
      const std::int64_t second = setup_.screen->thread_cpu_nanoseconds();
      largest = std::max(largest, static_cast<double>(second - first) /
                                      static_cast<double>(std::max<std::int64_t>(period, 1)));
      ++tries;
    }
  }
  // With no card shown the loop does not run, and zero tries make a NON line.
  line = measure::card_pane_line(tries, refused, largest);
}

MeasureRun::Script MeasureRun::statistics_step() {
  std::string pane_line;
  Script check = card_pane_check(pane_line);
  co_await check;
  report_.add(pane_line);
  report_.write(measure::kUnderWay);
  auto& statistics = model_.part<SourceStatistics>();
  std::vector<std::int64_t> times;
  std::vector<std::int64_t> computed;
  std::vector<std::string> failures;
  for (std::int64_t attempt = 0; attempt < kTries; ++attempt) {
    // Drops the previous result, so that the wait below cannot end at once on an old report.
    statistics.forget();
    setup_.screen->settle();
    auto rest = pause(400);
    co_await rest;
    const std::int64_t start = now();
    statistics.set_shown(true);
    auto came = until([&statistics] { return statistics.report().has_value(); }, now() + kStatisticsWait);
    co_await came;
    // The wait also ends at its deadline, so the missing report is noted with the status text of
    // that moment. These lines are added after the step's own, numbered from 1.
    if (!statistics.report())
      failures.push_back("essai " + std::to_string(attempt + 1) + " : « " + statistics.status() + " »");
    setup_.screen->settle();
    times.push_back(elapsed(start));
    computed.push_back(statistics.last_compute());
  }
  report_.record("statistiques", times, 1000, computed);
  for (const std::string& failure : failures) report_.add("NON statistiques jamais arrivées, " + failure);
  // Pictured while the statistics are still shown, before the next line hides them.
  setup_.screen->save_statistics_pictures(std::filesystem::path(report_.path()).parent_path().string());
  statistics.set_shown(false);
  // The last write has no marker, which tells a finished report from one cut short.
  report_.write(std::nullopt);
}

}  // namespace quillex::app
