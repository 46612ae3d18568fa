#pragma once

// What the screens of a collection window take, cut from its window model here and nowhere else: the parts
// and concern interfaces the views show. Each holds the window model, so that it lives as long as the views
// that hold them.
//
//   new RoleProposalSheet(shared_part(model, model->part<RoleReview>()), window);
//   StatsView pane(stats_parts(model));
//   auto* panes = new PaneArea(pane_views(model));

#include <memory>

#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/ui/statistics/stats_parts.hpp"
#include "Quillex5/ui/table/pane_views.hpp"

namespace quillex::app {

// A part of the window model as a view holds it.
template <class Part>
std::shared_ptr<Part> shared_part(const std::shared_ptr<AppModel>& model, Part& part) {
  return std::shared_ptr<Part>(model, &part);
}

StatsParts stats_parts(const std::shared_ptr<AppModel>& model);
PaneViews pane_views(const std::shared_ptr<AppModel>& model);

}  // namespace quillex::app
