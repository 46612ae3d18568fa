#pragma once

// The codes a keyboard-wedge scanner typed into a collection window, waiting for its add-from-the-web sheet:
// a code received opens the sheet, which takes the queue when it is shown and whenever it grows. A window
// that cannot add from the web now beeps and drops the code.
//
//   model.part<ScannedForWeb>().receive("9782203001169");   // queued, the sheet opens
//   std::vector<std::string> codes = model.part<ScannedForWeb>().take();
//   model.part<ScannedForWeb>().add_from_family("F2");     // the family is shown first, then the sheet opens
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class ScannedForWebChange { Codes };

class ScannedForWeb final : public NoticedPart<ScannedForWebChange> {
 public:
  explicit ScannedForWeb(AppModel& model) : model_(model) {}
  // Codes scanned for one collection are not added to another.
  void collection_closed() override {
    codes_.clear();
    awaited_.reset();
  }

  const std::vector<std::string>& codes() const { return codes_; }
  // How the platform sounds the beep.
  void set_beep(std::function<void()> beep) { beep_ = std::move(beep); }

  void receive(const std::string& text);
  // The queued codes, in arrival order; the queue is empty after.
  std::vector<std::string> take();

  // The sidebar menu of a family: the sheet opens at once when the window shows that family, else once the
  // window has shown it and read its cards, if the window can still add from the web then.
  void add_from_family(const std::string& family);

 private:
  bool shows(const std::string& family) const;
  void open_when_shown();

  AppModel& model_;
  std::optional<std::string> awaited_;
  Observers::Token shown_;
  bool watching_ = false;
  std::vector<std::string> codes_;
  std::function<void()> beep_;
};

}  // namespace quillex::app
