#pragma once

// The measurement run: a fixed script played on one collection window that reopens its collection, sorts,
// searches, filters and groups its cards, browses the gallery twice while a `WindowClock` notes the main
// thread's stalls, checks the card pane's layout under scroll bars that take room, then opens the
// statistics three times and pictures them. Each step is timed over its tries on the window model's clock,
// judged against its limit and written into the report (measure_report.hpp) as soon as it is done, so that
// a run cut short shows where it stopped. The window is put back as the steps go: at the end it shows its
// table, ungrouped, unsorted, with no search and no chosen card.
//
// The run drives the window model through its usual operations and asks the platform, through
// `MeasureScreen`, for what only the windows know. It runs on the main queue and waits by pausing on it,
// never by holding the thread. Started by the "measure" launch argument (once per launch, then the
// application quits) or by the Help menu.
//
//   auto run = MeasureRun::start({model, screen, folder + "/measure.txt", [] { quit(); }});
//   run->stop();   // the window closes mid-way: the report keeps its last "… en cours" line

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/measure/measure_report.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// What the run asks of the windows on screen. Main thread only.
class MeasureScreen {
 public:
  virtual ~MeasureScreen() = default;
  // The computer's name; empty when the system gives none.
  virtual std::string host_name() const = 0;
  // The present date and time, numeric date and short time, in the user's locale.
  virtual std::string date_time() const = 0;
  // Lays out and draws every visible window now.
  virtual void settle() = 0;
  // Finds the first gallery of the application's windows, in their order, and gives it the keyboard;
  // false when no window holds one.
  virtual bool focus_gallery() = 0;
  // Hands one right-arrow press straight to that gallery's key handling.
  virtual void press_right() = 0;

  // Whether the style's scroll bars take room beside the content rather than float over it.
  virtual bool scroll_bars_take_room() const = 0;
  // Takes the first visible window, keeping its frame to put back; false when there is none.
  virtual bool take_window() = 0;
  // Gives that window the height, keeping its top edge, left edge and width, and lays it out now.
  virtual void set_window_height(double height) = 0;
  // Puts the kept frame back.
  virtual void restore_window() = 0;
  struct CardPane {
    double document = 0;
    double window = 0;
    double scroll = 0;
  };
  // The heights of the card pane, the rightmost visible scroll area of that window, of its content and of
  // the window; none when there is no such scroll area or it shows nothing.
  virtual std::optional<CardPane> card_pane() const = 0;
  // A JPEG of that size, all orange; none when it cannot be made.
  virtual std::optional<std::string> test_picture(double width, double height) const = 0;
  // The CPU time the main thread has used so far, in nanoseconds.
  virtual std::int64_t thread_cpu_nanoseconds() const = 0;
  // Writes a light and a dark picture of the window model's statistics into the folder; nothing without
  // statistics, and a picture that cannot be made or written is skipped.
  virtual void save_statistics_pictures(const std::string& folder) = 0;
};

// The run's filter step, which the window's benchmark plays as the run does.
struct MeasureFilter {
  // The smart list the step reads: of the family, "Genres" has "Policier" and "Année" from 1980, with the
  // first of the family's fields of each label; none when the family lacks either.
  static std::optional<CardList> list(const Family& family, const std::vector<Field>& fields);
  // One try, off the main thread: a store of its own on the base, then the list's content read as the
  // window reads a source, its search keys left for later. The number of rows; throws the store's failure.
  static std::int64_t read(const std::string& path, const std::vector<Family>& families, const CardList& list,
                           const std::string& today, const std::string& currency);
};

class MeasureRun : public std::enable_shared_from_this<MeasureRun> {
 public:
  struct Setup {
    std::shared_ptr<AppModel> model;
    std::shared_ptr<MeasureScreen> screen;
    // The report file; the statistics pictures go beside it.
    std::string report;
    // Told once the run is over, after its last write, or when its collection never became ready; not
    // told when the run is stopped.
    std::function<void()> ended;
    // Multiplies the run's pauses: a test plays the whole script in seconds at a small pace. The polls,
    // the clock's ticks and the deadlines keep their length.
    double pace = 1.0;
  };

  // Starts the run on the main queue, at its next turn.
  static std::shared_ptr<MeasureRun> start(Setup setup);
  MeasureRun(Setup setup);
  ~MeasureRun();
  MeasureRun(const MeasureRun&) = delete;
  MeasureRun& operator=(const MeasureRun&) = delete;

  bool running() const { return script_ != nullptr; }
  // Ends the run where it is: no further step, no further write, nothing told.
  void stop();
  const measure::MeasureReport& report() const { return report_; }

  // The coroutine of a script and of its parts; the awaiters the script pauses on (a pause, a wait for a
  // condition, work off the main thread) hold nothing but the run and plain values.
  struct Script;

 private:
  struct Pause;
  struct Until;
  struct Background;

  Pause pause(double milliseconds);
  // Resumes once `ready` holds, checked at once, on every change the window model tells and every 5 ms,
  // or once the deadline has passed.
  Until until(std::function<bool()> ready, std::optional<std::int64_t> deadline = std::nullopt);
  Background off_main(std::function<std::int64_t()> work);
  void start_background(std::coroutine_handle<> handle);
  // Resumes the handle after the delay; with no handle, looks at the condition waited for then and every
  // 5 ms after until it holds.
  void resume_after(Milliseconds delay, std::coroutine_handle<> handle);
  // Resumes the wait when its condition holds; whether it did.
  bool check_waiting();

  Script play();
  Script open_step();
  Script sort_steps();
  Script search_steps();
  Script filter_step();
  Script group_step();
  Script gallery_steps();
  Script card_pane_check(std::string& line);
  Script card_pane_turns(std::string& line);
  Script statistics_step();
  Script wait_for_showing();
  void choose(const std::string& card, bool reveal);
  void undo_card_pane_setup();

  std::int64_t now() const;
  std::int64_t elapsed(std::int64_t since) const { return now() - since; }

  Setup setup_;
  AppModel& model_;
  measure::MeasureReport report_;
  std::int64_t total_ = 0;
  std::unique_ptr<Script> script_;
  Delayed waking_;
  std::coroutine_handle<> waiting_;
  std::function<bool()> ready_;
  std::optional<std::int64_t> deadline_;
  Delayed background_;
  std::function<std::int64_t()> background_work_;
  std::int64_t background_result_ = 0;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
