/*
 * Reads and writes the category kept on a family's line in the store, and turns category codes
 * into display names. A write goes through the window's undoable writing and is followed by a
 * reread of the model.
 */
#include "Quillex5/model/web/web_category.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

std::optional<std::string> web_category(const AppModel& model, const std::string& family) {
  const std::shared_ptr<CollectionStore>& store = model.collection().store();
  if (!store) return std::nullopt;
  try {
    const std::optional<JSONValue> line = store->line("families", family);
    if (!line) return std::nullopt;
    const JSONValue* value = line->find("category");
    if (!value || !value->as_string()) return std::nullopt;
    return *value->as_string();
  } catch (const bridge::BaseProblem&) {
    // A base that cannot be read counts as having no category; other exceptions pass through to
    // the caller.
    return std::nullopt;
  }
}

void set_web_category(AppModel& model, const std::optional<std::string>& category,
                      const std::string& family) {
  LinePatch patch;
  patch.set("families", family, "category",
            category ? std::optional<JSONValue>(JSONValue(*category)) : std::nullopt);
  model.writing().write_undoable(LineState{}, patch, model.context().scheduling.clock->now_text(),
                                 phrases::text("build.category"));
  model.reread();
}

const std::vector<std::string>& web_categories() {
  static const std::vector<std::string> categories = bridge::webCategories();
  return categories;
}

std::string web_category_name(const std::string& category) {
  // Only known codes become phrase keys: comics looks up web.category.comics, while an unknown
  // code is returned as it is, without a lookup.
  for (const std::string& known : web_categories()) {
    if (known == category) return phrases::text("web.category." + category);
  }
  return category;
}

}  // namespace quillex::app
