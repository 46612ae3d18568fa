#pragma once

// A family's web category ("book", "comics", "video", "music", "tcg_card"): the key "category" of the
// family's line. It decides which sources the add-from-the-web sheet searches.
//
//   set_web_category(model, "comics", family);   // one undo step, "What it holds"
//   web_category(model, family);                 // "comics"

#include <optional>
#include <string>
#include <vector>

namespace quillex::app {

class AppModel;

// None without a store, a line, or a text under "category".
std::optional<std::string> web_category(const AppModel& model, const std::string& family);
// Writes the category into the family's line as one undoable change of the window; none removes the key.
void set_web_category(AppModel& model, const std::optional<std::string>& category, const std::string& family);
// The categories a family may hold, in the order they are offered; read once.
const std::vector<std::string>& web_categories();
// The localised name of a category; a text that is none of them, unchanged.
std::string web_category_name(const std::string& category);

}  // namespace quillex::app
