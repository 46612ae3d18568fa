#pragma once

// Text typed into a card's field before it is written. The field view keeps the change the text would make
// as a draft in the drafts base (a killed process loses nothing: the next launch writes it), and registers
// in one registry of fields holding uncommitted text, through which the application commits every typed
// text before it quits, closes a window or cancels an edition.
//
//   auto& fields = typed_text::Fields::shared();
//   fields.enrol(view_id, card, draft != original, [this] { commit(); });
//   typed_text::keep("Dune", field, card, *model);     // the draft, replaced at each pause in the typing
//   typed_text::commit("Dune", field, card, *model, refusal);   // one undoable write, or a refusal said
//
// Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::typed_text {

struct State {
  std::optional<std::string> card;
  // The field view's text differs from the value stored in the card.
  bool differs = false;
  bool operator==(const State&) const = default;
};

class Fields {
 public:
  static Fields& shared();

  // Field view id → its state; observed.
  const Observed<std::map<std::string, State>>& states() const { return states_; }
  // Stores the commit callback under the id, then the state (observers told only of a new state).
  void enrol(const std::string& id, std::optional<std::string> card, bool differs,
             std::function<void()> commit);
  void forget(const std::string& id);
  bool differs(const std::string& card) const;
  // Runs once each callback whose state names the card; callbacks may forget themselves meanwhile.
  void commit(const std::string& card);
  // Runs every callback once.
  void commit_all();

 private:
  void run(const std::vector<std::string>& ids);

  Observed<std::map<std::string, State>> states_;
  std::map<std::string, std::function<void()>> commits_;
};

// What a typed text stores in a field: no value (erased), a value, items, or nothing at all (refused).
struct Content {
  enum class Kind { Refused, Value, Items };
  Kind kind = Kind::Refused;
  std::optional<JSONValue> value;
  std::vector<std::string> items;
  bool operator==(const Content&) const = default;
};
// Empty text: no value or no items. Tags: the pieces between ";" separators, empty ones dropped. Number
// and price: "," read as ".", then the whole text as a finite C-locale number, else refused. Web address:
// the completed address. Any other type: the text itself.
Content content_of(const std::string& text, const Field& field);

// Keeps the change the text would write, without the white space around it, as the field's draft; a refused
// text keeps nothing.
void keep(const std::string& text, const Field& field, const std::string& card, AppModel& model);
// Keeps that value (none: its erasure) as the field's draft, for editors that build values of their own.
void keep_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card,
                AppModel& model);
void forget(const Field& field, const std::string& card, AppModel& model);
// A field's typed text refused on the status line: what the line says, and what it showed before the field's
// first refusal.
struct Refusal {
  std::string said;
  std::string before;
  bool operator==(const Refusal&) const = default;
};
// Writes what the text, without the white space around it, becomes as one undoable change and withdraws the
// field's refusal; or says on the status line that the text was refused, the refusal standing in `refusal`
// until it is withdrawn. Answers the text the field shows now: what was typed, a web address completed.
// The field's draft is forgotten only once nothing else is needed to keep the change (written, or queued
// with its own draft), so that a kill at any moment finds the text in one or the other; a refused text
// forgets it.
std::string commit(const std::string& text, const Field& field, const std::string& card, AppModel& model,
                   std::optional<Refusal>& refusal);
// An editor's own value (none: its erasure) written as `commit` writes a text, its draft forgotten the same
// way.
void commit_value(const std::optional<JSONValue>& value, const Field& field, const std::string& card,
                  AppModel& model);
// The status line shows again what it showed before the refusal, unless something else was said since.
void withdraw(std::optional<Refusal>& refusal, AppModel& model);
// A web address typed that the browser could not open: marked under the field while it is not edited.
bool unrecognized_address(const std::string& text, const Field& field);

// The items a card holds for a field with items; none without a store or when the read fails.
std::optional<std::vector<std::string>> items(const Field& field, const std::string& card, AppModel& model);
// Keeps as the draft the card's items with the typed tag after them; forgets it for a blank text.
void keep_tags(const std::string& text, const Field& field, const std::string& card, AppModel& model);
// Adds the texts whose folded form the card does not hold yet, the field's draft forgotten as `commit` does;
// false when the items cannot be read.
bool add_tags(const std::vector<std::string>& texts, const Field& field, const std::string& card,
              AppModel& model);
void remove_tag(const std::string& text, const Field& field, const std::string& card, AppModel& model);

// A text a tags field already holds somewhere: as shown (its most used form) and folded.
struct Known {
  std::string name;
  std::string key;
  bool operator==(const Known&) const = default;
};
// The distinct texts of the field over the cards out of the trash, the most used first, then by text; blank
// ones skipped, one per folded key. Reads through a store of its own on `path`, off the main thread.
std::vector<Known> known_values(const std::string& path, const Field& field);
// The known texts of the field in the window's collection, read as `known_values` does; `then` gets them on
// the main thread, unless the window has gone or the read failed. Nothing without an open collection.
void read_known_values(AppModel& model, const Field& field, std::function<void(std::vector<Known>)> then);
// The texts just made tags join the known ones, those of a folded key not known yet.
void add_known(std::vector<Known>& known, const std::vector<std::string>& texts);
// At most six known texts holding the typed one once folded, those that begin with it first, none the card
// holds already; none for a blank text.
std::vector<std::string> suggestions(const std::vector<Known>& known, const std::string& typed,
                                     const std::vector<std::string>& tags);
// Splits typed text into tags at every ";", each trimmed, empty ones dropped.
std::vector<std::string> tag_parts(const std::string& typed);

}  // namespace quillex::app::typed_text
