// The edit of several chosen cards: what they hold, read for the editor, and the edit made by the core for
// all of them, written in one transaction as one undo step.

#include <utility>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// Reads what the chosen cards hold for their editor, and writes one pending edit to all of them.
// Each half starts from the open collection's file, hands the slow part on, and takes the result
// in a callback that keeps `hold_parts()` for its whole length. The write marks the sheets busy
// before it starts, and both its failed and its successful end clear that mark.
void AppModel::summarize_chosen() {
  if (!collection_.id()) {
    chosen_.summarize("", {});
    return;
  }
  chosen_.summarize(collection_file(*collection_.id()), [this](const core_services::ChosenCards& read) {
    const auto held = hold_parts();
    // Done before `families()` is walked below. Two families read, or the one already shown, leave
    // the shown family alone.
    if (read.families.size() == 1 &&
        (!collection_.family() || collection_.family()->id != read.families.front()))
      collection_.show_family(read.families.front());
    std::vector<Family> families;
    // The result keeps the collection's order, not that of the read, and an id the collection does
    // not list is dropped.
    for (const Family& family : collection_.families())
      if (std::ranges::find(read.families, family.id) != read.families.end()) families.push_back(family);
    chosen_.take_summary(read.summary, read.common, std::move(families));
  });
}

void AppModel::apply_multi_edit() {
  const MultiEdit edit = chosen_.multi_edit();
  const auto collection = collection_.id();
  if (edit.is_empty() || !collection) return;
  const std::vector<std::string> cards(chosen_.selected().begin(), chosen_.selected().end());
  const auto count = static_cast<std::int64_t>(cards.size());
  const std::string path = collection_file(*collection);
  const std::string device = device_id();
  const std::string at = scheduling().clock->now_text();
  const auto held = hold_parts();
  sheets_.set_busy(true);
  chosen_.set_multi_edit_failure(std::nullopt);
  writing_.set_status(phrases::status_editing(count));
  context_.in_background<Writing::Attempt>(
      [edit, cards, path, at, device] {
        // The lambda works on copies, so a choice or edit changed meanwhile does not alter what is
        // written.
        return Writing::write_once(
            [&] { return CollectionStore(path, true).edit_cards(edit, cards, at, device); }, at);
      },
      [this, collection, count](Outcome<Writing::Attempt> attempt) {
        const auto held = hold_parts();
        auto record = std::make_shared<UndoRecord>();
        const Outcome<void> written = attempt
                                          ? writing_.take_attempt(*collection, std::move(*attempt), record)
                                          : Outcome<void>(std::unexpect, attempt.error());
        // The pending edit and its editor stay as they are here, so the user can apply again.
        if (!written) {
          std::string failure = phrases::filled("status.editFailed", {{"error", written.error().text}});
          writing_.set_status(failure);
          chosen_.set_multi_edit_failure(std::move(failure));
          sheets_.set_busy(false);
          return;
        }
        // Another collection may have been opened during the write; its undo steps, editor and
        // rows must not take this result.
        if (collection_.id() == collection) {
          writing_.register_undo(record, phrases::text("undo.editCards"));
          chosen_.change_multi_edit([](MultiEdit& pending) { pending = MultiEdit{}; });
          chosen_.set_multi_editing(false);
          writing_.set_status(phrases::status_edited(count));
          refresh_content(false);
          if (floating_card_) floating_card_->reload(true);
        }
        sheets_.set_busy(false);
      });
}

}  // namespace quillex::app
