#pragma once

// The view of the open collection's erased fields, shown in place of the card area while the sidebar's
// "Erased fields" entry is chosen: for each field in the trash of fields, newest erasure first, its label,
// family and type, how many cards fill it with a few of its values, when it was erased and when it goes for
// good, and the button that gives it back with all its values.

#include <QScrollArea>
#include <memory>
#include <vector>

#include "Quillex5/model/builder/build_fields.hpp"

namespace quillex::app {

class ErasedFieldsView final : public QScrollArea {
 public:
  explicit ErasedFieldsView(BuildFields& fields, QWidget* parent = nullptr);

 private:
  void rebuild();

  BuildFields& fields_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
