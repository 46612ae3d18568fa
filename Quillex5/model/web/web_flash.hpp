#pragma once

// The flash of a basket line whose code has just settled: lit at once, dark after 150 ms, faded for 600 ms,
// twice. Only a line whose scan settled less than a second before it is shown flashes; its colour warns when
// the scan's outcome does (nothing found, several results, no source answered).
//
//   WebFlash flash(scheduling.main, [row](bool lit) { row->set_lit(lit); });
//   if (state.scans().settled_lately(line, clock.now())) flash.start();
//
// Main thread only. Cancelling, or the flash going away, ends it dark.

#include <cstdint>
#include <functional>
#include <memory>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

// Whether a code line of this outcome is drawn as a warning.
bool web_outcome_warns(WebScanOutcome::Kind kind);

class WebFlash {
 public:
  WebFlash(std::shared_ptr<MainQueue> main, std::function<void(bool)> lit)
      : main_(std::move(main)), lit_(std::move(lit)) {}
  WebFlash(const WebFlash&) = delete;
  WebFlash& operator=(const WebFlash&) = delete;
  ~WebFlash() { wait_.cancel(); }

  void start();
  void cancel();
  bool lit() const { return lit_now_; }

 private:
  void step(int left);
  void set(bool lit);

  std::shared_ptr<MainQueue> main_;
  std::function<void(bool)> lit_;
  Delayed wait_;
  bool lit_now_ = false;
};

}  // namespace quillex::app
