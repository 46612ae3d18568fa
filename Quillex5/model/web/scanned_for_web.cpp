/*
 * Queues each scanned code and has the sheet opened to collect it, with a notice whenever the
 * queue changes.
 */
#include "Quillex5/model/web/scanned_for_web.hpp"

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/sheets.hpp"

namespace quillex::app {

void ScannedForWeb::receive(const std::string& text) {
  if (!can_add_from_web(model_)) {
    if (beep_) beep_();
    return;
  }
  codes_.push_back(text);
  notices_.note(ScannedForWebChange::Codes);
  // A sheet already open learns of the code from the notice.
  if (!model_.sheets().shown(Sheet::AddingFromWeb)) model_.sheets().show(Sheet::AddingFromWeb, true);
}

std::vector<std::string> ScannedForWeb::take() {
  std::vector<std::string> taken = std::exchange(codes_, {});
  // An empty take is silent, so taking on each notice comes to rest.
  if (!taken.empty()) notices_.note(ScannedForWebChange::Codes);
  return taken;
}

}  // namespace quillex::app
