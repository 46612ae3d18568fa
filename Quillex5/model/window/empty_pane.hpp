#pragma once

// What an empty pane says, by the kind of source the window shows: a family, a list, all cards or the
// trash; a collection that could not be read says why.

#include <string>

namespace quillex::app {

class AppModel;

std::string empty_pane_title(const AppModel& window);
std::string empty_pane_hint(const AppModel& window);

}  // namespace quillex::app
