// The screens' inputs cut from a collection window's model.
#include "Quillex5/ui/window/window_views.hpp"

namespace quillex::app {

StatsParts stats_parts(const std::shared_ptr<AppModel>& model) {
  return {shared_part(model, model->part<SourceStatistics>()), shared_part(model, model->part<RoleReview>()),
          shared_part<const SourceRows>(model, model->rows()), model->scheduling(),
          [model] { return model->library().currency(); }};
}

}  // namespace quillex::app
