#pragma once

// What the header above a pane, the split commands and the size slider read and change: each pane's view
// (table, grid or gallery), its grouping and the field it groups by, the split into two panes, a pane's
// thumbnail size, and the statistics in place of the panes (pane_settings.hpp, pane_header.hpp).
//
//   PaneCommands panes(model);
//   panes.set_grouped(true, 0);        // grouped by the series, a shown field, or the first groupable one
//   panes.split();                     // one pane becomes two, two become the first alone
//
// It holds the window model, so that the views holding it keep the model while they live. Main thread only.
// A pane index outside the panes is ignored.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/table/pane_header.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class PaneCommands {
 public:
  explicit PaneCommands(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  const SourceRows& rows() const { return model_->rows(); }
  const Sheets& sheets() const { return model_->sheets(); }
  // What the pane's header shows, worked out afresh.
  pane_header::Header header(std::size_t pane) const { return pane_header::header_of(*model_, pane); }
  // The labels the grouping menu offers, and the one the pane groups by.
  std::vector<std::string> group_labels() const;
  std::optional<std::string> group_label(std::size_t pane) const;
  // A pane's thumbnail size.
  double size(std::size_t pane) const;
  // The title of the split command, with its access key: splitting one pane, or closing the second.
  std::string split_title() const;

  void set_view(model::views::PaneView view, std::size_t pane);
  void set_grouped(bool grouped, std::size_t pane);
  void set_group_field(const std::string& label, std::size_t pane);
  void split();
  // Shown at once, saved only with `save`: a size slider saves as it is let go.
  void set_size(double size, std::size_t pane, bool save);
  // Saves the size the pane shows.
  void keep_size(std::size_t pane);
  void show_statistics(bool shown);

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
