// The rules of the new collection, new family and collections sheets.

#include "Quillex5/model/library/new_items.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/store/collection_models.hpp"
#include "instant/instant.hpp"
#include "platform_text/utf8.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {
namespace {

using core_services::JSONValue;

// Space separators (general category Zs) and the tab.
bool is_name_space(char32_t scalar) {
  return scalar == U'\t' || scalar == U' ' || scalar == 0xA0 || scalar == 0x1680 ||
         (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

// An empty file gives an empty string, not nothing: inserting an empty buffer marks the failure on
// `read`, whose state isn't looked at. Nothing comes back when the file can't be opened.
std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream read;
  read << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return std::move(read).str();
}

// A missing member and a member that is no object both give null, so callers skip the table with a
// single test.
const JSONValue::Object* table_of(const JSONValue& state, std::string_view name) {
  const JSONValue* table = state.find(name);
  return table ? table->as_object() : nullptr;
}

// A line the sheets read: an object with at least one member.
const JSONValue::Object* line_object(const JSONValue& line) {
  const auto* object = line.as_object();
  return object && !object->empty() ? object : nullptr;
}

// Lower-cases the fresh id so that ids made here have one spelling; ids are compared byte for
// byte, as in NewFamilyForm::choose. The lambda takes an unsigned char because std::tolower is
// undefined for negative values.
std::string new_family_id() {
  std::string id = uuid::new_();
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

}  // namespace

// Moves `first` and `last` inwards one whole UTF-8 character at a time, then copies what lies
// between. A no-break space (two bytes), "Art" and a space make six bytes: `first` goes to 2,
// `last` to 5, and "Art" is left. With nothing but spaces `first` reaches `last`, the second loop
// doesn't run and the result is empty.
std::string trimmed_name(std::string_view name) {
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last) {
    const auto scalar = platform_text::utf8::decode(name, first);
    if (!is_name_space(scalar.scalar)) break;
    first += scalar.length;
  }
  while (last > first) {
    // The byte before `last` may be the tail of a longer character, so the step back has to find
    // where that character starts before decoding it.
    const std::size_t start = platform_text::utf8::previous_start(name, last);
    if (!is_name_space(platform_text::utf8::decode(name, start).scalar)) break;
    last = start;
  }
  return std::string(name.substr(first, last - first));
}

// Joins up to two parts with a middle dot and leaves out the part that has no data, so the line
// may be empty. Families A, B, C and D give "A, B, C…", the ellipsis following the third name
// directly; exactly three families give no ellipsis.
std::string model_detail(const AppLibrary::ModelEntry& entry) {
  std::vector<std::string> parts;
  if (entry.families && !entry.families->empty()) {
    std::string names;
    for (std::size_t at = 0; at < std::min<std::size_t>(3, entry.families->size()); ++at)
      names += (at ? ", " : "") + (*entry.families)[at];
    if (entry.families->size() > 3) names += "\u2026";
    parts.push_back(std::move(names));
  }
  // An absent count adds nothing, whereas a count of zero is known and gets its own phrase.
  if (entry.samples)
    parts.push_back(*entry.samples != 0 ? phrases::collection_samples(*entry.samples)
                                        : phrases::text("collection.noSamples"));
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : " \u00b7 ") + part;
  return line;
}

// Choosing sets exactly one of `chosen` and `empty`. Both are unset in a new form, which is how
// can_create() tells "nothing chosen yet" from "the empty collection". `with_samples` is left
// alone, so the user's wish survives a change of model.
void NewCollectionForm::choose(const std::optional<AppLibrary::ModelEntry>& entry) {
  chosen = entry;
  empty = !entry;
  name = entry ? entry->name : std::string();
}

bool NewCollectionForm::offers_samples() const { return chosen && chosen->samples && *chosen->samples > 0; }

bool NewCollectionForm::can_create() const { return (chosen || empty) && !trimmed_name(name).empty(); }

// True means only that the creation was handed over; a later failure shows up in the window's
// status. The trimmed name goes both to the status and to the work, and the 0 selects the status
// that names the collection instead of counting cards.
bool NewCollectionForm::create(AppModel& model) const {
  if (!can_create()) return false;
  const std::string trimmed = trimmed_name(name);
  create_collection(model, trimmed, 0, creation_from_model(chosen, trimmed, samples_wanted()));
  return true;
}

// "Unit 2" comes before "Unit 10" because digits are compared as numbers. Secondary strength
// ignores case but still tells accents apart, so "verbs" and "Verbs" are equal and neither comes
// before the other. The collator is built at a thread's first call and keeps the language of that
// moment.
bool natural_less(std::string_view a, std::string_view b) {
  // One collator per thread, in the locale values are shown in.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // By the language alone: a POSIX variant of a locale orders by code points.
    const icu::Locale language(icu::Locale(card_display::locale().c_str()).getLanguage());
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(language, status));
    // A failed creation must be caught before `made` is used. The null is then kept for the
    // thread, and its later comparisons go by bytes.
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    made->setStrength(icu::Collator::SECONDARY);
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return made;
  }();
  if (!collator) return a < b;
  UErrorCode status = U_ZERO_ERROR;
  const auto order =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return U_SUCCESS(status) ? order == UCOL_LESS : a < b;
}

// Works in two passes: it counts the field lines by their "familyId", then joins these counts to
// the family lines by key. Two fields naming "f1" in a model with families "f1" and "f2" give
// counts of 2 and 0. A count for an id that has no family line is dropped.
std::optional<std::vector<ModelFamily>> families_of_model(std::string_view bytes) {
  JSONValue model;
  try {
    model = JSONValue::read(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const JSONValue* state = model.find("state");
  // Without a "state" object the text is no model and gives nothing; with one but no usable
  // "families" table the result is an empty list.
  if (!model.as_object() || !state || !state->as_object()) return std::nullopt;
  std::map<std::string, std::int64_t, std::less<>> fields;
  if (const auto* table = table_of(*state, "fields"))
    for (const auto& [key, member] : *table)
      if (const auto* line = line_object(member.value))
        if (const JSONValue* family = line->find("familyId"); family && family->as_string())
          ++fields[*family->as_string()];
  std::vector<ModelFamily> families;
  if (const auto* table = table_of(*state, "families"))
    for (const auto& [key, member] : *table)
      if (const auto* line = line_object(member.value))
        if (const JSONValue* name = line->find("name"); name && name->as_string()) {
          const auto count = fields.find(member.key);
          families.push_back({member.key, *name->as_string(), count == fields.end() ? 0 : count->second});
        }
  // The sort is stable so that families whose names compare as equal, such as two differing only
  // by case, keep the order of the table.
  std::ranges::stable_sort(
      families, [](const ModelFamily& a, const ModelFamily& b) { return natural_less(a.name, b.name); });
  return families;
}

// Reads each model's file whole on each call, so the cost grows with the number and size of the
// models. The entry is copied beside its families, which lets NewFamilyForm find the model again
// by its id.
std::vector<ModelFamilies> model_families(const AppLibrary& library,
                                          const std::vector<AppLibrary::ModelEntry>& models) {
  std::vector<ModelFamilies> offered;
  for (const AppLibrary::ModelEntry& entry : models) {
    const auto path = library.model_path(entry.id);
    const auto bytes = path ? read_whole(*path) : std::nullopt;
    auto families = bytes ? families_of_model(*bytes) : std::nullopt;
    if (families && !families->empty()) offered.push_back({entry, std::move(*families)});
  }
  return offered;
}

// The tag is split again at its first "/", so the model id must not contain one, while the family
// id may: "m1" and "a/b" make "m1/a/b", which reads back as "m1" and "a/b".
std::string family_tag(std::string_view model, std::string_view family) {
  return std::string(model) + "/" + std::string(family);
}

std::optional<std::pair<std::string, std::string>> read_family_tag(std::string_view tag) {
  // Split once at the first "/", empty pieces dropped: exactly two pieces name a model family.
  const auto slash = tag.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view model = tag.substr(0, slash);
  const std::string_view family = tag.substr(slash + 1);
  if (model.empty() || family.empty()) return std::nullopt;
  return std::pair{std::string(model), std::string(family)};
}

NewFamilyForm::NewFamilyForm(std::vector<ModelFamilies> offered)
    : sources(std::move(offered)), name(shared_texts::new_family()) {}

// The name changes in two cases: the tag names an offered family, or it is empty. A tag that
// matches nothing offered is still stored, and the name stays as it was.
void NewFamilyForm::choose(std::string tag) {
  chosen = std::move(tag);
  if (const auto ids = read_family_tag(chosen)) {
    for (const ModelFamilies& source : sources)
      if (source.model.id == ids->first) {
        for (const ModelFamily& family : source.families)
          if (family.id == ids->second) {
            name = family.name;
            return;
          }
        break;
      }
  }
  if (chosen.empty()) name = shared_texts::new_family();
}

// Turns the tag back into a model entry and a family id. If the model isn't among `sources`,
// `from` stays empty and add_family makes an empty family, as it needs both.
void NewFamilyForm::create(AppModel& model) const {
  std::optional<AppLibrary::ModelEntry> from;
  std::optional<std::string> family;
  if (const auto ids = read_family_tag(chosen)) {
    for (const ModelFamilies& source : sources)
      if (source.model.id == ids->first) {
        from = source.model;
        break;
      }
    family = ids->second;
  }
  add_family(model, trimmed_name(name), from, family);
}

void add_family(AppModel& model, const std::string& name, const std::optional<AppLibrary::ModelEntry>& from,
                const std::optional<std::string>& family) {
  if (!model.collection().store()) return;
  // This one time text stamps the lines taken from the model, the family's own update and the
  // write itself.
  const std::string at = model.context().scheduling.clock->now_text();
  core_services::LineState change;
  if (from && family)
    if (const auto path = model.context().library->model_path(from->id))
      if (const auto bytes = read_whole(*path)) {
        try {
          change = core_services::CollectionModels::lines(*bytes, at, model.context().device_id, false,
                                                          std::set<std::string>{*family});
        } catch (const std::exception&) {
          // Lines that can't be read are dropped whole, and the code goes on with an empty family
          // under the typed name.
          change = {};
        }
      }
  // Indexing creates the table when the model gave none, which is the empty family's case. The id
  // is the key of the model's family line when there is one, otherwise a new one.
  auto& families = change.tables["families"];
  const std::string id = families.empty() ? new_family_id() : families.begin()->first;
  // One more than the highest rank in use, not the number of families: ranks 1, 2 and 5 give 6.
  // The first family of a collection gets 1.
  double rank = 1;
  if (const auto& known = model.collection().families(); !known.empty())
    rank = std::ranges::max(known, {}, &core_services::Family::rank).rank + 1;
  // Starts from the model's own line so that its other members are kept; only the four set below
  // are replaced.
  JSONValue line =
      families.contains(id) && families[id].as_object() ? families[id] : JSONValue(JSONValue::Object{});
  auto* members = line.as_object();
  members->set("name", JSONValue(name));
  members->set("rank", JSONValue(rank));
  members->set("updatedAt", JSONValue(at));
  members->set("updatedBy", JSONValue(model.context().device_id));
  // `members` points into `line`, so this move has to come after the last set().
  families[id] = std::move(line);
  {
    const auto held = model.hold_parts();
    model.writing().write(change, core_services::LinePatch{}, at, nullptr);
    // The families are read again after the write and before the row is chosen below, so the
    // collection has been told of the new family by then.
    model.collection().read_families();
  }
  // The builder opens on the family once the window has read it: shown now, or read again when shown
  // already (a model family added again over the one of the same id).
  model.sheets().build_when_shown(id);
  const SidebarItem row{SidebarKind::Family, id};
  if (model.rows().sidebar_selection() == row)
    model.read_source({SourceKind::Family, id});
  else
    model.set_sidebar_selection(row);
}

// Whole division drops a part day: 2,592,000 seconds give 30, 100,000 give 1, and anything from 0
// to 86,399 gives 0.
std::int64_t trash_days(std::int64_t delay_seconds) { return delay_seconds / 86'400; }

// The delay is added as elapsed time in milliseconds, and only then is each instant turned into a
// day. With 2,592,000 seconds, something trashed at noon on 1 June leaves on 1 July. A day that
// can't be formatted is shown as its plain key.
std::optional<std::pair<std::string, std::string>> trash_stay_days(std::string_view trashed_at,
                                                                   std::int64_t delay_seconds) {
  const auto trashed = instant::milliseconds(trashed_at);
  if (!trashed) return std::nullopt;
  const auto day = [](std::int64_t milliseconds) {
    const std::string key = today_key(milliseconds);
    return card_display::format_day(key).value_or(key);
  };
  return std::pair(day(*trashed), day(*trashed + delay_seconds * 1000));
}

std::optional<std::string> trash_dates_line(std::string_view trashed_at, std::int64_t delay_seconds) {
  const auto days = trash_stay_days(trashed_at, delay_seconds);
  if (!days) return std::nullopt;
  return phrases::collection_trash_dates(days->first, days->second);
}

// Shows the busy state and the status at once, then posts the work to the main queue, so it runs
// after this call has returned. The work reports through `answered`, which ends the busy state,
// sets the final status and, on success, selects the new collection.
void create_collection(AppModel& model, const std::string& name, std::int64_t cards, CreationWork work) {
  const auto held = model.hold_parts();
  model.sheets().start_making_collection();
  model.writing().set_status(cards > 0 ? phrases::status_creating_cards(cards)
                                       : phrases::filled("status.creating", {{"name", name}}));
  // The posted task and the answer hold the window weakly, so neither keeps it alive; each locks
  // it again and stops if it is gone.
  std::weak_ptr<AppModel> weak = model.weak_from_this();
  model.context().scheduling.main->post([weak, name, work = std::move(work)] {
    const auto self = weak.lock();
    if (!self) return;
    // Taken when the work starts, so the time shown leaves out the wait in the queue.
    const std::int64_t started = self->context().scheduling.clock->now();
    const auto answered = [weak, name, started](std::expected<std::string, std::string> made) {
      const auto self = weak.lock();
      if (!self) return;
      {
        // This hold ends with its block, before the new collection is selected.
        const auto held = self->hold_parts();
        self->sheets().set_busy(false);
        self->writing().set_status(
            made ? phrases::status_created(name, self->context().elapsed_text(started))
                 : phrases::filled("collection.createFailed", {{"error", made.error()}}));
      }
      if (made) self->set_sidebar_selection(SidebarItem{SidebarKind::Collection, *made});
    };
    // A work that throws instead of answering fails the creation the same way.
    const Outcome<bool> asked = attempt([&] {
      work(*self->context().library, answered);
      return true;
    });
    if (!asked) answered(std::unexpected(failure_phrase(asked.error())));
  });
}

// Captures the window weakly and not `model` itself, since the work runs later from the queue.
// Counts are shown only while the sheets are busy: create_collection's answer clears that state,
// so a late count can't replace the final status.
CreationWork demo_work(AppModel& model, std::int64_t cards) {
  return [cards, weak = model.weak_from_this()](AppLibrary& library, AppLibrary::Created done) {
    const auto made = [weak](std::int64_t count) {
      const auto self = weak.lock();
      if (self && self->sheets().busy()) self->writing().set_status(phrases::status_creating_cards(count));
    };
    library.create_demo_collection(cards, made, std::move(done));
  };
}

namespace {

// Marks the collection's line of the list of collections, or reports why it could not.
template <class Mark>
void mark_collection(AppModel& model, const std::string& id, Mark mark) {
  // Both the trash and the restore pass through here, which gives them the same time text, device
  // id and error report. A failed mark returns before the list is refreshed; when there is no list
  // store, nothing is marked but the refresh still happens.
  AppLibrary& library = *model.context().library;
  if (const auto meta = library.meta()) {
    const auto at = model.context().scheduling.clock->now_text();
    const Outcome<bool> marked = attempt([&] { return mark(*meta, id, at, library.device_id()); });
    if (!marked) {
      model.writing().set_save_trouble(failure_phrase(marked.error()));
      return;
    }
  }
  library.refresh_collections();
  library.note_change();
}

}  // namespace

void trash_collection(AppModel& model, const std::string& id) {
  mark_collection(model, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.trash_collection(collection, at, by); });
}

void restore_collection(AppModel& model, const std::string& id) {
  mark_collection(model, id,
                  [](CollectionStore& meta, const std::string& collection, const std::string& at,
                     const std::string& by) { return meta.restore_collection(collection, at, by); });
}

// The arguments are captured by copy because the work outlives this call. The model's path is
// looked up when the work runs; without a model both the file and the illustration are none.
CreationWork creation_from_model(const std::optional<AppLibrary::ModelEntry>& model, const std::string& name,
                                 bool samples) {
  return [model, name, samples](AppLibrary& library, AppLibrary::Created done) {
    const std::optional<std::string> file = model ? library.model_path(model->id) : std::nullopt;
    library.create_collection(name, model ? model->illustration : std::nullopt,
                              Library::fill_from_model(file, samples, library.model_images_path()),
                              std::move(done));
  };
}

}  // namespace quillex::app
