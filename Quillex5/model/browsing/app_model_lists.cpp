// The sidebar's lists and folders and a family's name and icon: making, saving and erasing them, and the
// ordered entries of one level of the list tree. A new list or folder is written whole and is no undo step;
// a change of a known one is the patch of the keys that differ, as one undo step; an erasure is final.

#include <algorithm>
#include <set>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {
namespace {

JSONValue marked_line(const json::Object& line, const std::string& at, const std::string& by) {
  JSONValue value = JSONValue::from(json::Value(line));
  value.as_object()->set("updatedAt", at);
  value.as_object()->set("updatedBy", by);
  return value;
}

JSONValue line_of(const json::Object& line) { return JSONValue::from(json::Value(line)); }

std::string lower_uuid() {
  std::string id = uuid::new_();
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

}  // namespace

std::string AppModel::empty_title() const {
  if (source() && source()->kind == SourceKind::List) return phrases::text("empty.listTitle");
  if (source() && source()->kind == SourceKind::Trash) return phrases::text("empty.trashTitle");
  return phrases::text("empty.cardsTitle");
}

std::string AppModel::empty_hint() const {
  if (source() && source()->kind == SourceKind::List) {
    const auto list = current_list();
    return phrases::text(list && list->kind == model::lists::ListKind::Simple ? "empty.simpleListHint"
                                                                              : "empty.smartListHint");
  }
  if (source() && source()->kind == SourceKind::All) return phrases::text("empty.collectionHint");
  if (source() && source()->kind == SourceKind::Trash) return phrases::text("empty.trashHint");
  return phrases::filled("empty.familyHint", {{"family", family() ? family()->name : std::string()}});
}

std::string AppModel::SidebarEntry::id() const {
  return folder() ? "folder:" + folder()->id : "list:" + list()->id;
}

const std::string& AppModel::SidebarEntry::name() const { return folder() ? folder()->name : list()->name; }

double AppModel::SidebarEntry::rank() const { return folder() ? folder()->rank : list()->rank; }

CardList AppModel::new_list(model::lists::ListKind kind) const {
  double rank = 0;
  for (const CardList& list : lists()) rank = std::max(rank, list.rank);
  return CardList::make(lower_uuid(), shared_texts::new_list(kind), kind, std::nullopt,
                        model::lists::ListMatch::All, {}, lists().empty() ? 1 : rank + 1);
}

ListFolder AppModel::new_folder() const {
  std::optional<double> highest;
  for (const CardList& list : lists()) highest = std::max(highest.value_or(list.rank), list.rank);
  for (const ListFolder& folder : folders()) highest = std::max(highest.value_or(folder.rank), folder.rank);
  return ListFolder{lower_uuid(), shared_texts::new_folder(), std::nullopt, highest ? *highest + 1 : 1};
}

void AppModel::save_list(const CardList& list, const std::optional<CardList>& previous, bool is_new) {
  const auto held = std::ranges::find(lists(), list.id, &CardList::id);
  const bool known = held != lists().end();
  const std::string at = scheduling_.clock->now_text();
  if (!known) {
    LineState change;
    change.tables["lists"][list.id] = marked_line(list.line(), at, device_id_);
    write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    patch.set_from("lists", list.id, line_of(previous.value_or(*held).line()), line_of(list.line()));
    if (!patch.is_empty())
      write_undoable(LineState{}, patch, at, phrases::filled("undo.list", {{"name", list.name}}));
  }
  read_lists();
  if (!known && is_new)
    set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  else if (known && source() == Source{SourceKind::List, list.id})
    refresh_content(false);
}

void AppModel::set_list_appearance(const CardList& list, const std::optional<std::string>& icon,
                                   const std::optional<std::string>& color) {
  if (list.icon == icon && list.color == color) return;
  CardList changed = list;
  changed.icon = icon;
  changed.color = color;
  save_list(changed, list, false);
}

void AppModel::save_folder(const ListFolder& folder, const std::optional<ListFolder>& previous) {
  const std::string at = scheduling_.clock->now_text();
  const auto held = std::ranges::find(folders(), folder.id, &ListFolder::id);
  if (held == folders().end()) {
    LineState change;
    change.tables["folders"][folder.id] = marked_line(folder.line(), at, device_id_);
    write(change, LinePatch{}, at, nullptr);
  } else {
    LinePatch patch;
    patch.set_from("folders", folder.id, line_of(previous.value_or(*held).line()), line_of(folder.line()));
    if (!patch.is_empty())
      write_undoable(LineState{}, patch, at, phrases::filled("undo.folder", {{"name", folder.name}}));
  }
  read_lists();
}

void AppModel::leave_missing_list() {
  if (!source() || source()->kind != SourceKind::List) return;
  if (std::ranges::find(lists(), source()->id, &CardList::id) != lists().end()) return;
  if (open_collection_id())
    set_sidebar_selection(SidebarItem{SidebarKind::Collection, *open_collection_id()});
  else
    set_sidebar_selection(std::nullopt);
}

void AppModel::erase_list(const std::string& id) {
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_list(id, at, device_id_);
  });
}

void AppModel::erase_folder(const std::string& id) {
  write_erasure([&](CollectionStore& store, const std::string& at) {
    return store.erasure_of_folder(id, at, device_id_);
  });
}

void AppModel::write_erasure(const std::function<LineState(CollectionStore&, const std::string&)>& erasure) {
  const auto opened = store();
  if (!opened) return;
  const std::string at = scheduling_.clock->now_text();
  const Outcome<LineState> change = attempt([&] { return erasure(*opened, at); });
  if (!change) {
    set_status(phrases::filled("status.saveFailed", {{"error", change.error().text}}));
    return;
  }
  write(*change, LinePatch{}, at, nullptr);
  read_lists();
  leave_missing_list();
}

std::vector<AppModel::SidebarEntry> AppModel::sidebar_entries(
    const std::optional<std::string>& parent) const {
  std::set<std::string> known;
  for (const ListFolder& folder : folders()) known.insert(folder.id);
  const auto at_level = [&](const std::optional<std::string>& folder) {
    if (parent) return folder == parent;
    return !folder || !known.contains(*folder);
  };
  std::vector<SidebarEntry> entries;
  for (const ListFolder& folder : folders())
    if (at_level(folder.folder_id)) entries.push_back({folder});
  for (const CardList& list : lists())
    if (at_level(list.folder_id)) entries.push_back({list});
  std::ranges::stable_sort(entries, [](const SidebarEntry& a, const SidebarEntry& b) {
    if (a.rank() != b.rank()) return a.rank() < b.rank();
    return platform_text::less(a.name(), b.name());
  });
  return entries;
}

std::int64_t AppModel::list_count(const std::string& folder) const {
  std::set<std::string> inside{folder};
  for (bool grew = true; grew;) {
    grew = false;
    for (const ListFolder& nested : folders())
      if (!inside.contains(nested.id) && nested.folder_id && inside.contains(*nested.folder_id))
        grew = inside.insert(nested.id).second || grew;
  }
  return std::ranges::count_if(
      lists(), [&](const CardList& list) { return list.folder_id && inside.contains(*list.folder_id); });
}

std::vector<CardList> AppModel::simple_lists() const {
  std::vector<CardList> simple;
  for (const CardList& list : lists())
    if (list.kind == model::lists::ListKind::Simple) simple.push_back(list);
  return simple;
}

std::optional<CardList> AppModel::current_list() const {
  if (!source() || source()->kind != SourceKind::List) return std::nullopt;
  const auto found = std::ranges::find(lists(), source()->id, &CardList::id);
  if (found == lists().end()) return std::nullopt;
  return *found;
}

void AppModel::set_family_appearance(const Family& family, const std::optional<std::string>& icon,
                                     const std::optional<std::string>& color) {
  if (family.icon == icon && family.color == color) return;
  if (!store()) return;
  LinePatch patch;
  patch.set("families", family.id, "icon", icon ? JSONValue(*icon) : JSONValue(nullptr));
  patch.set("families", family.id, "color", color ? JSONValue(*color) : JSONValue(nullptr));
  write_undoable(LineState{}, patch, scheduling_.clock->now_text(),
                 phrases::filled("undo.icon", {{"name", family.name}}));
  read_families();
}

void AppModel::rename_family(const Family& family, const std::string& name) {
  const std::string trimmed(platform_text::trim_whitespace(name));
  if (trimmed.empty() || trimmed == family.name) return;
  if (!store()) return;
  LinePatch patch;
  patch.set("families", family.id, "name", JSONValue(trimmed));
  write_undoable(LineState{}, patch, scheduling_.clock->now_text(),
                 phrases::filled("undo.rename", {{"name", family.name}}));
  read_families();
}

}  // namespace quillex::app
