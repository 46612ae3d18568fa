// The card commands of the sidebar's rows, and the one that waits for its row to be shown.
#include "Quillex5/model/browsing/sidebar_asks.hpp"

#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/web/web_add_state.hpp"

namespace quillex::app {

bool SidebarAsks::can_new_card() const {
  return !model_.collection().families().empty() && !model_.sheets().shown(Sheet::Building);
}

bool SidebarAsks::can_add_from_web() const { return app::can_add_from_web(model_); }

std::optional<Source> SidebarAsks::source_of(const SidebarItem& row) {
  switch (row.kind) {
    case SidebarKind::Family:
      return Source{SourceKind::Family, row.id};
    case SidebarKind::List:
      return Source{SourceKind::List, row.id};
    case SidebarKind::Collection:
      return Source{SourceKind::All, {}};
    case SidebarKind::Trash:
    case SidebarKind::ErasedFields:
      break;
  }
  return std::nullopt;
}

// The row's source decides both whether anything happens and whether the command can run now. Rows
// without a source, such as the trash, are ignored and leave a command already waiting in place.
void SidebarAsks::ask(SidebarAsk ask, const SidebarItem& row) {
  const auto source = source_of(row);
  if (!source) return;
  const SourceRows& rows = model_.rows();
  // All three must hold: a selected row whose cards are still loading has to wait like any other.
  // Running at once also drops an older waiting command, so it cannot fire later.
  if (rows.sidebar_selection() == row && rows.source() == source && !rows.loading()) {
    wait(std::nullopt);
    return run(ask);
  }
  const auto held = model_.hold_parts();
  // Recorded before the selection changes, so that source_shown finds it however soon it is
  // called.
  wait(std::pair{ask, *source});
  model_.set_sidebar_selection(row);
}

void SidebarAsks::source_shown() {
  // A copy, since the next wait clears the member before the command runs.
  const auto asked = waiting_;
  if (!asked) return;
  wait(std::nullopt);
  if (model_.rows().source() == asked->second) run(asked->first);
}

void SidebarAsks::wait(std::optional<std::pair<SidebarAsk, Source>> ask) {
  if (replace_value(waiting_, std::move(ask))) notices_.note(SidebarAsksChange::Waiting);
}

void SidebarAsks::run(SidebarAsk ask) {
  switch (ask) {
    case SidebarAsk::NewCard:
      return card_rows::new_card(model_);
    case SidebarAsk::WebAdd:
      // Asked again here because the answer may have changed while the command waited.
      if (can_add_from_web()) model_.sheets().show(Sheet::AddingFromWeb, true);
      return;
  }
}

}  // namespace quillex::app
