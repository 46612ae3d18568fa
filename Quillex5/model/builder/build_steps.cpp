// The builder's steps: snapshots of a family's stored lines, one undo step per change written back from
// snapshots, and the discarding of every change since the builder first showed the family; each puts back
// only what the base still holds as the builder wrote it.

#include <algorithm>
#include <string_view>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "model/put_back.hpp"

namespace quillex::app {

namespace {

// Each write stamps a new instant, so with the marks left in, two snapshots of the same content
// would compare as different. The line is taken by value, so the caller's copy keeps its marks; a
// line that is no object comes back as it is.
JSONValue without_marks(JSONValue line) {
  if (auto* object = line.as_object()) {
    object->erase("updatedAt");
    object->erase("updatedBy");
  }
  return line;
}

// A failed read, a missing line and a line that is no object all give none, so callers see a
// single case: no layout stored.
std::optional<JSONValue> stored_layout_line(CollectionStore& store, const std::string& id) {
  const auto read = attempt([&] { return store.line("layouts", id); });
  if (!read || !*read || !(*read)->as_object()) return std::nullopt;
  return without_marks(**read);
}

// The counterpart of `without_marks`: snapshots hold lines without marks, so each line taken from
// one gets fresh ones here before it is written.
JSONValue marked(JSONValue line, const std::string& at, const std::string& by) {
  if (auto* object = line.as_object()) {
    object->set("updatedAt", at);
    object->set("updatedBy", by);
  }
  return line;
}

std::string layout_key(const std::string& family, LayoutKind kind) {
  return LineState::key("layouts", kind.id(family));
}

constexpr std::string_view fields_prefix = "fields/";

// The snapshot's line under a key the builder looks at; nullptr when it holds none.
const JSONValue* line_at(const BuildSnapshot& snapshot, const std::string& key) {
  if (key == layout_key(snapshot.family, LayoutKind::Wide)) return snapshot.wide ? &*snapshot.wide : nullptr;
  if (key == layout_key(snapshot.family, LayoutKind::Compact))
    return snapshot.compact ? &*snapshot.compact : nullptr;
  // A key of any other table reads as a missing line, which is why `read_for` turns to the store
  // for it.
  if (!key.starts_with(fields_prefix)) return nullptr;
  const auto found = snapshot.fields.find(key.substr(fields_prefix.size()));
  return found == snapshot.fields.end() ? nullptr : &found->second;
}

// None removes the line, and a key the builder does not look at is ignored, so callers may pass
// the keys of a whole change without sorting them first.
void set_line(BuildSnapshot& snapshot, const std::string& key, std::optional<JSONValue> line) {
  if (key == layout_key(snapshot.family, LayoutKind::Wide)) {
    snapshot.wide = std::move(line);
  } else if (key == layout_key(snapshot.family, LayoutKind::Compact)) {
    snapshot.compact = std::move(line);
  } else if (key.starts_with(fields_prefix)) {
    const std::string id = key.substr(fields_prefix.size());
    if (line)
      snapshot.fields.insert_or_assign(id, std::move(*line));
    else
      snapshot.fields.erase(id);
  }
}

bool is_builder_key(const std::string& family, const std::string& key) {
  return key == layout_key(family, LayoutKind::Wide) || key == layout_key(family, LayoutKind::Compact) ||
         key.starts_with(fields_prefix);
}

// The family's lines as a change leaves them, from what they were before it.
BuildSnapshot applied(const BuildSnapshot& before, const LineState& change, const LinePatch& patch) {
  // The order matters: whole lines first, then tombstones, then the patch, whose keys are set on
  // the lines as the change left them. `before` itself stays untouched, as it is still needed for
  // the undo step.
  BuildSnapshot out = before;
  for (const auto& [table, lines] : change.tables)
    for (const auto& [id, line] : lines) {
      const JSONValue* owner = table == "fields" ? line.find("familyId") : nullptr;
      // A field line that names another family, or none, leaves the snapshot, just as
      // `BuildSteps::snapshot` would leave it out when reading the store.
      const bool elsewhere =
          table == "fields" && !(owner && owner->as_string() && *owner->as_string() == before.family);
      set_line(out, LineState::key(table, id), elsewhere ? std::nullopt : std::optional(without_marks(line)));
    }
  for (const auto& [key, tombstone] : change.tombstones) set_line(out, key, std::nullopt);
  for (const auto& [table, lines] : patch.lines)
    for (const auto& [id, keys] : lines) {
      const std::string key = LineState::key(table, id);
      const JSONValue* held = line_at(out, key);
      // A patch sets keys on a line that is there; it does not create one.
      if (!held || !held->as_object()) continue;
      JSONValue line = *held;
      for (const auto& [member, value] : keys) {
        // A member without a value in the patch is one to remove from the line.
        if (value)
          line.as_object()->set(member, *value);
        else
          line.as_object()->erase(member);
      }
      set_line(out, key, std::move(line));
    }
  return out;
}

std::optional<json::Value> core_of(const JSONValue* line) { return line ? line->to_core() : std::nullopt; }

// The rule of every write that puts an older state back, over the builder's lines.
model::lines::PutBack put_back(const JSONValue* before, const JSONValue* wrote, const JSONValue* now) {
  // The converted values are held in locals so that the pointers handed on stay valid through the
  // call.
  const auto old = core_of(before), written = core_of(wrote), held = core_of(now);
  return model::lines::put_back(old ? &*old : nullptr, written ? &*written : nullptr,
                                held ? &*held : nullptr);
}

// `now` with each of its keys that still holds what was written put back; none unless all three are objects.
std::optional<JSONValue> put_back_members(const JSONValue* before, const JSONValue* wrote,
                                          const JSONValue* now, bool& kept) {
  const auto old = core_of(before), written = core_of(wrote), held = core_of(now);
  if (!old || !written || !held || !old->as_object() || !written->as_object() || !held->as_object())
    return std::nullopt;
  return JSONValue::from(json::Value(
      model::lines::put_back_members(*old->as_object(), *written->as_object(), *held->as_object(), kept)));
}

// Compares the lines, not the addresses; a missing line equals only another missing line.
bool same(const JSONValue* a, const JSONValue* b) { return a == nullptr ? b == nullptr : b && *a == *b; }

// What the base held of each line the change writes when `was` was read: the snapshot's line, else (a line
// the builder does not show, as an erasure's) the base's now.
LineState read_for(CollectionStore& store, const BuildSnapshot& was, const LineState& change) {
  // These are the lines the decisions in `restore` were based on, handed to the write along with
  // the change. They must come from `was` where it has them: a fresh read would hide what changed
  // in between.
  LineState out;
  const auto add = [&](const std::string& table, const std::string& id) {
    const std::string key = LineState::key(table, id);
    if (const JSONValue* line = line_at(was, key)) {
      out.tables[table][id] = *line;
    } else if (const auto read = attempt([&] { return store.line(table, id); }); read && *read) {
      out.tables[table][id] = **read;
    }
  };
  for (const auto& [table, lines] : change.tables)
    for (const auto& [id, line] : lines) add(table, id);
  for (const auto& [key, tombstone] : change.tombstones)
    if (const auto parts = LineState::split(key)) add(parts->first, parts->second);
  return out;
}

}  // namespace

// A line named by both the change and the patch appears once, as the keys are a set.
std::set<std::string> touched_keys(const LineState& change, const LinePatch& patch) {
  std::set<std::string> keys;
  for (const auto& [table, lines] : change.tables)
    for (const auto& [id, line] : lines) keys.insert(LineState::key(table, id));
  for (const auto& [key, tombstone] : change.tombstones) keys.insert(key);
  for (const auto& [table, lines] : patch.lines)
    for (const auto& [id, keys_set] : lines) keys.insert(LineState::key(table, id));
  return keys;
}

// A touched key without a line here stays without one, so a line missing before a change still
// shows as missing after narrowing.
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
  // With no family given, the one shown is taken. Without a store or a family the result has an
  // empty family id, which `restore` takes as nothing to do.
  std::string id = family ? *family : (model_.collection().family() ? model_.collection().family()->id : "");
  if (id.empty()) return {};
  BuildSnapshot out{id, {}, {}, {}};
  if (const auto lines = attempt([&] { return store->lines("fields"); }))
    for (const auto& [field, line] : *lines) {
      // The store's lines are of all families, so each field is matched by its `familyId`. A
      // failed read of the fields leaves the map empty, and the layouts are still read.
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
  // Replaces the whole map, so the first snapshots of families shown earlier go too. The touched
  // keys and own changes are counted from those snapshots and have to be cleared with them.
  entries_ = {{family, snapshot(family)}};
  touched_.clear();
  own_.clear();
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::show(const std::string& family) {
  // The first snapshot is what `cancel_changes` goes back to; taking a new one on a second visit
  // would make the changes made so far look like the starting state.
  if (entries_.contains(family)) return;
  entries_.emplace(family, snapshot(family));
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::forget() {
  if (entries_.empty() && touched_.empty()) return;
  entries_.clear();
  touched_.clear();
  own_.clear();
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::touch(const BuildSnapshot& before, const std::set<std::string>& keys) {
  touched_[before.family].insert(keys.begin(), keys.end());
  // The state after the change is read from the store here, so this has to be called once the
  // change is in it, with `before` taken ahead of it.
  own(before, snapshot(before.family), keys);
  notices_.note(BuildStepsChange::Steps);
}

void BuildSteps::own(const BuildSnapshot& before, const BuildSnapshot& after,
                     const std::set<std::string>& touched) {
  // Changes to a family with no first snapshot are not noted, as there is nothing to lay them
  // over.
  const auto first = entries_.find(before.family);
  if (first == entries_.end()) return;
  auto& lines = own_[before.family];
  for (const std::string& key : touched) {
    if (!is_builder_key(before.family, key)) continue;
    const JSONValue* was = line_at(before, key);
    const JSONValue* is = line_at(after, key);
    // A line that was touched but came out equal gets no note, so `written` goes on giving its
    // earlier state.
    if (same(was, is)) continue;
    const auto noted = lines.find(key);
    const JSONValue* found = line_at(first->second, key);
    // Builds on the earlier note if there is one, else on the line as first shown. A note holding
    // none means the line was erased, which differs from having no note at all.
    std::optional<JSONValue> line = noted != lines.end() ? noted->second
                                    : found              ? std::optional(*found)
                                                         : std::nullopt;
    // Of a line the builder changed, only the keys it changed are its own: the others may be another
    // device's, which this change merely carried along.
    if (!is || !was || !line || !is->as_object() || !was->as_object() || !line->as_object()) {
      // A line created, erased or not an object cannot be compared key by key, so its whole state
      // after the change is taken.
      line = is ? std::optional(*is) : std::nullopt;
    } else {
      // Say the first line was {a: 1, b: 1}, another device set b to 5, and the builder then set a
      // to 2. Before and after differ in a alone, so the note becomes {a: 2, b: 1}; the b of 5
      // does not match it and so is not taken for the builder's. Keys from both sides are gathered
      // so that removed ones are seen as well.
      std::set<std::string> members;
      for (const JSONValue* each : {was, is})
        for (const auto& [normal, member] : *each->as_object()) members.insert(member.key);
      for (const std::string& member : members) {
        const JSONValue* old = was->find(member);
        const JSONValue* now = is->find(member);
        if (same(old, now)) continue;
        if (now)
          line->as_object()->set(member, *now);
        else
          line->as_object()->erase(member);
      }
    }
    lines.insert_or_assign(key, std::move(line));
  }
}

// `own_` holds only the lines that changed, so the rest come from the first snapshot; a note
// holding none erases its line from the result.
BuildSnapshot BuildSteps::written(const std::string& family) const {
  const auto first = entries_.find(family);
  if (first == entries_.end()) return {};
  BuildSnapshot out = first->second;
  if (const auto noted = own_.find(family); noted != own_.end())
    for (const auto& [key, line] : noted->second) set_line(out, key, line);
  return out;
}

void BuildSteps::record_step(const std::string& name, const BuildSnapshot& before, const BuildSnapshot& wrote,
                             const std::set<std::string>& touched) {
  touched_[before.family].insert(touched.begin(), touched.end());
  notices_.note(BuildStepsChange::Steps);
  // The step keeps its own copies of the snapshots, so later changes do not alter what it puts
  // back.
  model_.writing().register_step(name, [this, name, before, wrote, touched] {
    if (const auto restored = restore(before, wrote, touched)) {
      // The reverse step: `first` is the family as it stood before this one ran, `second` what it
      // left. Swapped in as `before` and `wrote`, they let the same code serve undo and redo in
      // turn.
      record_step(name, restored->first, restored->second, touched);
      return;
    }
    // Refused, as said: the step stays where it was, to be asked again.
    model_.writing().undo_keeper()->keep(
        model_.writing().undo_manager(), name,
        [owner = model_.weak_from_this(), this, name, before, wrote, touched] {
          // This runs later, when the window's model may be gone, so the weak pointer is checked
          // before `this` is used. The arguments are the same as before, not swapped, since
          // nothing was put back.
          if (owner.lock()) record_step(name, before, wrote, touched);
        });
  });
}

std::optional<std::pair<BuildSnapshot, BuildSnapshot>> BuildSteps::restore(
    const BuildSnapshot& snapshot, const BuildSnapshot& wrote, const std::set<std::string>& touched) {
  // An empty pair rather than none: callers read none as a refusal and would keep the step to ask
  // again.
  if (snapshot.family.empty()) return std::pair<BuildSnapshot, BuildSnapshot>{};
  const auto& store = model_.collection().store();
  // Kept whole beside the narrowed copies: decisions look only at touched lines, but the returned
  // states and `applied` need the full family.
  const BuildSnapshot was = this->snapshot(snapshot.family);
  const BuildSnapshot target = snapshot.narrowed(touched);
  const BuildSnapshot written = wrote.narrowed(touched);
  const BuildSnapshot current = was.narrowed(touched);
  // One instant for the whole change, so all its lines and tombstones carry the same mark.
  const std::string at = now();
  const std::string& by = model_.context().device_id;
  LineState change;
  bool kept = false;
  // A line changed since it was written: each of its keys still as written goes back, the others stay.
  const auto put_back_keys = [&](const std::string& table, const std::string& id, const std::string& key) {
    const JSONValue* held = line_at(current, key);
    const auto line = put_back_members(line_at(target, key), line_at(written, key), held, kept);
    // No line means the keys could not be compared because one of the three states is missing or
    // no object; the held line then stays as it is and the status tells of it.
    if (!line) kept = true;
    // A line with none of its keys put back equals the held one and is left out, so it gets no new
    // mark.
    if (line && *line != *held) change.tables[table][id] = marked(*line, at, by);
  };
  for (const LayoutKind kind : {LayoutKind(LayoutKind::Wide), LayoutKind(LayoutKind::Compact)}) {
    const std::string id = kind.id(snapshot.family);
    const std::string key = layout_key(snapshot.family, kind);
    const JSONValue* wanted = line_at(target, key);
    const model::lines::PutBack decided = put_back(wanted, line_at(written, key), line_at(current, key));
    // Three outcomes: nothing leaves the line alone, kept tries it key by key, and otherwise the
    // whole old line goes back, or a tombstone when there was none.
    if (decided == model::lines::PutBack::nothing) continue;
    if (decided == model::lines::PutBack::kept)
      put_back_keys("layouts", id, key);
    else if (wanted)
      change.tables["layouts"][id] = marked(*wanted, at, by);
    else
      change.tombstones[key] = core_services::Tombstone{at, by, false};
  }
  // Both sides are needed: a field erased since is only in the target, one added since only in the
  // current state.
  std::set<std::string> ids;
  for (const auto& [id, line] : target.fields) ids.insert(id);
  for (const auto& [id, line] : current.fields) ids.insert(id);
  for (const std::string& id : ids) {
    const std::string key = LineState::key("fields", id);
    const JSONValue* wanted = line_at(target, key);
    const JSONValue* present = line_at(current, key);
    const model::lines::PutBack decided = put_back(wanted, line_at(written, key), present);
    if (decided == model::lines::PutBack::nothing) continue;
    if (decided == model::lines::PutBack::kept) {
      put_back_keys("fields", id, key);
      continue;
    }
    // Settles what needs no trash: a field to bring back, or one whose line is gone or no object.
    // What falls through is a field that stands now but did not before.
    if (wanted || !present || !present->as_object()) {
      if (wanted && wanted->as_object())
        change.tables["fields"][id] = marked(*wanted, at, by);
      else
        change.tombstones[key] = core_services::Tombstone{at, by, true};
      continue;
    }
    // The builder added this field: erased for good when nothing holds it yet, else sent to the trash.
    const auto erasure = store ? attempt([&] { return store->erasure_of_added_field(id, at, by); })
                               : Outcome<std::optional<LineState>>(std::nullopt);
    if (erasure && *erasure) {
      for (const auto& [erased, tombstone] : (*erasure)->tombstones) change.tombstones[erased] = tombstone;
    } else if (!present->find("trashedAt")) {
      JSONValue trashed = *present;
      trashed.as_object()->set("trashedAt", at);
      change.tables["fields"][id] = marked(std::move(trashed), at, by);
    }
  }
  const auto held = model_.hold_parts();
  std::uint64_t kept_since = 0;
  // With nothing to write, the rest still runs: the status can tell of lines kept, and the two
  // returned states come out equal, which `discard` relies on.
  if (!change.is_empty()) {
    if (!store) return std::nullopt;
    const auto written =
        model_.writing().put_back_at_once(change, read_for(*store, was, change), true, at, std::nullopt);
    // This `written` is the write's outcome and hides the snapshot of the same name. Leaving here
    // comes before `own`, so a refused write does not alter what counts as the builder's.
    if (!written) return std::nullopt;
    kept_since = *written;
  }
  // What the write left: the change over `was`; read back when it left some of it out as changed since,
  // which is not the builder's.
  const BuildSnapshot left = kept_since == 0 ? applied(was, change, {}) : this->snapshot(snapshot.family);
  // Putting back is a change of the builder's too. After a value went from 1 to 2 and back by
  // undo, the note must say 1; left at 2 it would no longer match the base.
  own(was, left, touched);
  model_.reread_family();
  notices_.note(BuildStepsChange::Steps);
  const auto& family = model_.collection().family();
  // The step may belong to a family other than the one on screen; the selection and tab are then
  // not its concern.
  if (family && family->id == snapshot.family) {
    Builder& builder = model_.part<Builder>();
    // Selected items are indexes into a tab of the old layout and may mean other items in the one
    // put back.
    builder.select(std::nullopt);
    const std::size_t tabs = builder.build_layout().tabs.size();
    // The layout put back may have fewer tabs: with tab 3 chosen and 2 tabs left, tab 1 is taken.
    // The check for 0 keeps the unsigned subtraction from wrapping round.
    builder.set_tab(std::min(builder.tab(), tabs == 0 ? 0 : tabs - 1));
  }
  // Lines can be kept at two points: by the decisions above, or by the write itself when they
  // changed after `was` was read.
  if (kept || kept_since > 0) model_.writing().say_of_write(phrases::text("status.keptChangedElsewhere"));
  return std::pair{was, left};
}

void BuildSteps::cancel_changes() {
  // What has arrived is taken in first so that `discard` compares against it. The weak pointer
  // covers a window closed before the callback runs.
  model_.context().library->take_in_arrived([owner = model_.weak_from_this(), this] {
    if (owner.lock()) discard();
  });
}

void BuildSteps::discard() {
  const auto& family = model_.collection().family();
  if (!family) return;
  const auto entry = entries_.find(family->id);
  if (entry == entries_.end()) return;
  const auto found = touched_.find(family->id);
  const std::set<std::string> touched = found == touched_.end() ? std::set<std::string>{} : found->second;
  const BuildSnapshot first = entry->second;
  const auto held = model_.hold_parts();
  // The first snapshot is the target and `written` the state expected in the base, so keys another
  // device has changed since do not match and stay.
  const auto restored = restore(first, written(family->id), touched);
  // Nothing put back, every change taken over by another device's: no step to undo.
  if (!restored || restored->first == restored->second) return;
  record_step(phrases::text("undo.cancelChanges"), restored->first, restored->second, touched);
}

// Asks the same questions as `restore`, over the same narrowed states but without writing, so the
// two must change together: otherwise this could promise changes that `cancel_changes` does not
// put back.
bool BuildSteps::has_changes() const {
  const auto& family = model_.collection().family();
  if (!family) return false;
  const auto entry = entries_.find(family->id);
  if (entry == entries_.end()) return false;
  const auto found = touched_.find(family->id);
  const std::set<std::string> touched = found == touched_.end() ? std::set<std::string>{} : found->second;
  const BuildSnapshot before = entry->second.narrowed(touched);
  const BuildSnapshot wrote = written(family->id).narrowed(touched);
  BuildSnapshot now = snapshot(family->id).narrowed(touched);
  // A field the builder added and that is now in the trash counts as undone, since the trash is
  // where `restore` may send it. Without this, changes would still be reported after they were
  // cancelled.
  std::erase_if(now.fields, [&](const auto& field) {
    return !before.fields.contains(field.first) && field.second.find("trashedAt");
  });
  // Something of the builder's own to put back: a line, or a key of one, still as it wrote it.
  std::set<std::string> keys = {layout_key(family->id, LayoutKind::Wide),
                                layout_key(family->id, LayoutKind::Compact)};
  for (const auto& [id, line] : before.fields) keys.insert(LineState::key("fields", id));
  for (const auto& [id, line] : now.fields) keys.insert(LineState::key("fields", id));
  return std::ranges::any_of(keys, [&](const std::string& key) {
    const JSONValue* held = line_at(now, key);
    const JSONValue* old = line_at(before, key);
    const model::lines::PutBack decided = put_back(old, line_at(wrote, key), held);
    // Only a kept line needs the closer look: one of its keys may still be as written even though
    // the line as a whole is not.
    if (decided != model::lines::PutBack::kept) return decided == model::lines::PutBack::write;
    bool kept = false;
    const auto line = put_back_members(old, line_at(wrote, key), held, kept);
    return line && *line != *held;
  });
}

void BuildSteps::write(const std::string& name, const BuildSnapshot& before, const LineState& change,
                       const LinePatch& patch, const std::string& at) {
  const auto held = model_.hold_parts();
  model_.writing().write(change, patch, at, nullptr);
  const std::set<std::string> touched = touched_keys(change, patch);
  // What the change leaves, from what it replaced rather than read back: a write still queued is not there
  // yet.
  const BuildSnapshot wrote = applied(before, change, patch);
  // Has to use the same `before` and `wrote` as the step recorded next, so that undoing this one
  // change and cancelling all of them agree on what the builder wrote.
  own(before, wrote, touched);
  record_step(name, before, wrote, touched);
  model_.reread_family();
}

}  // namespace quillex::app
