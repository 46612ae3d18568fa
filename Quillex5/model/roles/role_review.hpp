#pragma once

// The review of field roles of a window: for each family under review and each of the nine roles the
// statistics read, the field that carries it in the base, the field chosen for it in the sheet (first the
// one the labels propose), a few values of each field, and the language model's suggestion. Saving writes
// the fields' "role" keys that changed as one undo step.
//
//   auto& review = model.part<RoleReview>();
//   review.propose(review.source_families());   // the sheet opens working, then shows the families
//   review.choose_field("F2", "value", "B");
//   review.apply();                              // one undo step "what the fields hold"
//
// The proposal by labels and the samples are read off the main thread through a store of their own. The
// model is asked through `RoleModel::LanguageModel`; where it cannot be asked, the reason is kept and the
// sheet offers the label proposals only. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/values/role_model.hpp"

namespace quillex::app {

using Role = model::roles::Role;

// One managed role within one family.
struct RoleSlot {
  Role role;
  std::optional<std::string> current;
  std::optional<std::string> chosen;
  bool proposed = false;
  std::optional<std::string> suggestion;

  bool pending() const { return chosen != current; }
};

// One family under review.
struct RoleGroup {
  Family family;
  std::vector<Field> fields;
  std::map<std::string, std::vector<std::string>> samples;
  std::vector<RoleSlot> role_slots;

  // The fields whose type the role accepts, in order.
  std::vector<Field> fields_fitting(const Role& role) const;
  const Field* field(const std::optional<std::string>& id) const;
  // Slots without a field or a suggestion that some unchosen fitting field could fill.
  std::vector<const RoleSlot*> open_slots() const;
  // A few values the field holds, quoted and joined, as the sheet shows them under its choice; empty when it
  // holds none.
  std::string samples_text(const std::string& field) const;
};

struct RoleProposals {
  std::vector<RoleGroup> groups;
  bool working = true;
  std::optional<core_services::RoleModel::Unavailable> unavailable;
  bool asking = false;
  bool asked = false;
  std::int64_t model_found = 0;

  std::int64_t change_count() const;
  std::int64_t open_slot_count() const;

  // What the sheet's bar says of the language model: nothing (while working, where no model can be asked,
  // or with no role left to fill), the search under way, how many suggestions it placed or that it found
  // nothing more, else the offer to search.
  enum class ModelArea { None, Searching, Found, NothingMore, Offer };
  ModelArea model_area() const;
};

enum class RoleReviewChange { Proposals };
using RoleReviewChanges = Changes<RoleReviewChange>;

class RoleReview final : public NoticedPart<RoleReviewChange> {
 public:
  // The roles the review manages, in the order it shows them.
  static const std::vector<std::string>& managed_roles();

  explicit RoleReview(AppModel& model);
  void collection_closed() override { close(); }

  const std::optional<RoleProposals>& proposals() const { return proposals_; }
  // The families of the source's fields, each once, in their order.
  std::vector<std::string> source_families() const;

  // Opens the review of those of the window's families, in the window's order.
  void propose(const std::vector<std::string>& families);
  void choose_field(const std::optional<std::string>& field, const std::string& role,
                    const std::string& family);
  void use_suggestion(const std::string& role, const std::string& family);
  // Asks the model once for the open slots; nothing when it cannot be asked or was asked.
  void ask_model();
  // Closes the review and writes the pending choices as one undo step.
  void apply();
  // Closes the review without writing.
  void close();

  // The model the review asks; the platform's none by default.
  void set_language_model(std::shared_ptr<core_services::RoleModel::LanguageModel> model) {
    language_model_ = std::move(model);
  }

  // Off the main thread: the groups of the families, with the label proposals.
  static std::vector<RoleGroup> read_groups(const std::string& path, const std::vector<Family>& families,
                                            const std::vector<Role>& catalogue);

 private:
  RoleGroup* group(const std::string& family);

  AppModel& model_;
  std::optional<RoleProposals> proposals_;
  std::shared_ptr<core_services::RoleModel::LanguageModel> language_model_;
  Delayed reading_;
};

}  // namespace quillex::app
