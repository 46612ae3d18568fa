#pragma once

// Roles asked of an on-device language model, one field at a time: the texts sent (French, whatever the
// interface language), the answer format that limits the reply to the roles still free for the field or
// "aucun", the reading of a reply, and the run over a family's fields that settles one role given to several
// fields by their labels. The model itself is behind `LanguageModel`; this platform has none, and
// `NoLanguageModel` says so with its reason, so that the review offers the label proposals only.
//
//   auto proposals = RoleModel::ask_model(candidates, "Livre", taken, catalogue, asking, NoLanguageModel());
//   // empty: the model cannot be asked here

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuillexCore/values/role_proposal.hpp"

namespace quillex::core_services::RoleModel {

using RoleProposal::Candidate;
using RoleProposal::Proposal;
using RoleProposal::Role;

// Why the model cannot be asked.
enum class Unavailable { System, Device, Disabled, NotReady, Other };

// The answer that means no role fits.
inline constexpr std::string_view kNone = "aucun";

// The format of one answer: one of `values` (the free roles' ids, then "aucun").
struct AnswerFormat {
  std::string name = "Role";
  std::string description = "Le rôle du champ, ou « aucun »";
  std::vector<std::string> values;
  bool operator==(const AnswerFormat&) const = default;
};

class LanguageModel {
 public:
  virtual ~LanguageModel() = default;
  // None when the model can be asked.
  virtual std::optional<Unavailable> unavailable() const = 0;
  // One request in a session of its own, sampled greedily: the reply as the model wrote it, or the failure's
  // text.
  virtual std::expected<std::string, std::string> respond(const std::string& instructions,
                                                          const std::string& prompt,
                                                          const AnswerFormat& format) = 0;
};

// The platform without a language model.
class NoLanguageModel final : public LanguageModel {
 public:
  std::optional<Unavailable> unavailable() const override { return Unavailable::System; }
  std::expected<std::string, std::string> respond(const std::string&, const std::string&,
                                                  const AnswerFormat&) override {
    return std::unexpected(std::string("no language model on this system"));
  }
};

// "- id (label) : definition Par exemple : six examples. Pas : four counter-examples."
std::string role_line(const Role& role);
std::string instructions(const std::vector<Role>& roles);
// "« label », type words, par exemple « s1 », « s2 »" or ", vide" without samples.
std::string describe(const Candidate& candidate);
std::string prompt(const std::string& family, const std::vector<Candidate>& candidates,
                   const Candidate& asked);
AnswerFormat answer_format(const std::vector<Role>& roles);
// The value a reply chose: the reply read as a JSON text, or else as it stands, trimmed of white space; none
// when it is not one of the format's values.
std::optional<std::string> read_answer(std::string_view reply, const AnswerFormat& format);

// The model run: each field without a role (and among `asking` when given) that has a free role is asked in
// turn; a role given to several fields goes to the one label that matches it, or to none. Fails with the
// first failed request.
std::expected<std::vector<Proposal>, std::string> by_model(
    const std::vector<Candidate>& candidates, const std::string& family, const std::set<std::string>& taken,
    const std::vector<Role>& roles, const std::optional<std::set<std::string>>& asking, LanguageModel& model);
// The run as the window uses it: empty when the model cannot be asked or fails, a role whose counter-example
// the label holds dropped, the rest marked as the model's.
std::vector<Proposal> ask_model(const std::vector<Candidate>& candidates, const std::string& family,
                                const std::set<std::string>& taken, const std::vector<Role>& roles,
                                const std::set<std::string>& asking, LanguageModel& model);
// Labels first, then, when `ask`, the model for the fields they left; in the candidates' order.
std::vector<Proposal> propose(const std::vector<Candidate>& candidates, const std::string& family,
                              const std::set<std::string>& taken, const std::vector<Role>& roles, bool ask,
                              LanguageModel& model);

// The evaluation of the proposers against the roles that the collection model files of a folder give their
// fields (the files whose names end in ".json" and hold "_MODELE_"): for each family, every role cleared and
// proposed again by labels (and, when `ask`, by the model alone and by labels then the model), with the
// right, wrong, missed and extra proposals counted and each disagreement written out. Changes nothing on
// disk; fails with the file system's or the JSON reader's error.
std::expected<std::vector<std::string>, std::string> evaluate(const std::string& folder,
                                                              const std::vector<Role>& roles, bool ask,
                                                              LanguageModel& model);

}  // namespace quillex::core_services::RoleModel
