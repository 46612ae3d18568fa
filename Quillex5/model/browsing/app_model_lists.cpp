// The sidebar's lists and folders and a family's name and icon: saving and erasing them. A new list or
// folder is written whole and is no undo step; a change of a known one is the patch of the keys that differ,
// as one undo step; an erasure is final. With what an empty pane says, by the kind of source shown.

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {
namespace {

// Stamps a copy of the line with the time and the device of the change. Used for entries written
// whole; the patches below compare unstamped lines from line_of, so the stamps don't enter that
// comparison.
JSONValue marked_line(const json::Object& line, const std::string& at, const std::string& by) {
  JSONValue value = JSONValue::from(json::Value(line));
  value.as_object()->set("updatedAt", at);
  value.as_object()->set("updatedBy", by);
  return value;
}

JSONValue line_of(const json::Object& line) { return JSONValue::from(json::Value(line)); }

}  // namespace

std::string AppModel::empty_title() const {
  const auto& source = rows_.source();
  if (!source) {
    const auto& refusal = collection_.refusal();
    // Without a source, a collection that failed to open gives its reason here, and empty_hint
    // then stays blank.
    return refusal ? phrases::filled("collection.openFailed", {{"error", *refusal}})
                   : phrases::text("family.none");
  }
  if (source && source->kind == SourceKind::List) return phrases::text("empty.listTitle");
  if (source && source->kind == SourceKind::Trash) return phrases::text("empty.trashTitle");
  return phrases::text("empty.cardsTitle");
}

std::string AppModel::empty_hint() const {
  const auto& source = rows_.source();
  if (!source) return collection_.refusal() ? std::string() : phrases::text("empty.noCollectionHint");
  if (source && source->kind == SourceKind::List) {
    const auto list = current_list();
    // A list that can no longer be found gets the smart-list hint too, as only a list known to be
    // simple gets the other one.
    return phrases::text(list && list->kind == model::lists::ListKind::Simple ? "empty.simpleListHint"
                                                                              : "empty.smartListHint");
  }
  if (source && source->kind == SourceKind::All) return phrases::text("empty.collectionHint");
  if (source && source->kind == SourceKind::Trash) return phrases::text("empty.trashHint");
  const auto& family = collection_.family();
  return phrases::filled("empty.familyHint", {{"family", family ? family->name : std::string()}});
}

// Looks the list up at each call, so the answer is none as soon as the collection no longer knows
// the list, even while its rows are still shown.
std::optional<CardList> AppModel::current_list() const {
  const auto& source = rows_.source();
  if (!source || source->kind != SourceKind::List) return std::nullopt;
  return collection_.list(source->id);
}

void AppModel::save_list(const CardList& list, const std::optional<CardList>& previous, bool is_new) {
  const auto held = hold_parts();
  const std::int64_t started = scheduling().clock->now();
  // Taken before anything is written: it decides between a whole line and a patch, and its old
  // name is compared with the new one after the lists have been read again.
  const auto known = collection_.list(list.id);
  const std::string at = scheduling().clock->now_text();
  if (!known) {
    LineState change;
    change.tables["lists"][list.id] = marked_line(list.line(), at, device_id());
    writing_.write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    // The patch is taken against `previous`, the state the caller started from, or against the
    // stored list when none is given. If only the name differs, only the name is patched.
    patch.set_from("lists", list.id, line_of(previous.value_or(*known).line()), line_of(list.line()));
    // Saving without a change leaves no empty undo step.
    if (!patch.is_empty())
      writing_.write_undoable(LineState{}, patch, at, phrases::filled("undo.list", {{"name", list.name}}));
  }
  // Must come before the selection below, so that the collection already knows a new list when it
  // is selected and read.
  collection_.read_lists();
  // An unknown list saved with `is_new` false is still written, but the selection stays where it
  // is.
  if (!known && is_new)
    set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  else if (known && rows_.source() == Source{SourceKind::List, list.id}) {
    // The status line names the list shown: a new name shows at once.
    if (known->name != list.name)
      writing_.set_status(phrases::status_read(static_cast<std::int64_t>(rows_.all().size()), list.name,
                                               context_.elapsed_text(started)));
    // The list's rules may have changed, so its rows are read again; false keeps the sort order
    // now in use instead of the stored one.
    refresh_content(false);
  }
}

void AppModel::set_list_appearance(const CardList& list, const std::optional<std::string>& icon,
                                   const std::optional<std::string>& color) {
  if (list.icon == icon && list.color == color) return;
  CardList changed = list;
  changed.icon = icon;
  changed.color = color;
  // The untouched list serves as `previous`, so the patch can hold only the icon and the color.
  save_list(changed, list, false);
}

// Follows save_list's split between a whole line and a patch, but moves no selection and reads no
// rows again.
void AppModel::save_folder(const ListFolder& folder, const std::optional<ListFolder>& previous) {
  const auto held = hold_parts();
  const std::string at = scheduling().clock->now_text();
  const auto& folders = collection_.folders();
  // An iterator into the collection's own folders, so it is used only before read_lists replaces
  // them.
  const auto known = std::ranges::find(folders, folder.id, &ListFolder::id);
  if (known == folders.end()) {
    LineState change;
    change.tables["folders"][folder.id] = marked_line(folder.line(), at, device_id());
    writing_.write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    patch.set_from("folders", folder.id, line_of(previous.value_or(*known).line()), line_of(folder.line()));
    if (!patch.is_empty())
      writing_.write_undoable(LineState{}, patch, at,
                              phrases::filled("undo.folder", {{"name", folder.name}}));
  }
  collection_.read_lists();
}

// Moves the selection off a list that no longer exists: to the whole collection when one is open,
// else to nothing. Any other source, or a list still known, is left alone.
void AppModel::leave_missing_list() {
  const auto& source = rows_.source();
  if (!source || source->kind != SourceKind::List || collection_.list(source->id)) return;
  if (collection_.id())
    set_sidebar_selection(SidebarItem{SidebarKind::Collection, *collection_.id()});
  else
    set_sidebar_selection(std::nullopt);
}

void AppModel::erase_list(const std::string& id) {
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_list(id, at, device_id());
  });
}

void AppModel::erase_folder(const std::string& id) {
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_folder(id, at, device_id());
  });
}

// Shared path of both erasures: `erasure` works out from the store what has to be written, and
// this method writes it and brings the window up to date.
void AppModel::write_erasure(const std::function<LineState(CollectionStore&, const std::string&)>& erasure) {
  const auto store = collection_.store();
  if (!store) return;
  const auto held = hold_parts();
  const std::string at = scheduling().clock->now_text();
  // The change is worked out in full before anything is written, so a failure here only sets the
  // status line and leaves the data as it was.
  const Outcome<LineState> change = attempt([&] { return erasure(*store, at); });
  if (!change) {
    writing_.set_status(phrases::filled("status.saveFailed", {{"error", change.error().text}}));
    return;
  }
  writing_.write(*change, LinePatch{}, at, nullptr);
  collection_.read_lists();
  // Has to follow read_lists, since it finds out whether the shown list is gone by asking the
  // collection for it.
  leave_missing_list();
}

void AppModel::set_family_appearance(const Family& family, const std::optional<std::string>& icon,
                                     const std::optional<std::string>& color) {
  if (family.icon == icon && family.color == color) return;
  if (!collection_.store()) return;
  const auto held = hold_parts();
  LinePatch patch;
  // A missing icon or color is written as an explicit null, which clears the stored value; leaving
  // the key out of the patch would keep it. Both keys go into one patch, so one undo restores
  // both.
  patch.set("families", family.id, "icon", icon ? JSONValue(*icon) : JSONValue(nullptr));
  patch.set("families", family.id, "color", color ? JSONValue(*color) : JSONValue(nullptr));
  writing_.write_undoable(LineState{}, patch, scheduling().clock->now_text(),
                          phrases::filled("undo.icon", {{"name", family.name}}));
  collection_.read_families();
}

void AppModel::rename_family(const Family& family, const std::string& name) {
  const std::string trimmed(platform_text::trim_whitespace(name));
  // A blank name is refused without a message, and a name that differs only by outer spaces counts
  // as unchanged: " Books " for "Books" writes nothing.
  if (trimmed.empty() || trimmed == family.name) return;
  if (!collection_.store()) return;
  const auto held = hold_parts();
  LinePatch patch;
  patch.set("families", family.id, "name", JSONValue(trimmed));
  // The undo step is labelled with the name from before the change.
  writing_.write_undoable(LineState{}, patch, scheduling().clock->now_text(),
                          phrases::filled("undo.rename", {{"name", family.name}}));
  collection_.read_families();
}

}  // namespace quillex::app
