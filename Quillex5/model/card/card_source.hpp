#pragma once

// One card as every view that shows or edits it reads it: the card of a collection window (the single chosen
// card of its chosen-cards part) or the card of a floating card panel. Views hold a `CardSource` and never
// ask where the card comes from; what they change of the card, and read of its window beside it, goes through
// the card's window (`CardWindow`, card_window.hpp) and its images (`CardImages`, images/card_images.hpp).
//
//   WindowCardSource pane(*model);            // the chosen card of the window
//   auto floating = FloatingCard::make(model); // a card of its own, read through the window's store
//   floating->show("card-id");
//   if (edition_changed(pane)) ...            // the edition operations work on either
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// What a card source tells its views: something they show may have changed, or the card was read anew and
// the views of its reading rebuild.
enum class CardNotice { Changed, Reread };

class CardSource {
 public:
  virtual ~CardSource() = default;

  virtual std::optional<std::string> shown_card() const = 0;
  virtual std::optional<std::string> card_family_id() const = 0;
  // The family's fields out of the trash, in the base's order.
  virtual const std::vector<Field>& card_fields() const = 0;
  virtual const CardValues& card_values() const = 0;
  virtual const CardItems& card_items() const = 0;
  virtual bool editing_card() const = 0;
  virtual const std::optional<CardEdition>& edition_entry() const = 0;
  virtual void set_edition_entry(std::optional<CardEdition> edition) = 0;
  virtual const std::optional<std::string>& edit_focus() const = 0;
  virtual void set_edit_focus(std::optional<std::string> field) = 0;
  virtual const std::optional<CardTabChoice>& chosen_tab() const = 0;
  virtual void set_chosen_tab(std::optional<CardTabChoice> choice) = 0;
  // The layout to draw the card with: the stored one or the plain one, kept to the existing fields.
  virtual CardLayout layout(bool compact) const = 0;
  virtual void toggle_editing() = 0;
  virtual void start_editing(const std::optional<std::string>& focus) = 0;

  // Calls `notice` whenever anything above may have changed, while the tokens are kept.
  virtual std::vector<Observers::Token> observe(const std::function<void(CardNotice)>& notice) const = 0;
  // The same source reached again once a wait is over: nullptr once it or its window is gone.
  virtual std::function<CardSource*()> later() = 0;

 private:
  // The window model the card is read and written through, reached only through the card's window.
  friend class CardWindow;
  virtual AppModel& window_model() const = 0;
};

// Shared reads of every card source.
//
// The display text of the card's value for the field; none when the card holds none.
std::optional<std::string> value_text(const CardSource& source, const Field& field);
// The value of the first field whose role is "title"; empty when there is none.
std::string card_title(const CardSource& source);
// The family to name on the card; none when none is shown or it is not among the window's families.
std::optional<Family> shown_family(const CardSource& source);
// The stars the card gives the field: its number truncated to a whole count; 0 for anything but a finite
// number.
std::int64_t star_count(const CardSource& source, const Field& field);

// The window's chosen card as the card source of its own card pane.
class WindowCardSource final : public CardSource {
 public:
  explicit WindowCardSource(AppModel& model) : model_(model) {}

  std::optional<std::string> shown_card() const override { return chosen().shown_card(); }
  std::optional<std::string> card_family_id() const override;
  const std::vector<Field>& card_fields() const override { return model_.collection().fields(); }
  const CardValues& card_values() const override { return chosen().values(); }
  const CardItems& card_items() const override { return chosen().items(); }
  bool editing_card() const override { return chosen().editing(); }
  const std::optional<CardEdition>& edition_entry() const override { return chosen().edition(); }
  void set_edition_entry(std::optional<CardEdition> edition) override {
    model_.chosen().set_edition(std::move(edition));
  }
  const std::optional<std::string>& edit_focus() const override { return chosen().focus(); }
  void set_edit_focus(std::optional<std::string> field) override {
    model_.chosen().set_focus(std::move(field));
  }
  const std::optional<CardTabChoice>& chosen_tab() const override { return chosen().tab(); }
  void set_chosen_tab(std::optional<CardTabChoice> choice) override {
    model_.chosen().set_tab(std::move(choice));
  }
  CardLayout layout(bool compact) const override { return model_.collection().shown_layout(compact); }
  void toggle_editing() override { model_.chosen().toggle_editing(); }
  void start_editing(const std::optional<std::string>& focus) override {
    model_.chosen().start_editing(focus);
  }
  std::vector<Observers::Token> observe(const std::function<void(CardNotice)>& notice) const override;
  std::function<CardSource*()> later() override;

 private:
  AppModel& window_model() const override { return model_; }
  const ChosenCards& chosen() const { return model_.chosen(); }

  AppModel& model_;
};

// The model of a floating card panel: a card of its own, read through the window's store, which can follow
// the window's choice. The window model owns it; it holds the window model without ownership.
class FloatingCard final : public CardSource, public std::enable_shared_from_this<FloatingCard> {
 public:
  static std::shared_ptr<FloatingCard> make(const std::shared_ptr<AppModel>& app);
  explicit FloatingCard(const std::shared_ptr<AppModel>& app) : app_(app) {}
  ~FloatingCard() override;

  std::optional<std::string> shown_card() const override { return shown_card_; }
  std::optional<std::string> card_family_id() const override { return card_family_id_; }
  const std::vector<Field>& card_fields() const override { return card_fields_; }
  const CardValues& card_values() const override { return card_values_; }
  const CardItems& card_items() const override { return card_items_; }
  bool editing_card() const override { return editing_card_; }
  const std::optional<CardEdition>& edition_entry() const override { return edition_entry_; }
  void set_edition_entry(std::optional<CardEdition> edition) override;
  const std::optional<std::string>& edit_focus() const override { return edit_focus_; }
  void set_edit_focus(std::optional<std::string> field) override;
  const std::optional<CardTabChoice>& chosen_tab() const override { return chosen_tab_; }
  void set_chosen_tab(std::optional<CardTabChoice> choice) override;
  CardLayout layout(bool compact) const override;
  void toggle_editing() override;
  void start_editing(const std::optional<std::string>& focus) override;
  std::vector<Observers::Token> observe(const std::function<void(CardNotice)>& notice) const override;
  std::function<CardSource*()> later() override;
  // How many times a card was read anew in the panel: each reading is told as `Reread`.
  std::int64_t generation() const { return generation_; }

  const std::string& title() const { return title_; }
  const std::optional<CardLayout>& stored_layout() const { return layout_; }
  const std::optional<CardLayout>& stored_compact_layout() const { return compact_layout_; }

  // Shows that card: ends editing, clears the focus and reads it anew.
  void show(const std::string& card);
  // Reads the shown card again, as a new reading when asked; any failed read clears it.
  void reload(bool new_generation);
  // Follows the window's choice: shows a single other card, or ends editing for none or several.
  void follow(const std::set<std::string>& selection);
  // Starts editing on the first field of the layout's first tab that takes typed text; without one,
  // editing starts with no field focused.
  void start_editing_first_field(bool compact);
  // The number of chosen cards the panel shows in place of its card; none when it shows its card.
  std::optional<std::int64_t> selection_count() const;
  void set_editing_card(bool editing);

 private:
  AppModel& window_model() const override { return *app_.lock(); }
  // Stores the value and notes a change when it differs.
  template <class T>
  void change(T& held, std::type_identity_t<T> value) {
    if (replace_value(held, std::move(value))) notices_.note(CardNotice::Changed);
  }
  void clear();

  std::weak_ptr<AppModel> app_;
  Notices<CardNotice> notices_;
  std::optional<std::string> shown_card_;
  std::optional<std::string> card_family_id_;
  std::vector<Field> card_fields_;
  std::optional<CardLayout> layout_;
  std::optional<CardLayout> compact_layout_;
  CardValues card_values_;
  CardItems card_items_;
  bool editing_card_ = false;
  std::optional<CardEdition> edition_entry_;
  std::optional<std::string> edit_focus_;
  std::optional<CardTabChoice> chosen_tab_;
  std::int64_t generation_ = 0;
  std::string title_;
};

}  // namespace quillex::app
