// The panes' views, grouping, split and sizes as their header and commands change them.

#include "Quillex5/model/table/pane_commands.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"

namespace quillex::app {

std::vector<std::string> PaneCommands::group_labels() const {
  return pane_settings::group_field_labels(*model_);
}

// None when the pane has no label to give, so callers need a fallback text, as
// GroupRenaming::rename_hint has.
std::optional<std::string> PaneCommands::group_label(std::size_t pane) const {
  return pane_settings::group_label(*model_, pane);
}

double PaneCommands::size(std::size_t pane) const { return pane_settings::pane_size(*model_, pane); }

std::string PaneCommands::split_title() const {
  // True with two panes or more, which picks the title for closing instead of splitting.
  return shared_texts::split(model_->rows().panes().size() > 1);
}

void PaneCommands::set_view(model::views::PaneView view, std::size_t pane) {
  pane_settings::set_pane_view(*model_, view, pane);
}

void PaneCommands::set_grouped(bool grouped, std::size_t pane) {
  pane_settings::set_pane_grouped(*model_, grouped, pane);
}

void PaneCommands::set_group_field(const std::string& label, std::size_t pane) {
  pane_settings::set_pane_group_field(*model_, label, pane);
}

void PaneCommands::split() { pane_settings::split_panes(*model_); }

void PaneCommands::set_size(double size, std::size_t pane, bool save) {
  pane_settings::set_pane_size(*model_, size, pane, save);
}

// Reads back the size now shown and sets it again with saving on. A slider can call set_size(140,
// pane, false) and then set_size(160, pane, false) while it moves; keep_size then saves 160 alone.
void PaneCommands::keep_size(std::size_t pane) { set_size(size(pane), pane, true); }

// Goes through the model's statistics part, not the pane settings, and takes no pane because the
// statistics stand in place of all panes.
void PaneCommands::show_statistics(bool shown) { model_->part<SourceStatistics>().set_shown(shown); }

}  // namespace quillex::app
