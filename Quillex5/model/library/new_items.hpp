#pragma once

// The rules of the sheets that make collections and families and manage the list of collections: what the
// user has chosen and typed, when the confirming button is enabled, the lines the sheets show, and what their
// confirmation asks of the window model. The sheets themselves only draw these and forward the user's
// gestures. Main thread only (the model files are read synchronously, as the sheets come on screen).
//
//   NewCollectionForm form;
//   form.choose(models[0]);          // the name becomes the model's
//   if (form.can_create()) form.create(model);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// The name without the spaces (Unicode space separators) and tabs at either end; line breaks are kept.
std::string trimmed_name(std::string_view name);

// Asks the library for a new collection; it answers later, on the main queue, with its id or why not.
using CreationWork = std::function<void(AppLibrary&, AppLibrary::Created)>;
// Creates a collection by `work`, then opens it in the window; `cards` is how many cards the work makes, 0
// when unknown. A window gone before the answer opens nothing.
void create_collection(AppModel& model, const std::string& name, std::int64_t cards, CreationWork work);
// The work of the new-collection sheet: the model's lines (none without a model), with its sample cards and
// their images when asked.
CreationWork creation_from_model(const std::optional<AppLibrary::ModelEntry>& model, const std::string& name,
                                 bool samples);
// The work that makes the demo collection of that many cards; the status counts the cards made so far.
CreationWork demo_work(AppModel& model, std::int64_t cards);
// Puts a collection in the trash of collections, or takes it out, on its line of the list of collections.
void trash_collection(AppModel& model, const std::string& id);
void restore_collection(AppModel& model, const std::string& id);

// The detail line of a collection model's card: its first three families (then "…"), and its sample count.
std::string model_detail(const AppLibrary::ModelEntry& entry);

// What the new collection sheet holds: a model, the empty collection or nothing chosen yet, the name and the
// wish for sample cards.
struct NewCollectionForm {
  std::optional<AppLibrary::ModelEntry> chosen;
  bool empty = false;
  std::string name;
  bool with_samples = true;

  // A model, or none for the empty collection; the name becomes the model's, or empty.
  void choose(const std::optional<AppLibrary::ModelEntry>& entry);
  // The chosen model has sample cards: the switch may be used.
  bool offers_samples() const;
  bool samples_wanted() const { return with_samples && offers_samples(); }
  bool can_create() const;
  // Hands the creation to the window model, which makes and opens the collection; false when the form
  // cannot create.
  bool create(AppModel& model) const;
};

// One family of a collection model, with how many of the model's fields belong to it.
struct ModelFamily {
  std::string id;
  std::string name;
  std::int64_t fields = 0;
  bool operator==(const ModelFamily&) const = default;
};

struct ModelFamilies {
  AppLibrary::ModelEntry model;
  // By name, numbers compared by their value and case ignored.
  std::vector<ModelFamily> families;
};

// The families of every model that offers one, in the models' order. A model whose file is missing,
// unreadable or malformed is left out; so are lines that are no object or lack the member read.
std::vector<ModelFamilies> model_families(const AppLibrary& library,
                                          const std::vector<AppLibrary::ModelEntry>& models);

// The families of one model file's text, by name; none when the text is no model.
std::optional<std::vector<ModelFamily>> families_of_model(std::string_view bytes);

// Whether `a` comes before `b` as a file browser orders names: case ignored, numbers by their value.
bool natural_less(std::string_view a, std::string_view b);

// A row of the new family sheet is tagged "<model id>/<family id>"; the empty family's tag is empty.
std::string family_tag(std::string_view model, std::string_view family);
// The model and family ids of a tag, or none when it stands for the empty family.
std::optional<std::pair<std::string, std::string>> read_family_tag(std::string_view tag);

// What the new family sheet holds: the families offered, the row chosen and the name.
struct NewFamilyForm {
  std::vector<ModelFamilies> sources;
  std::string chosen;
  std::string name;

  // Starts with the empty family chosen and the default name.
  explicit NewFamilyForm(std::vector<ModelFamilies> offered);
  // A model family gives its name; the empty family gives back the default name.
  void choose(std::string tag);
  bool can_create() const { return !trimmed_name(name).empty(); }
  // Adds the family to the window's collection (nothing without one).
  void create(AppModel& model) const;
};

// Adds one family to the window's open collection: the chosen model family with its fields and layouts (the
// model's ids kept), or an empty family when none is given or the model cannot be read; the family takes
// `name`, ranks after the others and becomes the sidebar's choice, and the builder opens on it once it is
// shown. Not an undoable step.
void add_family(AppModel& model, const std::string& name, const std::optional<AppLibrary::ModelEntry>& from,
                const std::optional<std::string>& family);

// The whole days a trashed collection waits before it is erased, for a delay in seconds.
std::int64_t trash_days(std::int64_t delay_seconds);
// The long dates, in the locale, of the day of an instant text and of the day `delay_seconds` later, both in
// the device's time zone: when something went to a trash and when it leaves it. None when `trashed_at` is
// no instant text.
std::optional<std::pair<std::string, std::string>> trash_stay_days(std::string_view trashed_at,
                                                                   std::int64_t delay_seconds);
// "Deleted on {trashed}, gone for good on {leaves}" in the locale's long dates; none when `trashed_at` is
// no instant text.
std::optional<std::string> trash_dates_line(std::string_view trashed_at, std::int64_t delay_seconds);

}  // namespace quillex::app
