#pragma once

// The local day a window last read what depends on it by (loans late or on time, smart lists relative to
// today, the statistics of this year), and the looks that notice the day has turned since: one at the next
// local midnight, set never more than an hour ahead, so that a change of summer time, a sleep or a clock
// set by hand is caught within the hour; and one whenever asked (the application came to the front). A
// day that differs from the one seen, later or earlier, is told once, and becomes the day seen. The looks
// wait on the main queue's delays alone: a queue run until idle ends with one set.
//
//   DayWatch day(context, [this] { read_again_what_depends_on_today(); });
//   day.start(today);  // the collection was read as of `today`
//   day.look();        // the application came to the front
//   day.stop();        // the collection was closed: nothing depends on the day

#include <functional>
#include <optional>
#include <string>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/window_context.hpp"

namespace quillex::app {

class DayWatch {
 public:
  DayWatch(const WindowContext& context, std::function<void()> turned)
      : context_(context), turned_(std::move(turned)) {}
  ~DayWatch() { stop(); }
  DayWatch(const DayWatch&) = delete;
  DayWatch& operator=(const DayWatch&) = delete;

  // Watches from `day`, the day (`today_key`) the window's reading took.
  void start(std::string day);
  void stop();
  // Tells when the day is another than the one seen; nothing while stopped.
  void look();

 private:
  void set_next_look();

  const WindowContext& context_;
  std::function<void()> turned_;
  std::optional<std::string> seen_;
  Delayed next_;
};

}  // namespace quillex::app
