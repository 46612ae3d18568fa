// What an empty pane says, by the kind of source shown.

#include "Quillex5/model/window/empty_pane.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// The title and the hint test the source in the same order, so a new kind of source needs its case
// in both functions.
std::string empty_pane_title(const AppModel& window) {
  const auto& source = window.rows().source();
  if (!source) {
    // Without a source, a refusal is told with its error filled into the phrase; with none, the
    // pane speaks of there being no family.
    const auto& refusal = window.collection().refusal();
    return refusal ? phrases::filled("collection.openFailed", {{"error", *refusal}})
                   : phrases::text("family.none");
  }
  if (source && source->kind == SourceKind::List) return phrases::text("empty.listTitle");
  if (source && source->kind == SourceKind::Trash) return phrases::text("empty.trashTitle");
  // A family and all cards share this title; only the hint tells them apart.
  return phrases::text("empty.cardsTitle");
}

std::string empty_pane_hint(const AppModel& window) {
  const auto& source = window.rows().source();
  // After a refusal the hint stays empty, as the title already carries the error.
  if (!source) return window.collection().refusal() ? std::string() : phrases::text("empty.noCollectionHint");
  if (source && source->kind == SourceKind::List) {
    const auto list = window.current_list();
    // A list source whose list is not found gets the smart list's hint.
    return phrases::text(list && list->kind == model::lists::ListKind::Simple ? "empty.simpleListHint"
                                                                              : "empty.smartListHint");
  }
  if (source && source->kind == SourceKind::All) return phrases::text("empty.collectionHint");
  if (source && source->kind == SourceKind::Trash) return phrases::text("empty.trashHint");
  const auto& family = window.collection().family();
  // Without a family at hand the phrase is filled with an empty name.
  return phrases::filled("empty.familyHint", {{"family", family ? family->name : std::string()}});
}

}  // namespace quillex::app
