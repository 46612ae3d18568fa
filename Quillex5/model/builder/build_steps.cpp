// The builder's steps: snapshots of a family's stored lines, one undo step per change written back from
// snapshots, and the discarding of every change since the builder first showed the family.

#include <algorithm>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app {

namespace {

JSONValue without_marks(JSONValue line) {
  if (auto* object = line.as_object()) {
    object->erase("updatedAt");
    object->erase("updatedBy");
  }
  return line;
}

std::optional<JSONValue> stored_layout_line(CollectionStore& store, const std::string& id) {
  const auto read = attempt([&] { return store.line("layouts", id); });
  if (!read || !*read || !(*read)->as_object()) return std::nullopt;
  return without_marks(**read);
}

JSONValue marked(JSONValue line, const std::string& at, const std::string& by) {
  if (auto* object = line.as_object()) {
    object->set("updatedAt", at);
    object->set("updatedBy", by);
  }
  return line;
}

}  // namespace

std::set<std::string> touched_keys(const LineState& change, const LinePatch& patch) {
  std::set<std::string> keys;
  for (const auto& [table, lines] : change.tables)
    for (const auto& [id, line] : lines) keys.insert(LineState::key(table, id));
  for (const auto& [key, tombstone] : change.tombstones) keys.insert(key);
  for (const auto& [table, lines] : patch.lines)
    for (const auto& [id, keys_set] : lines) keys.insert(LineState::key(table, id));
  return keys;
}

BuildSnapshot BuildSnapshot::narrowed(const std::set<std::string>& touched) const {
  BuildSnapshot out{family, {}, {}, {}};
  if (touched.contains(LineState::key("layouts", LayoutKind(LayoutKind::Wide).id(family)))) out.wide = wide;
  if (touched.contains(LineState::key("layouts", LayoutKind(LayoutKind::Compact).id(family))))
    out.compact = compact;
  for (const auto& [id, line] : fields)
    if (touched.contains(LineState::key("fields", id))) out.fields.emplace(id, line);
  return out;
}

BuildSnapshot BuildSteps::snapshot(const std::optional<std::string>& family) const {
  const auto& store = model_.collection().store();
  if (!store) return {};
  std::string id = family ? *family : (model_.collection().family() ? model_.collection().family()->id : "");
  if (id.empty()) return {};
  BuildSnapshot out{id, {}, {}, {}};
  if (const auto lines = attempt([&] { return store->lines("fields"); }))
    for (const auto& [field, line] : *lines) {
      const auto* owner = line.find("familyId");
      if (line.as_object() && owner && owner->as_string() && *owner->as_string() == id)
        out.fields.emplace(field, without_marks(line));
    }
  out.wide = stored_layout_line(*store, LayoutKind(LayoutKind::Wide).id(id));
  out.compact = stored_layout_line(*store, LayoutKind(LayoutKind::Compact).id(id));
  return out;
}

std::string BuildSteps::now() const { return model_.context().scheduling.clock->now_text(); }

JSONValue BuildSteps::layout_line(const CardLayout& layout, const std::string& family,
                                  const std::string& at) const {
  JSONValue line = JSONValue::from(layout.line(family));
  line.as_object()->set("updatedAt", at);
  line.as_object()->set("updatedBy", model_.context().device_id);
  return line;
}

void BuildSteps::begin(const std::string& family) {
  entries_ = {{family, snapshot(family)}};
  touched_.clear();
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::show(const std::string& family) {
  if (entries_.contains(family)) return;
  entries_.emplace(family, snapshot(family));
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::forget() {
  if (entries_.empty() && touched_.empty()) return;
  entries_.clear();
  touched_.clear();
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::touch(const std::string& family, const std::set<std::string>& keys) {
  touched_[family].insert(keys.begin(), keys.end());
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::record_step(const std::string& name, const BuildSnapshot& before,
                             const std::set<std::string>& touched) {
  touch(before.family, touched);
  // What the opposite step puts back is read as the step runs: a change still queued when this step was
  // made has been written by then.
  model_.writing().register_step(name, [this, name, before, touched] {
    const BuildSnapshot after = snapshot(before.family);
    restore(before, touched);
    record_step(name, after, touched);
  });
}

void BuildSteps::restore(const BuildSnapshot& snapshot, const std::set<std::string>& touched) {
  if (snapshot.family.empty()) return;
  const auto& store = model_.collection().store();
  const BuildSnapshot target = snapshot.narrowed(touched);
  const BuildSnapshot current = this->snapshot(snapshot.family).narrowed(touched);
  const std::string at = now();
  const std::string& by = model_.context().device_id;
  LineState change;
  for (const LayoutKind kind : {LayoutKind(LayoutKind::Wide), LayoutKind(LayoutKind::Compact)}) {
    const bool wide = kind == LayoutKind::Wide;
    const auto& wanted = wide ? target.wide : target.compact;
    const auto& now_line = wide ? current.wide : current.compact;
    if (wanted == now_line) continue;
    const std::string id = kind.id(snapshot.family);
    if (wanted)
      change.tables["layouts"][id] = marked(*wanted, at, by);
    else
      change.tombstones[LineState::key("layouts", id)] = core_services::Tombstone{at, by, false};
  }
  std::set<std::string> ids;
  for (const auto& [id, line] : target.fields) ids.insert(id);
  for (const auto& [id, line] : current.fields) ids.insert(id);
  for (const std::string& id : ids) {
    const auto wanted = target.fields.find(id);
    const auto present = current.fields.find(id);
    const bool has_wanted = wanted != target.fields.end();
    const bool has_present = present != current.fields.end();
    if (has_wanted && has_present && wanted->second == present->second) continue;
    if (has_wanted || !has_present || !present->second.as_object()) {
      if (has_wanted && wanted->second.as_object())
        change.tables["fields"][id] = marked(wanted->second, at, by);
      else
        change.tombstones[LineState::key("fields", id)] = core_services::Tombstone{at, by, true};
      continue;
    }
    // The builder added this field: erased for good when nothing holds it yet, else sent to the trash.
    const auto erasure = store ? attempt([&] { return store->erasure_of_added_field(id, at, by); })
                               : Outcome<std::optional<LineState>>(std::nullopt);
    if (erasure && *erasure) {
      for (const auto& [key, tombstone] : (*erasure)->tombstones) change.tombstones[key] = tombstone;
    } else if (!present->second.find("trashedAt")) {
      JSONValue trashed = present->second;
      trashed.as_object()->set("trashedAt", at);
      change.tables["fields"][id] = marked(std::move(trashed), at, by);
    }
  }
  const auto held = model_.hold_parts();
  if (!change.is_empty()) model_.writing().write(change, {}, at, nullptr);
  model_.reread_family();
  notices_.note(BuildStepsChange::Steps);
  const auto& family = model_.collection().family();
  if (family && family->id == snapshot.family) {
    Builder& builder = model_.part<Builder>();
    builder.select(std::nullopt);
    const std::size_t tabs = builder.build_layout().tabs.size();
    builder.set_tab(std::min(builder.tab(), tabs == 0 ? 0 : tabs - 1));
  }
}

void BuildSteps::cancel_changes() {
  const auto& family = model_.collection().family();
  if (!family) return;
  const auto entry = entries_.find(family->id);
  if (entry == entries_.end()) return;
  const auto found = touched_.find(family->id);
  const std::set<std::string> touched = found == touched_.end() ? std::set<std::string>{} : found->second;
  const BuildSnapshot current = snapshot(family->id);
  const BuildSnapshot first = entry->second;
  const auto held = model_.hold_parts();
  restore(first, touched);
  record_step(phrases::text("undo.cancelChanges"), current, touched);
}

bool BuildSteps::has_changes() const {
  const auto& family = model_.collection().family();
  if (!family) return false;
  const auto entry = entries_.find(family->id);
  if (entry == entries_.end()) return false;
  const auto found = touched_.find(family->id);
  const std::set<std::string> touched = found == touched_.end() ? std::set<std::string>{} : found->second;
  const BuildSnapshot before = entry->second.narrowed(touched);
  BuildSnapshot now = snapshot(family->id).narrowed(touched);
  std::erase_if(now.fields, [&](const auto& field) {
    return !before.fields.contains(field.first) && field.second.find("trashedAt");
  });
  return before != now;
}

void BuildSteps::write(const std::string& name, const BuildSnapshot& before, const LineState& change,
                       const LinePatch& patch, const std::string& at) {
  const auto held = model_.hold_parts();
  model_.writing().write(change, patch, at, nullptr);
  record_step(name, before, touched_keys(change, patch));
  model_.reread_family();
}

}  // namespace quillex::app
