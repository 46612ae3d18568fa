// The card actions of loans and the rewrite of the loans of chosen cards.

#include "Quillex5/model/card/loans.hpp"

#include <algorithm>
#include <utility>

#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app::loans {

namespace {

// Offers and carries out lending and returning for the chosen cards. `lend` and `mark_returned`
// each hand `change` a function from the old loan to the new one; `change` runs `rewrite` in the
// background on a store of its own, then registers the undo and says the count back in the window.
// `actions` decides beforehand what to offer, reading through the window's store. Neither works
// while the trash is shown.
bool shows_trash(const AppModel& model) {
  const auto& source = model.rows().source();
  return source && source->kind == SourceKind::Trash;
}

// Strips only the leading white space, which is enough for its one use: telling a blank cell from
// one with text.
std::string loan_cell_trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? "" : text.substr(first);
}

// The rows of the family's chosen cards out of the trash, with the loan field as their one column.
std::vector<CardRow> loan_rows(CollectionStore& store, const std::string& family, const Field& field,
                               const std::set<std::string>& cards) {
  // The loan field is the only column asked for, so the first cell of a row is the loan's.
  return store.rows(family, {std::optional(field)}, cards, false, std::nullopt, std::nullopt,
                    [](double) { return std::string(); });
}

// The loans changed, and their write when there was any.
struct Rewritten {
  // None when no loan changed, as nothing is written then.
  std::optional<Writing::Attempt> attempt;
  std::int64_t count = 0;
};

Rewritten rewrite(const std::string& path, const std::set<std::string>& cards, const std::string& at,
                  const std::string& device, const Change& change) {
  // Runs in the background, so it opens its own store and works on copies, never on the window
  // model.
  CollectionStore store(path, true);
  std::set<std::string> families = store.families(std::vector<std::string>(cards.begin(), cards.end()));
  LineState lines;
  std::int64_t count = 0;
  for (const std::string& family : families) {
    const auto field = loan_field(family, store);
    if (!field) continue;
    for (const CardRow& row : loan_rows(store, family, *field, cards)) {
      // The stored line is read instead of the row's cell, because the new value has to carry the
      // other keys of the stored object.
      const auto line = store.line("values", row.id + "." + field->id);
      const JSONValue* held = line ? line->find("value") : nullptr;
      const Loan old = Loan::of(held ? std::optional(*held) : std::nullopt);
      const auto changed = change(old);
      // Cards the change does not apply to, or whose stored value would stay the same, are neither
      // written nor counted. Comparing `value()` ignores white space around the borrower: " Ann"
      // and "Ann" with equal days are the same loan.
      if (!changed || changed->value() == old.value()) continue;
      // The lines of all families gather in one state with the same time, so a single write, and
      // later a single undo, covers them all.
      card_lines::merge(lines, card_lines::value_change(device, changed->value(), row.id, field->id, at));
      ++count;
    }
  }
  if (count == 0) return {};
  return {Writing::write_once(store, std::move(lines), {}, at, device, true), count};
}

}  // namespace

std::optional<Field> loan_field(const std::string& family, CollectionStore& store) {
  for (Field& field : store.fields(family, false))
    if (field.kind() == model::schema::FieldType::Loan) return std::move(field);
  return std::nullopt;
}

Actions actions(AppModel& model, const std::set<std::string>& cards) {
  const auto& store = model.collection().store();
  if (!store || shows_trash(model) || cards.empty()) return {};
  // Above this limit the cards are not read: the families of the whole collection stand in for
  // theirs, and one with a loan field is enough to offer both actions. A return offered this way
  // may find no lent card; `rewrite` then writes nothing.
  const bool many = cards.size() > most_cards_read;
  std::set<std::string> families;
  if (many) {
    for (const Family& family : model.collection().families()) families.insert(family.id);
  } else {
    const auto read =
        attempt([&] { return store->families(std::vector<std::string>(cards.begin(), cards.end())); });
    if (!read) return {};
    families = *read;
  }
  Actions out;
  for (const std::string& family : families) {
    const auto field = attempt([&] { return loan_field(family, *store); });
    if (!field || !*field) continue;
    if (many) return {true, true};
    out.lend = true;
    // One lent card settles the answer, so the rows of further families are not read.
    if (out.mark_returned) continue;
    if (const auto rows = attempt([&] { return loan_rows(*store, family, **field, cards); }))
      out.mark_returned = std::ranges::any_of(*rows, [](const CardRow& row) {
        return !row.cells.empty() && !loan_cell_trimmed(row.cells.front()).empty();
      });
  }
  return out;
}

void change(AppModel& model, const std::set<std::string>& cards, const std::string& undo_name, Status status,
            Change change) {
  const auto collection = model.collection().id();
  if (cards.empty() || shows_trash(model) || !collection) return;
  // Texts still being typed are committed before the rewrite is handed off, so that they are not
  // left to be written after it.
  typed_text::Fields::shared().commit_all();
  const std::string path = model.context().collection_file(*collection);
  const std::string device = model.context().device_id;
  // One time, taken before the hand-off, marks every changed line.
  const std::string at = model.context().scheduling.clock->now_text();
  model.sheets().set_busy(true);
  hand_off(
      model.context().scheduling, model.weak_from_this(), new_task(),
      [=] { return attempt([&] { return rewrite(path, cards, at, device, change); }); },
      [&model, collection, undo_name, status = std::move(status)](Outcome<Rewritten> rewritten) {
        const auto held = model.hold_parts();
        auto record = std::make_shared<UndoRecord>();
        const Outcome<void> written =
            rewritten ? model.writing().take_attempt(*collection, std::move(rewritten->attempt), record)
                      : Outcome<void>(std::unexpect, rewritten.error());
        // A failure is said whichever collection is open by now; a success only while the
        // collection it was written to is still the open one.
        if (!written) {
          model.writing().set_status(
              phrases::filled("status.loanFailed", {{"error", failure_phrase(written.error())}}));
        } else if (model.collection().id() == collection) {
          // Without a write there is no undo step and no reread, but the status is still said,
          // with a count of 0.
          if (rewritten->attempt) {
            model.writing().register_undo(record, undo_name);
            model.reread();
          }
          model.writing().set_status(status(rewritten->count));
        }
        model.sheets().set_busy(false);
      });
}

bool is_late(const AppModel& model, const std::optional<JSONValue>& value) {
  return Loan::of(value).is_late(today_key(model.context().scheduling.clock->now()));
}

void lend(AppModel& model, const std::set<std::string>& cards, const std::string& borrower,
          const std::string& lent_on, const std::optional<std::string>& back_on) {
  change(
      model, cards, phrases::text("undo.lend"),
      [borrower](std::int64_t count) { return phrases::status_lent(count, borrower); },
      [=](const Loan& loan) { return std::optional(loan.lent(borrower, lent_on, back_on)); });
}

// `returned` gives none for a card that is not lent, so with five cards chosen and two of them
// lent, two are written and the status says 2.
void mark_returned(AppModel& model, const std::set<std::string>& cards) {
  change(
      model, cards, phrases::text("undo.returned"),
      [](std::int64_t count) { return phrases::status_returned(count); },
      [](const Loan& loan) { return loan.returned(); });
}

}  // namespace quillex::app::loans
