#pragma once

// The models' UTF-8 texts as the widgets take them.

#include <QString>
#include <string>

namespace quillex::app {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace quillex::app
