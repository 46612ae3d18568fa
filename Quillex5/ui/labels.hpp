#pragma once

// The headline of a sheet: its text wrapped, in bold.

#include <QFont>
#include <QLabel>
#include <string>

#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

inline QLabel* sheet_headline(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace quillex::app
