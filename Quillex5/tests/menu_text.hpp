// A menu item's text as the user sees it, without the "&" of its access key.
#pragma once

#include <QAction>
#include <string>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

inline std::string seen_text(const QAction& item) {
  return phrases::without_access_key(item.text().toStdString());
}

}  // namespace quillex::app
