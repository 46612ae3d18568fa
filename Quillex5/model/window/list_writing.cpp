// The sidebar's lists and folders and a family's name and icon: saving and erasing them. A new list or
// folder is written whole and is no undo step; a change of a known one is the patch of the keys that differ,
// as one undo step; an erasure is final.

#include "Quillex5/model/window/list_writing.hpp"

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {
namespace {

// Stamps a copy of the line, so the list or folder it came from stays as it was. Used only for
// lines written whole; the patches below compare lines to which no stamp is added.
JSONValue marked_line(const json::Object& line, const std::string& at, const std::string& by) {
  JSONValue value = JSONValue::from(json::Value(line));
  value.as_object()->set("updatedAt", at);
  value.as_object()->set("updatedBy", by);
  return value;
}

JSONValue line_of(const json::Object& line) { return JSONValue::from(json::Value(line)); }

}  // namespace

void ListWriting::save_list(const CardList& list, const std::optional<CardList>& previous, bool is_new) {
  const auto held = model_.hold_parts();
  const std::int64_t started = model_.context().scheduling.clock->now();
  // A copy, not a reference into the collection: it still carries the old name after `read_lists`
  // has replaced the lists, which the comparison of names further down relies on.
  const auto known = model_.collection().list(list.id);
  const std::string at = model_.context().scheduling.clock->now_text();
  // Whether the list is written whole depends on its id being held, not on `is_new`; that flag
  // only decides whether the sidebar moves to it.
  if (!known) {
    LineState change;
    change.tables["lists"][list.id] = marked_line(list.line(), at, model_.context().device_id);
    model_.writing().write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    // The base is what the caller started from, when given, so only the caller's own changes enter
    // the patch. If `previous` and `list` both say blue while the list held has turned red, the
    // color is left out and red stays.
    patch.set_from("lists", list.id, line_of(previous.value_or(*known).line()), line_of(list.line()));
    // An empty patch would leave an undo step that changes nothing.
    if (!patch.is_empty())
      model_.writing().write_undoable(LineState{}, patch, at,
                                      phrases::filled("undo.list", {{"name", list.name}}));
  }
  // Read before the sidebar moves, so that the new list is among those held when its id is chosen.
  model_.collection().read_lists();
  if (!known && is_new)
    model_.set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  else if (known && model_.rows().source() == Source{SourceKind::List, list.id}) {
    // The status line names the list shown: a new name shows at once.
    if (known->name != list.name)
      model_.writing().show_read_status(list.name, static_cast<std::int64_t>(model_.rows().all().size()),
                                        model_.context().elapsed_text(started));
    model_.refresh_content(false);
  }
}

void ListWriting::set_list_appearance(const CardList& list, const std::optional<std::string>& icon,
                                      const std::optional<std::string>& color) {
  // An absent icon and an empty text compare as different, so going from one to the other is still
  // saved.
  if (list.icon == icon && list.color == color) return;
  CardList changed = list;
  changed.icon = icon;
  changed.color = color;
  // The caller's list serves as the base, so the patch can differ in icon and color alone, even if
  // that copy's name is out of date.
  save_list(changed, list, false);
}

void ListWriting::save_folder(const ListFolder& folder, const std::optional<ListFolder>& previous) {
  const auto held = model_.hold_parts();
  const std::string at = model_.context().scheduling.clock->now_text();
  const auto& folders = model_.collection().folders();
  // An iterator into the collection's own vector, unlike the copy taken in `save_list`; it must
  // not be used once `read_lists` below has run.
  const auto known = std::ranges::find(folders, folder.id, &ListFolder::id);
  if (known == folders.end()) {
    LineState change;
    change.tables["folders"][folder.id] = marked_line(folder.line(), at, model_.context().device_id);
    model_.writing().write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    // The same choice of base as for lists: `previous` first, the folder held otherwise.
    patch.set_from("folders", folder.id, line_of(previous.value_or(*known).line()), line_of(folder.line()));
    if (!patch.is_empty())
      model_.writing().write_undoable(LineState{}, patch, at,
                                      phrases::filled("undo.folder", {{"name", folder.name}}));
  }
  model_.collection().read_lists();
}

void ListWriting::leave_missing_list() {
  const auto& source = model_.rows().source();
  // Judges by the lists held at this moment, so they must have been read again after an erasure. A
  // source that is not a list is left alone.
  if (!source || source->kind != SourceKind::List || model_.collection().list(source->id)) return;
  if (model_.collection().id())
    model_.set_sidebar_selection(SidebarItem{SidebarKind::Collection, *model_.collection().id()});
  else
    model_.set_sidebar_selection(std::nullopt);
}

void ListWriting::erase_list(const std::string& id) {
  // The lambda holds `id` by reference, which is enough because `write_erasure` calls it before
  // returning.
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_list(id, at, model_.context().device_id);
  });
}

void ListWriting::erase_folder(const std::string& id) {
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_folder(id, at, model_.context().device_id);
  });
}

void ListWriting::write_erasure(
    const std::function<LineState(CollectionStore&, const std::string&)>& erasure) {
  // A shared pointer of its own keeps the store alive until the method ends, even if the
  // collection lets go of it meanwhile.
  const auto store = model_.collection().store();
  if (!store) return;
  const auto held = model_.hold_parts();
  const std::string at = model_.context().scheduling.clock->now_text();
  // The erasure is worked out in full before anything is written, so a failure here leaves the
  // lists and the sidebar untouched. It gets the same `at` as the write below.
  const Outcome<LineState> change = attempt([&] { return erasure(*store, at); });
  if (!change) {
    model_.writing().set_status(
        phrases::filled("status.saveFailed", {{"error", failure_phrase(change.error())}}));
    return;
  }
  model_.writing().write(*change, LinePatch{}, at, nullptr);
  model_.collection().read_lists();
  // Must follow `read_lists`: among the old lists the erased one would still be found and the
  // sidebar would stay on it. The check also covers a list that went with its folder.
  leave_missing_list();
}

void ListWriting::set_family_appearance(const Family& family, const std::optional<std::string>& icon,
                                        const std::optional<std::string>& color) {
  if (family.icon == icon && family.color == color) return;
  if (!model_.collection().store()) return;
  const auto held = model_.hold_parts();
  LinePatch patch;
  // A removed icon or color is written as an explicit null, since a key left out of the patch
  // would mean no change. Both keys are set even when only one of them differs.
  patch.set("families", family.id, "icon", icon ? JSONValue(*icon) : JSONValue(nullptr));
  patch.set("families", family.id, "color", color ? JSONValue(*color) : JSONValue(nullptr));
  model_.writing().write_undoable(LineState{}, patch, model_.context().scheduling.clock->now_text(),
                                  phrases::filled("undo.icon", {{"name", family.name}}));
  // Comes last because `family` may refer to an element of the families held, which this reading
  // can replace.
  model_.collection().read_families();
}

void ListWriting::rename_family(const Family& family, const std::string& name) {
  const std::string trimmed(platform_text::trim_whitespace(name));
  // A name of spaces alone trims to nothing and is dropped without a message; " Comics " for a
  // family already called "Comics" writes nothing either.
  if (trimmed.empty() || trimmed == family.name) return;
  if (!model_.collection().store()) return;
  const auto held = model_.hold_parts();
  LinePatch patch;
  patch.set("families", family.id, "name", JSONValue(trimmed));
  // The undo text carries the old name, as `family` is still the value from before the change.
  model_.writing().write_undoable(LineState{}, patch, model_.context().scheduling.clock->now_text(),
                                  phrases::filled("undo.rename", {{"name", family.name}}));
  model_.collection().read_families();
}

}  // namespace quillex::app
