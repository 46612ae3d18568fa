#pragma once

// The window of a card as the card's views reach it: the changes they write to the card's fields, the typed
// text they keep as drafts and commit, the tags of a field and the texts the field holds across the
// collection, and what they read of the window beside the card (its families, currency, clock and changes
// waiting to be written). A view makes one over the source it shows at each use, so that it holds the source
// and never the window model; the writes are those of card_changes and typed_text.
//
//   CardWindow(source).set_value(JSONValue(true), field, source.shown_card());
//   draft = CardWindow(source).commit_text(draft, field, card, refusal);   // written, or refused
//
// Main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"

namespace quillex::app {

class CardWindow {
 public:
  explicit CardWindow(const CardSource& source) : model_(source.window_model()) {}

  // One undoable change of the field of the card (none: the window's single chosen card).
  void set_value(const std::optional<JSONValue>& value, const Field& field,
                 const std::optional<std::string>& card);
  // The edition's snapshot written back, as `card_changes::save_edition`; the cards put in the trash.
  bool save_edition(const CardEdition& edition, const core_services::CardContent& wrote,
                    const core_services::CardContent& arrived, const std::vector<Field>& fields);
  // What the base holds of the card now.
  core_services::CardContent stored_content(const std::string& card) const;
  // Runs `then` once what has arrived from the account is in the base, while the window lives.
  void take_in_arrived(std::function<void()> then);
  void trash(const std::set<std::string>& cards);

  // The typed text of a field, as `typed_text` keeps, commits and refuses it; a commit forgets the draft
  // once its change is kept.
  void keep_draft(const std::string& text, const Field& field, const std::string& card);
  void keep_draft_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card);
  void forget_draft(const Field& field, const std::string& card);
  std::string commit_text(const std::string& text, const Field& field, const std::string& card,
                          std::optional<typed_text::Refusal>& refusal);
  void commit_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card);
  void withdraw_refusal(std::optional<typed_text::Refusal>& refusal);
  // The tags of a field, as `typed_text` keeps, adds and removes them, and the texts known to the field.
  void keep_tag_draft(const std::string& text, const Field& field, const std::string& card);
  bool add_tags(const std::vector<std::string>& texts, const Field& field, const std::string& card);
  void remove_tag(const std::string& text, const Field& field, const std::string& card);
  void read_known_values(const Field& field, std::function<void(std::vector<typed_text::Known>)> then);

  // The window's families.
  const std::vector<Family>& families() const;
  // The currency code prices are shown in.
  std::string currency() const;
  // The stored loan value is lent and past its planned return, today by the window's clock.
  bool is_late(const std::optional<JSONValue>& value) const;
  // The window's clock, main queue and background runner: what the views' motion runs on.
  const Scheduling& scheduling() const;
  // Whether changes of the window wait to be written; `changed` is told whenever that may have changed.
  bool changes_wait() const;
  [[nodiscard]] Observers::Token observe_waiting(std::function<void()> changed) const;
  // Says on the status line, while changes wait, why an action waits for them.
  void say_while_changes_wait(std::string text);

 private:
  // The images of the card are put and read through the same window.
  friend class CardImages;

  AppModel& model_;
};

}  // namespace quillex::app
