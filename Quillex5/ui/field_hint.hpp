#pragma once

// A hint written inside a text field, at its trailing edge, in the placeholder colour: it takes no room and
// no click, so typing and clicking reach the field under it. The caller says when it shows.
//
//   show_hint(*port, "21", settings.port == std::nullopt);

#include <string>

class QLineEdit;

namespace quillex::app {

void show_hint(QLineEdit& field, const std::string& text, bool shown);

}  // namespace quillex::app
