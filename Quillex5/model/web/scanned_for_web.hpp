#pragma once

// The codes a keyboard-wedge scanner typed into a collection window, waiting for its add-from-the-web sheet:
// a code received opens the sheet, which takes the queue when it is shown and whenever it grows. A window
// that cannot add from the web now beeps and drops the code.
//
//   model.part<ScannedForWeb>().receive("9782203001169");   // queued, the sheet opens
//   std::vector<std::string> codes = model.part<ScannedForWeb>().take();
//
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class ScannedForWebChange { Codes };

class ScannedForWeb final : public NoticedPart<ScannedForWebChange> {
 public:
  explicit ScannedForWeb(AppModel& model) : model_(model) {}
  // Codes scanned for one collection are not added to another.
  void collection_closed() override { codes_.clear(); }

  const std::vector<std::string>& codes() const { return codes_; }
  // How the platform sounds the beep.
  void set_beep(std::function<void()> beep) { beep_ = std::move(beep); }

  void receive(const std::string& text);
  // The queued codes, in arrival order; the queue is empty after.
  std::vector<std::string> take();

 private:
  AppModel& model_;
  std::vector<std::string> codes_;
  std::function<void()> beep_;
};

}  // namespace quillex::app
