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
  if (!model_.sheets().shown(Sheet::AddingFromWeb)) model_.sheets().show(Sheet::AddingFromWeb, true);
}

std::vector<std::string> ScannedForWeb::take() {
  std::vector<std::string> taken = std::exchange(codes_, {});
  if (!taken.empty()) notices_.note(ScannedForWebChange::Codes);
  return taken;
}

void ScannedForWeb::add_from_family(const std::string& family) {
  awaited_ = family;
  if (!watching_) {
    shown_ = model_.collection().observe([this](CollectionChanges) { open_when_shown(); });
    watching_ = true;
  }
  if (!shows(family)) model_.set_sidebar_selection(SidebarItem{SidebarKind::Family, family});
  open_when_shown();
}

bool ScannedForWeb::shows(const std::string& family) const {
  const std::optional<Family>& shown = model_.collection().family();
  return shown && shown->id == family && model_.rows().source() == Source{SourceKind::Family, family};
}

void ScannedForWeb::open_when_shown() {
  if (!awaited_) return;
  if (!shows(*awaited_)) return;
  awaited_.reset();
  if (can_add_from_web(model_)) model_.sheets().show(Sheet::AddingFromWeb, true);
}

}  // namespace quillex::app
