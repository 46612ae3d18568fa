// The sheets a window shows and its busy state.

#include "Quillex5/model/window/sheets.hpp"

namespace quillex::app {

// Changes the window's busy state and its open sheets, noting a change only when a value or the
// set really differs, so repeated calls stay silent.
void Sheets::set_busy(bool busy) {
  if (replace_value(busy_, busy ? Busy::working : Busy::idle)) notices_.note(SheetsChange::Busy);
}

void Sheets::start_making_collection() {
  if (replace_value(busy_, Busy::making_collection)) notices_.note(SheetsChange::Busy);
}

void Sheets::show(Sheet sheet, bool shown) {
  // Closing this sheet is never refused, and the other sheets open even while busy.
  if (shown && sheet == Sheet::CreatingCollection && busy()) return;
  const bool changed = shown ? shown_.insert(sheet).second : shown_.erase(sheet) > 0;
  if (changed) notices_.note(SheetsChange::Shown);
}

void Sheets::edit_appearance(std::optional<std::string> collection) {
  if (replace_value(appearance_editing_, std::move(collection))) notices_.note(SheetsChange::Shown);
}

}  // namespace quillex::app
