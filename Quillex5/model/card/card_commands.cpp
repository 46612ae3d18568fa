// The commands of the chosen cards, the floating card, and the edit of several cards: what they hold, read
// for the editor, and the edit made by the core for all of them, written in one transaction as one undo step.

#include "Quillex5/model/card/card_commands.hpp"

#include <algorithm>

#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

// Routes the commands of the chosen cards to the pane's card, the floating panel or the editor of
// several cards, and keeps the panel in step with the window. The choice decides: one card opens
// in the panel, two or more open the editor, and with the pane hidden the panel takes the Edit
// command first. An edit of several cards goes through a store kept between edits, on a task that
// also reads the changed cells back; its callback then updates undo, editor and rows. When the
// store is reopened, `store_reopening` must come before `store_reopened`, which uses what the
// first one saved.
CardCommands::CardCommands(AppModel& model)
    : model_(model), pane_card_(std::make_unique<WindowCardSource>(model)) {
  following_ = model_.chosen().observe([this](ChosenChanges changed) {
    // Other changes of the chosen cards, such as their values, do not move the panel to another
    // card.
    if (changed.has(ChosenChange::Cards)) follow_choice();
  });
}

// Defined here because the header only declares `CardSource`, and the `unique_ptr` needs the whole
// type to delete it.
CardCommands::~CardCommands() = default;

std::shared_ptr<CardCommands> CardCommands::of(const std::shared_ptr<AppModel>& model) {
  return {model, &model->part<CardCommands>()};
}

void CardCommands::collection_closed() {
  // Let go before the early return, so it happens with or without a floating card. A write under
  // way has its own share of the store and can finish.
  edit_store_.reset();
  if (!floating_card_) return;
  floating_card_.reset();
  notices_.note(CardCommandsChange::Floating);
}

void CardCommands::collection_reread() {
  // None stands for whatever card the panel shows.
  reload_floating_card(std::nullopt);
  if (model_.chosen().multi_editing()) summarize_chosen();
}

void CardCommands::day_turned() {
  if (floating_card_ && !floating_card_->editing_card()) floating_card_->reload(true);
}

void CardCommands::store_reopening() {
  edit_store_.reset();
  // Taken before the store changes, as the older side of the comparison made in `store_reopened`.
  in_pane_.emplace(pane_card_->card_values(), pane_card_->card_items());
  // Without a floating card this must end up empty, or values from an earlier reopening would be
  // used.
  in_panel_.reset();
  if (floating_card_) in_panel_.emplace(floating_card_->card_values(), floating_card_->card_items());
}

void CardCommands::store_reopened() {
  if (in_pane_) rebase_edition(*pane_card_, in_pane_->first, in_pane_->second);
  // A panel made between the two calls has no earlier values, so it is left alone.
  if (floating_card_ && in_panel_) rebase_edition(*floating_card_, in_panel_->first, in_panel_->second);
  // Cleared after use, so these values cannot be applied to a later reopening.
  in_pane_.reset();
  in_panel_.reset();
}

FloatingCard& CardCommands::make_floating_card() {
  // Made once and then reused; observers hear of it only when it is made.
  if (!floating_card_) {
    floating_card_ = FloatingCard::make(model_.shared_from_this());
    notices_.note(CardCommandsChange::Floating);
  }
  return *floating_card_;
}

void CardCommands::show_floating_card(const std::string& card) {
  FloatingCard& floating = make_floating_card();
  // Asking again for the card an open panel already shows does not load it anew. Otherwise the
  // card is set before the panel appears.
  if (floating.shown_card() != card || !model_.sheets().shown(Sheet::FloatingPanel)) floating.show(card);
  model_.sheets().show(Sheet::FloatingPanel, true);
}

void CardCommands::close_floating_card() { model_.sheets().show(Sheet::FloatingPanel, false); }

void CardCommands::reload_floating_card(const std::optional<std::string>& card) {
  if (floating_card_ && (!card || floating_card_->shown_card() == card)) floating_card_->reload(false);
}

void CardCommands::follow_choice() {
  // `card_shown` has three states, and only an explicit false counts as a hidden pane; when it is
  // not set the pane counts as shown.
  if (floating_card_ && model_.sheets().shown(Sheet::FloatingPanel) &&
      model_.rows().view_settings().card_shown == std::optional<bool>(false))
    floating_card_->follow(model_.chosen().selected());
}

std::vector<std::string> CardCommands::pile_images() const {
  std::vector<std::string> names;
  const auto& images = model_.rows().images();
  for (const std::string& card : model_.chosen().selected()) {
    if (names.size() == 4) break;
    // A card without an image takes no place: if c2 of c1 to c6 has none, the pile is c1, c3, c4
    // and c5.
    if (const auto found = images.find(card); found != images.end()) names.push_back(found->second);
  }
  return names;
}

std::vector<Family> CardCommands::named_families() const {
  const auto& families = model_.chosen().families();
  if (!families) return {};
  std::vector<Family> named;
  for (const Family& family : *families)
    if (families->size() >= 2 || model_.rows().columns().shows_family(family.id)) named.push_back(family);
  return named;
}

bool CardCommands::can_open_chosen() const {
  return !model_.chosen().selected().empty() && !model_.sheets().shown(Sheet::Building);
}

void CardCommands::open_chosen() {
  // This also guarantees that at least one card is chosen, which taking the first one below relies
  // on.
  if (!can_open_chosen()) return;
  if (model_.chosen().selected().size() >= 2)
    start_multi_edit();
  else
    show_floating_card(*model_.chosen().selected().begin());
}

// A panel with a selection count of its own is not a target; the command then falls to the chosen
// cards.
bool CardCommands::panel_is_edit_target() const {
  return floating_card_ && floating_card_->shown_card() && model_.sheets().shown(Sheet::FloatingPanel) &&
         model_.rows().view_settings().card_shown == std::optional<bool>(false) &&
         !floating_card_->selection_count();
}

bool CardCommands::can_edit() const {
  return !model_.sheets().shown(Sheet::Building) && !model_.chosen().selected().empty();
}

bool CardCommands::can_toggle_editing() const {
  const Sheets& sheets = model_.sheets();
  // Asked first, as in `edit_command`, so that the command is enabled for the same card it will
  // act on.
  if (panel_is_edit_target()) return !sheets.shown(Sheet::Building);
  const ChosenCards& chosen = model_.chosen();
  const std::size_t count = chosen.selected().size();
  const bool building = sheets.shown(Sheet::Building);
  if (count >= 2) return !building;
  if (count == 0 || building) return false;
  const SourceRows& rows = model_.rows();
  const bool pane_shown = rows.view_settings().card_shown != std::optional<bool>(false) &&
                          !sheets.shown(Sheet::Statistics) && !rows.shows_erased_fields() &&
                          rows.source().has_value();
  // A single card can only be edited where it is seen: statistics, the erased fields or a missing
  // source take the pane's place.
  if (!pane_shown) return false;
  // Starting is always possible from here on; the tests below concern only ending an edition.
  if (!chosen.editing()) return true;
  const auto& entry = chosen.edition();
  // Ending is offered when there is something to end with: no edition of this card, values or
  // items that differ from its snapshot, text typed but not committed, or writes still unsaved. An
  // untouched edition gives false.
  return !entry || entry->card != chosen.shown_card() || entry->values != chosen.values() ||
         entry->items != chosen.items() || typed_text::Fields::shared().differs(entry->card) ||
         !model_.writing().unsaved().empty();
}

void CardCommands::edit_command() {
  // The panel's first width is compact.
  if (panel_is_edit_target()) {
    // A card already being edited is toggled out; otherwise editing starts in its first field.
    if (floating_card_->editing_card())
      floating_card_->toggle_editing();
    else
      floating_card_->start_editing_first_field(true);
    return;
  }
  if (model_.chosen().selected().size() >= 2)
    start_multi_edit();
  else
    model_.chosen().toggle_editing();
}

bool CardCommands::can_start_multi_edit() const {
  return !model_.sheets().shown(Sheet::Building) && model_.chosen().selected().size() >= 2;
}

void CardCommands::start_multi_edit() {
  if (!can_start_multi_edit()) return;
  const auto held = model_.hold_parts();
  // The editor opens at once, and the summary fills in when its read comes back.
  model_.chosen().start_multi_edit();
  summarize_chosen();
}

std::string CardCommands::collection_file() const {
  const auto& id = model_.collection().id();
  return id ? model_.context().collection_file(*id) : std::string();
}

void CardCommands::summarize_chosen() {
  model_.chosen().summarize(collection_file(), [this](const core_services::ChosenCards& read) {
    const auto held = model_.hold_parts();
    OpenCollection& collection = model_.collection();
    // Switching family comes first, because the list below is taken from the collection
    // afterwards.
    if (read.families.size() == 1 &&
        (!collection.family() || collection.family()->id != read.families.front()))
      collection.show_family(read.families.front());
    std::vector<Family> families;
    for (const Family& family : collection.families())
      if (std::ranges::find(read.families, family.id) != read.families.end()) families.push_back(family);
    model_.chosen().take_summary(read.summary, read.common, std::move(families));
  });
}

std::optional<EditedCells> CardCommands::edited_cells(const std::set<std::string>& fields,
                                                      std::size_t cards) const {
  const SourceRows& rows = model_.rows();
  if (!rows.source()) return std::nullopt;
  // The last argument tells whether more than half the rows are edited: 30 cards of 50 rows give
  // 60 > 50, true; 25 of 50 give false.
  return EditedCells::of(*rows.source(), model_.current_list(), rows.row_columns(), fields,
                         model_.context().library->currency(), 2 * cards > rows.all().size());
}

void CardCommands::apply_multi_edit() {
  ChosenCards& chosen = model_.chosen();
  // A copy, since the pending edit can change while the write runs.
  const MultiEdit edit = chosen.multi_edit();
  const auto collection = model_.collection().id();
  if (edit.is_empty() || !collection) return;
  const std::vector<std::string> cards(chosen.selected().begin(), chosen.selected().end());
  const auto count = static_cast<std::int64_t>(cards.size());
  const std::string path = model_.context().collection_file(*collection);
  const std::string device = model_.context().device_id;
  const std::string at = model_.context().scheduling.clock->now_text();
  const auto held = model_.hold_parts();
  model_.sheets().set_busy(true);
  chosen.set_multi_edit_failure(std::nullopt);
  model_.writing().set_status(phrases::status_editing(count));
  // Reused as long as the path is the same; another collection's file gets a store of its own.
  if (!edit_store_ || edit_store_->path() != path) edit_store_ = std::make_shared<KeptStore>(path);
  // The rows as read change only in the edited cells, where the plan says so: those are read after the
  // write on the connection that wrote them, whose pages and numbers are at hand.
  auto edited = edited_cells(edit.fields(), cards.size());
  // Carries the result of the write and the cells read after it back together. `cells` stays none
  // when there was no plan, the write failed or the read failed.
  struct Tried {
    Outcome<Writing::Attempt> attempt;
    std::optional<std::vector<CardRow>> cells;
  };
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [edit, cards, chosen_cards = chosen.selected(), store = edit_store_, at, device, edited] {
        std::optional<std::vector<CardRow>> cells;
        auto tried = attempt([&] {
          return Writing::write_once(
              [&] {
                return store->with([&](CollectionStore& kept) {
                  auto written = kept.edit_cards(edit, cards, at, device);
                  if (written && edited) {
                    // The read has its own `attempt`, so failing here does not turn a finished
                    // write into a failed one.
                    if (auto read = attempt([&] { return edited->read(kept, chosen_cards); }))
                      cells = std::move(*read);
                  }
                  return written;
                });
              },
              at);
        });
        return Tried{std::move(tried), std::move(cells)};
      },
      [this, collection, count, edited](Tried tried) {
        Outcome<Writing::Attempt>& attempt = tried.attempt;
        const auto held = model_.hold_parts();
        Writing& writing = model_.writing();
        ChosenCards& chosen = model_.chosen();
        auto record = std::make_shared<UndoRecord>();
        const Outcome<void> written = attempt ? writing.take_attempt(*collection, std::move(*attempt), record)
                                              : Outcome<void>(std::unexpect, attempt.error());
        // The editor stays open with the pending edit in it, and shows the same text as the status
        // line.
        if (!written) {
          std::string failure =
              phrases::filled("status.editFailed", {{"error", failure_phrase(written.error())}});
          writing.set_status(failure);
          chosen.set_multi_edit_failure(std::move(failure));
          model_.sheets().set_busy(false);
          return;
        }
        // If the window has moved on to another collection, only the busy mark below is still
        // cleared.
        if (model_.collection().id() == collection) {
          writing.register_undo(record, phrases::text("undo.editCards"));
          chosen.change_multi_edit([](MultiEdit& pending) { pending = MultiEdit{}; });
          chosen.set_multi_editing(false);
          writing.set_status(phrases::status_edited(count));
          // Both the plan and the cells can be none here, and are passed on as they are.
          model_.refresh_edited(edited, tried.cells);
          // A card being edited in the panel is not reloaded, so the edition in progress is not
          // disturbed.
          if (floating_card_ && !floating_card_->editing_card()) floating_card_->reload(true);
        }
        model_.sheets().set_busy(false);
      });
}

void CardCommands::lend(const std::set<std::string>& cards, const std::string& borrower,
                        const std::string& lent_on, const std::optional<std::string>& back_on) {
  loans::lend(model_, cards, borrower, lent_on, back_on);
}

void CardCommands::cancel_multi_edit() {
  const auto held = model_.hold_parts();
  // Nothing was written while the edit was pending, so emptying it is enough and no undo step is
  // needed.
  model_.chosen().change_multi_edit([](MultiEdit& edit) { edit = MultiEdit{}; });
  model_.chosen().set_multi_editing(false);
}

}  // namespace quillex::app
