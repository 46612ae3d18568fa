#pragma once

// The commands of a window's chosen cards: opening them (one in the floating card panel, several in the
// editor of several cards), the Edit command wherever it acts, the edit of several cards read and written,
// and the floating card, made on first asking, that stands in for a hidden card pane. The card concern's
// views keep this part (`CardCommands::of(model)`), which keeps the window model as long as they do.
//
//   auto commands = CardCommands::of(model);
//   if (commands->can_open_chosen()) commands->open_chosen();   // the panel, or the editor of several
//   commands->show_floating_card("c1");                         // the panel opens on it
//   commands->pane_card().toggle_editing();                     // the card of the pane
//
// Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/card/kept_store.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class CardSource;
class FloatingCard;

// `Floating`: the floating card was made or let go.
enum class CardCommandsChange { Floating };

class CardCommands final : public NoticedPart<CardCommandsChange> {
 public:
  explicit CardCommands(AppModel& model);
  ~CardCommands() override;
  // The window's card commands, sharing the ownership of the window model.
  static std::shared_ptr<CardCommands> of(const std::shared_ptr<AppModel>& model);

  // The floating card shows nothing of a collection let go.
  void collection_closed() override;
  // The floating card and the edit of several cards read again.
  void collection_reread() override;
  // An edition in progress in the pane or the panel takes what changed while the store was opened again,
  // so that its Cancel never writes back over another device's change.
  void store_reopening() override;
  void store_reopened() override;
  // The floating card is read and drawn again unless it is being edited: its loan may have been due
  // yesterday.
  void day_turned() override;

  // What the card concern's views read: the chosen cards and the parts of the window their commands follow.
  ChosenCards& chosen() { return model_.chosen(); }
  const ChosenCards& chosen() const { return model_.chosen(); }
  const OpenCollection& collection() const { return model_.collection(); }
  const SourceRows& rows() const { return model_.rows(); }
  const Sheets& sheets() const { return model_.sheets(); }
  Writing& writing() { return model_.writing(); }
  const Scheduling& scheduling() const { return model_.context().scheduling; }
  // The window's chosen card, as the card pane shows it.
  CardSource& pane_card() { return *pane_card_; }

  // The images that picture the chosen cards as a pile: the first four the cards have, in the cards' order.
  std::vector<std::string> pile_images() const;
  // The families named under several chosen cards: all of those they belong to, their one family only when
  // the window names families beside their cards.
  std::vector<Family> named_families() const;

  // The card of the floating card panel; the panel shows it while `sheets().shown(Sheet::FloatingPanel)`.
  const std::shared_ptr<FloatingCard>& floating_card() const { return floating_card_; }
  FloatingCard& make_floating_card();
  // Opens the panel on the card.
  void show_floating_card(const std::string& card);
  void close_floating_card();
  // Reads the floating card again when it shows that card (or whatever it shows, for none).
  void reload_floating_card(const std::optional<std::string>& card);

  // The command of the chosen cards: one opens in the panel, several are edited together.
  bool can_open_chosen() const;
  void open_chosen();
  // The Edit command: it edits the card of the pane, or of the panel standing in for a hidden pane, or the
  // chosen cards together when there are several.
  bool can_edit() const;
  bool can_toggle_editing() const;
  void edit_command();

  // The edit of several chosen cards: none while the builder is shown.
  bool can_start_multi_edit() const;
  void start_multi_edit();
  // Reads what the chosen cards hold, counted, in the background, and shows their family when they are all
  // of one.
  void summarize_chosen();
  // Writes the pending edit to all the chosen cards in one transaction off the main thread as one undo step,
  // or says why not on the status line and under the editor.
  void apply_multi_edit();
  // What an edit of these fields on so many cards changes in the rows as read, when only their cells can
  // change: none when the source must be read again whole.
  std::optional<EditedCells> edited_cells(const std::set<std::string>& fields, std::size_t cards) const;
  // Drops the pending edit and closes the editor.
  void cancel_multi_edit();
  // Lends the cards, as one undo step reported on the status line.
  void lend(const std::set<std::string>& cards, const std::string& borrower, const std::string& lent_on,
            const std::optional<std::string>& back_on);

 private:
  // The panel stands in for a hidden card pane: it follows the choice.
  void follow_choice();
  // With the card pane hidden, the edit command acts on the card the floating panel shows.
  bool panel_is_edit_target() const;
  std::string collection_file() const;

  AppModel& model_;
  std::unique_ptr<CardSource> pane_card_;
  std::shared_ptr<FloatingCard> floating_card_;
  Observers::Token following_;
  // What the pane's and the panel's cards held before the store was opened again.
  std::optional<std::pair<CardValues, CardItems>> in_pane_;
  std::optional<std::pair<CardValues, CardItems>> in_panel_;
  // The store the edits of several cards write through, kept from one to the next.
  std::shared_ptr<KeptStore> edit_store_;
};

}  // namespace quillex::app
