/*
 * Carries a review from its opening to its write. `propose` puts an empty, working state in
 * `proposals_` and reads the groups in the background; choices and the model's suggestions then
 * change the slots of those groups in place, and `apply` turns the slots whose choice differs from
 * the stored field into one patch. `proposals_` is the state all of this shares: while it is empty
 * no review is open, and a background result that finds it so is dropped. Background work gets
 * copies or a store of its own, never the live slots.
 */
#include "Quillex5/model/roles/role_review.hpp"

#include <algorithm>
#include <set>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"

namespace quillex::app {
namespace {

using core_services::RoleModel::Candidate;
using core_services::RoleModel::Proposal;

// A field whose type is not known has no kind and fits no role.
bool field_fits(const Field& field, const Role& role) {
  const auto type = field.kind();
  return type && role.fits(*type);
}

// The answers of the model for each family asked, by family id.
using ModelAnswers = std::vector<std::pair<std::string, std::vector<Proposal>>>;

ModelAnswers ask_groups(const std::vector<RoleGroup>& groups, const std::vector<Role>& catalogue,
                        core_services::RoleModel::LanguageModel& language_model) {
  ModelAnswers answers;
  for (const RoleGroup& group : groups) {
    const auto open = group.open_slots();
    // A family with nothing to fill costs no call of the model and gets no entry in the answers.
    if (open.empty()) continue;
    std::map<std::string, std::string> chosen_roles;
    for (const RoleSlot& slot : group.role_slots)
      if (slot.chosen) chosen_roles[*slot.chosen] = slot.role.id;
    std::vector<Candidate> candidates;
    std::set<std::string> asking;
    // Each field is copied so that its role can be replaced by the choice in the review. If the
    // sheet moved "value" from F1 to F2, F2 goes out carrying "value", and F1 goes out without a
    // role, among the fields asked.
    for (Field field : group.fields) {
      const auto found = chosen_roles.find(field.id);
      field.role = found == chosen_roles.end() ? std::nullopt : std::optional(found->second);
      if (!field.role) asking.insert(field.id);
      const auto samples = group.samples.find(field.id);
      candidates.push_back(
          {field, samples == group.samples.end() ? std::vector<std::string>{} : samples->second});
    }
    // Each catalogue role without an open slot counts as taken: one already filled or suggested,
    // one that no free field fits, and one the review does not manage.
    std::set<std::string> taken;
    for (const Role& role : catalogue)
      if (std::ranges::none_of(open, [&](const RoleSlot* slot) { return slot->role.id == role.id; }))
        taken.insert(role.id);
    answers.emplace_back(group.family.id,
                         core_services::RoleModel::ask_model(candidates, group.family.name, taken, catalogue,
                                                             asking, language_model));
  }
  return answers;
}

}  // namespace

// The order here is the order of the slots in each group. `apply` also reads the list to tell
// which stored roles it may clear.
const std::vector<std::string>& RoleReview::managed_roles() {
  static const std::vector<std::string> roles = {"value",  "purchasePrice", "purchaseDate", "wish", "series",
                                                 "number", "people",        "year",         "title"};
  return roles;
}

std::vector<Field> RoleGroup::fields_fitting(const Role& role) const {
  std::vector<Field> fitting;
  for (const Field& field : fields)
    if (field_fits(field, role)) fitting.push_back(field);
  return fitting;
}

// The pointer leads into `fields` and holds only while that vector is unchanged; an empty or
// unknown id gives null.
const Field* RoleGroup::field(const std::optional<std::string>& id) const {
  if (!id) return nullptr;
  const auto found = std::ranges::find_if(fields, [&](const Field& field) { return field.id == *id; });
  return found == fields.end() ? nullptr : &*found;
}

// The pointers lead into `role_slots`, so they must not outlive a change of that vector.
std::vector<const RoleSlot*> RoleGroup::open_slots() const {
  std::vector<const RoleSlot*> open;
  for (const RoleSlot& slot : role_slots) {
    if (slot.chosen || slot.suggestion) continue;
    const auto fitting = fields_fitting(slot.role);
    // A field is free when no slot of the group has chosen it. Two empty roles may count on the
    // same one: if F1 alone is free and fits both "year" and "number", both slots are open.
    const bool free_field = std::ranges::any_of(fitting, [&](const Field& field) {
      return std::ranges::none_of(role_slots,
                                  [&](const RoleSlot& other) { return other.chosen == field.id; });
    });
    if (free_field) open.push_back(&slot);
  }
  return open;
}

std::string RoleGroup::samples_text(const std::string& field) const {
  const auto found = samples.find(field);
  if (found == samples.end()) return {};
  std::string text;
  // Shows at most three values, though `read_groups` keeps up to six; the model gets them all.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, found->second.size()); ++i) {
    if (i > 0) text += ", ";
    text += phrases::filled("common.quoted", {{"text", found->second[i]}});
  }
  return text;
}

// Counts roles, not fields: moving "value" from F1 to F2 is one change. A label proposal counts
// too, as its slot has a choice but no current field.
std::int64_t RoleProposals::change_count() const {
  std::int64_t count = 0;
  for (const RoleGroup& group : groups)
    count += std::ranges::count_if(group.role_slots, [](const RoleSlot& slot) { return slot.pending(); });
  return count;
}

// The order of the tests matters: once the model was asked, the outcome stands even if slots are
// still open, so the offer does not come back in the same review.
RoleProposals::ModelArea RoleProposals::model_area() const {
  if (working || unavailable) return ModelArea::None;
  if (asking) return ModelArea::Searching;
  if (asked) return model_found > 0 ? ModelArea::Found : ModelArea::NothingMore;
  return open_slot_count() > 0 ? ModelArea::Offer : ModelArea::None;
}

std::int64_t RoleProposals::open_slot_count() const {
  std::int64_t count = 0;
  for (const RoleGroup& group : groups) count += static_cast<std::int64_t>(group.open_slots().size());
  return count;
}

// The stand-by model keeps `language_model_` from being null, which `propose` and `ask_model` rely
// on when they dereference it.
RoleReview::RoleReview(AppModel& model)
    : model_(model), language_model_(std::make_shared<core_services::RoleModel::NoLanguageModel>()) {}

std::vector<std::string> RoleReview::source_families() const {
  std::vector<std::string> families;
  for (const Field& field : model_.rows().source_fields())
    if (std::ranges::find(families, field.family_id) == families.end()) families.push_back(field.family_id);
  return families;
}

// A store that cannot be opened gives no groups at all, while a failed read of one family's fields
// or of one field's samples only leaves that part empty.
std::vector<RoleGroup> RoleReview::read_groups(const std::string& path, const std::vector<Family>& families,
                                               const std::vector<Role>& catalogue) {
  std::optional<CollectionStore> store;
  try {
    store.emplace(path, false);
  } catch (...) {
    return {};
  }
  std::vector<RoleGroup> groups;
  for (const Family& family : families) {
    RoleGroup group{family, {}, {}, {}};
    if (auto fields = attempt([&] { return store->fields(family.id, false); }))
      group.fields = std::move(*fields);
    // The roles already stored in this family are handed to the label proposals as taken.
    std::set<std::string> taken;
    for (const Field& field : group.fields) {
      auto samples = attempt([&] { return store->samples(field, 6); });
      group.samples[field.id] = samples ? std::move(*samples) : std::vector<std::string>{};
      if (field.role) taken.insert(*field.role);
    }
    std::map<std::string, std::string> proposed;
    for (const Proposal& proposal : core_services::RoleProposal::by_labels(group.fields, taken, catalogue))
      proposed[proposal.role] = proposal.field;
    for (const std::string& id : managed_roles()) {
      const auto role = std::ranges::find_if(catalogue, [&](const Role& r) { return r.id == id; });
      if (role == catalogue.end()) continue;
      RoleSlot slot{*role, std::nullopt, std::nullopt, false, std::nullopt};
      // A stored role wins over a label proposal. Only without a carrier does the proposal become
      // the choice, with `current` left empty, so that the slot is pending from the start.
      const auto carrier = std::ranges::find_if(group.fields, [&](const Field& f) { return f.role == id; });
      if (carrier != group.fields.end()) {
        slot.current = slot.chosen = carrier->id;
      } else if (const auto found = proposed.find(id); found != proposed.end()) {
        slot.chosen = found->second;
        slot.proposed = true;
      }
      group.role_slots.push_back(std::move(slot));
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void RoleReview::propose(const std::vector<std::string>& families) {
  const auto collection = model_.collection().id();
  if (!collection) return;
  std::vector<Family> reviewed;
  for (const Family& family : model_.collection().families())
    if (std::ranges::find(families, family.id) != families.end()) reviewed.push_back(family);
  // A fresh state starts as working, with no groups, and drops the choices and suggestions of a
  // review still open.
  proposals_ = RoleProposals{};
  proposals_->unavailable = language_model_->unavailable();
  notices_.note(RoleReviewChange::Proposals);
  // Without this cancel, the groups of an earlier request could land in the new review.
  reading_.cancel();
  reading_ = new_task();
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), reading_,
      [path = model_.context().collection_file(*collection), reviewed, catalogue = shipped_roles()] {
        return read_groups(path, reviewed, catalogue);
      },
      [this, collection](std::vector<RoleGroup> groups) {
        // The review may have been closed, or another collection opened, while the groups were
        // read.
        if (!proposals_ || model_.collection().id() != collection) return;
        proposals_->groups = std::move(groups);
        proposals_->working = false;
        notices_.note(RoleReviewChange::Proposals);
      });
}

RoleGroup* RoleReview::group(const std::string& family) {
  if (!proposals_) return nullptr;
  const auto found =
      std::ranges::find_if(proposals_->groups, [&](const RoleGroup& g) { return g.family.id == family; });
  return found == proposals_->groups.end() ? nullptr : &*found;
}

void RoleReview::choose_field(const std::optional<std::string>& field, const std::string& role,
                              const std::string& family) {
  RoleGroup* chosen_group = group(family);
  if (!chosen_group) return;
  for (RoleSlot& slot : chosen_group->role_slots) {
    if (slot.role.id == role) {
      slot.chosen = field;
      // Once chosen through here, the field no longer counts as the labels' proposal.
      slot.proposed = false;
      if (slot.suggestion == field) slot.suggestion.reset();
    } else if (field && slot.chosen == field) {
      slot.chosen.reset();
      slot.proposed = false;
    }
  }
  notices_.note(RoleReviewChange::Proposals);
}

void RoleReview::use_suggestion(const std::string& role, const std::string& family) {
  RoleGroup* chosen_group = group(family);
  if (!chosen_group) return;
  const auto slot =
      std::ranges::find_if(chosen_group->role_slots, [&](const RoleSlot& s) { return s.role.id == role; });
  if (slot == chosen_group->role_slots.end() || !slot->suggestion) return;
  choose_field(slot->suggestion, role, family);
}

void RoleReview::ask_model() {
  // The `asking` and `asked` flags allow one search per review; `propose` clears them with its
  // fresh state.
  if (!proposals_ || proposals_->unavailable || proposals_->asking || proposals_->asked) return;
  proposals_->asking = true;
  notices_.note(RoleReviewChange::Proposals);
  // The work holds its own copy of the groups and a share of the model, so choices made meanwhile,
  // or another model being set, do not disturb it.
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [groups = proposals_->groups, catalogue = shipped_roles(), language_model = language_model_] {
        return ask_groups(groups, catalogue, *language_model);
      },
      [this](ModelAnswers answers) {
        if (!proposals_) return;
        std::int64_t placed = 0;
        for (const auto& [family, proposals] : answers) {
          RoleGroup* asked = group(family);
          if (!asked) continue;
          for (const Proposal& proposal : proposals) {
            const auto slot = std::ranges::find_if(
                asked->role_slots, [&](const RoleSlot& s) { return s.role.id == proposal.role; });
            // A choice made during the search wins over the model's answer. If three roles were
            // answered and one of them was filled meanwhile, two are placed. A suggestion is not a
            // choice: `apply` does not write it until it is taken up.
            if (slot == asked->role_slots.end() || slot->chosen) continue;
            slot->suggestion = proposal.field;
            ++placed;
          }
        }
        proposals_->asking = false;
        proposals_->asked = true;
        proposals_->model_found = placed;
        notices_.note(RoleReviewChange::Proposals);
      });
}

void RoleReview::apply() {
  const auto& store = model_.collection().store();
  if (!proposals_ || !store) return;
  const auto held = model_.hold_parts();
  // The review is closed before anything is written; `taken` keeps its groups for the patch and
  // for the count in the status. The reset is needed because a moved-from optional still holds a
  // value.
  const RoleProposals taken = std::move(*proposals_);
  proposals_.reset();
  notices_.note(RoleReviewChange::Proposals);
  const auto& managed = managed_roles();
  core_services::LinePatch patch;
  for (const RoleGroup& reviewed : taken.groups) {
    // `new_roles` holds every choice, `touched` only the fields of pending slots. Moving "value"
    // from F1 to F2 touches both: F2 is in `new_roles` and gets the role, F1 is not and loses it.
    std::map<std::string, std::string> new_roles;
    std::set<std::string> touched;
    for (const RoleSlot& slot : reviewed.role_slots) {
      if (slot.chosen) new_roles[*slot.chosen] = slot.role.id;
      if (!slot.pending()) continue;
      if (slot.current) touched.insert(*slot.current);
      if (slot.chosen) touched.insert(*slot.chosen);
    }
    for (const std::string& id : touched) {
      // The line is read afresh, as the field may have changed since the review was opened; one
      // that is gone or unreadable is skipped.
      const auto line = attempt([&] { return store->line("fields", id); });
      if (!line || !*line || !(*line)->as_object()) continue;
      if (const auto found = new_roles.find(id); found != new_roles.end()) {
        patch.set("fields", id, "role", core_services::JSONValue(found->second));
        continue;
      }
      const auto* role = (*line)->find("role");
      const std::string* text = role ? role->as_string() : nullptr;
      // A role outside the managed ones was not put there by this review and is kept.
      if (text && std::ranges::find(managed, *text) == managed.end()) continue;
      patch.set("fields", id, "role", std::nullopt);
    }
  }
  // With nothing to write there is no undo step and no status.
  if (patch.is_empty()) return;
  model_.writing().write_undoable(core_services::LineState{}, patch,
                                  model_.context().scheduling.clock->now_text(),
                                  phrases::text("undo.fieldRoles"));
  model_.reread();
  model_.writing().set_status(phrases::status_roles_changed(taken.change_count()));
}

void RoleReview::close() {
  if (!proposals_) return;
  proposals_.reset();
  notices_.note(RoleReviewChange::Proposals);
}

}  // namespace quillex::app
