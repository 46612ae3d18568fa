#pragma once

// The appearance sheet of a collection: on the left the sidebar's frame, its note and a preview; on the right
// one tile per picture of the illustration catalogue and a last one for the collection's covers. Each choice
// is written at once, so the sidebar behind follows it; Cancel (Escape) puts back what the collection had
// when the sheet appeared, Done (Return) keeps the choices.

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/images/collection_covers.hpp"
#include "Quillex5/ui/choice_tile.hpp"

class QAbstractButton;
class QButtonGroup;
class QLabel;

namespace quillex::app {

class IllustrationBox;
class IllustrationFrameView;

// One tile of the sheet's grid: the picture on a soft ground, the name below; a click or Space chooses it.
class IllustrationTile final : public ChoiceTile {
 public:
  IllustrationTile(const std::string& name, IllustrationBox* picture, std::function<void()> choose);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AppearanceSheetDialog final : public QDialog {
 public:
  // The sheet's model is the window's, made by the window for the collection; its covers are the window's.
  AppearanceSheetDialog(AppearanceSheet sheet, CollectionCovers& covers, QWidget* parent);

  AppearanceSheet& sheet() { return sheet_; }
  // The catalogue's tiles in its order, then the covers tile.
  const std::vector<IllustrationTile*>& tiles() const { return tiles_; }
  QAbstractButton* frame_button(appearance::Frame frame) const;
  QLabel* note() const { return note_; }
  IllustrationFrameView* preview() const { return preview_; }

  // Cancel and Done; both close the sheet.
  void reject() override;
  void accept() override;

 private:
  void refresh();

  AppearanceSheet sheet_;
  QLabel* title_ = nullptr;
  QButtonGroup* frames_ = nullptr;
  QLabel* note_ = nullptr;
  IllustrationFrameView* preview_ = nullptr;
  std::vector<IllustrationTile*> tiles_;
  std::vector<std::string> tile_ids_;
  Observers::Token token_;
};

}  // namespace quillex::app
