#pragma once

// The private-fields sheet over the site sheet: one tick per field, family by family, for what the visitors
// of the site see of each card. Its ticks change the site sheet's unsaved settings.

#include <QDialog>

#include "Quillex5/model/observation.hpp"

class QCheckBox;

namespace quillex::app {

class SiteSheetModel;

class SiteFieldsSheet final : public QDialog {
 public:
  SiteFieldsSheet(SiteSheetModel& sheet, QWidget* parent);

 private:
  void refresh();

  SiteSheetModel& sheet_;
  Observers::Token token_;
};

}  // namespace quillex::app
