// The screens' inputs cut from a collection window's model.
#include "Quillex5/ui/window/window_views.hpp"

#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/images/tile_pictures.hpp"

namespace quillex::app {

// Each part pointer shares the window model's reference count, so holding one part keeps the whole
// model alive. The currency goes in as a function, so the library is asked at each call and not
// just once here.
StatsParts stats_parts(const std::shared_ptr<AppModel>& model) {
  return {shared_part(model, model->part<SourceStatistics>()), shared_part(model, model->part<RoleReview>()),
          shared_part<const SourceRows>(model, model->rows()), model->context().scheduling,
          [model] { return model->context().library->currency(); }};
}

// The lambdas copy the model pointer and so keep the model alive; no picture or empty view is
// built until its lambda is called.
PaneViews pane_views(const std::shared_ptr<AppModel>& model) {
  return {PaneCards(model),
          ColumnCommands(model),
          PaneCommands(model),
          [model](std::function<void()> arrived) {
            return std::make_unique<TilePictures>(StoredImages::of(model), std::move(arrived));
          },
          [model](QWidget* parent) { return new PatchworkPicture(StoredImages::of(model), parent); },
          [model] {
            return new EmptyCollectionView(model->part<WindowAppearance>(), model->part<CollectionCovers>());
          },
          stats_parts(model)};
}

}  // namespace quillex::app
