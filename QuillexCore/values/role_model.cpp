/*
 * Builds the French texts for a language model, reads its replies and turns them into role
 * proposals for fields. Control runs from `propose` through `ask_model` to `by_model`, which sends
 * one request per open field and hands each reply to `read_answer`. The same list of free roles
 * feeds the instructions and the answer format, so a role that was not offered is also refused on
 * reading. Proposals carry ids, which later steps look up again in the candidates and the
 * catalogue.
 */
#include "QuillexCore/values/role_model.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "QuillexCore/values/json_value.hpp"
#include "model/role_proposal.hpp"

namespace quillex::core_services::RoleModel {
namespace {

using model::schema::FieldType;

// The words that present a field type in the prompt, by type.
constexpr std::array<std::string_view, FieldType::kCount> kTypeWords = {"un texte",
                                                                        "un texte long",
                                                                        "un choix dans une liste",
                                                                        "des étiquettes, plusieurs valeurs",
                                                                        "un nombre",
                                                                        "un prix",
                                                                        "une date",
                                                                        "une date et une heure",
                                                                        "une case à cocher",
                                                                        "une note en étoiles",
                                                                        "une image",
                                                                        "une galerie d'images",
                                                                        "un prêt",
                                                                        "une adresse web"};

// The separator goes before each text but the first, so none trails: with `most` 2, the texts a, b
// and c give "a, b". An empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts, std::size_t most, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < std::min(most, texts.size()); ++i) {
    if (i > 0) out += between;
    out += texts[i];
  }
  return out;
}

std::string in_guillemets(std::string_view text) { return "« " + std::string(text) + " »"; }

// Linear search, repeated for both sides of each comparison in the sort below. The first candidate
// with the id decides.
std::size_t position_of(const std::vector<Candidate>& candidates, const std::string& field) {
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].field.id == field) return i;
  return 0;
}

// `by_model` gathers its answers by role id and `propose` appends the model's proposals after the
// label ones, so both need this to return to the order of the fields.
void in_candidates_order(std::vector<Proposal>& proposals, const std::vector<Candidate>& candidates) {
  std::ranges::stable_sort(proposals, [&](const Proposal& a, const Proposal& b) {
    return position_of(candidates, a.field) < position_of(candidates, b.field);
  });
}

// The pointer refers into `roles` and holds only while that vector lives unchanged; null means
// that no role has the id.
const Role* role_of(const std::vector<Role>& roles, const std::string& id) {
  const auto found = std::ranges::find_if(roles, [&](const Role& role) { return role.id == id; });
  return found == roles.end() ? nullptr : &*found;
}

}  // namespace

std::string role_line(const Role& role) {
  std::string line = "- " + role.id + " (" + role.label + ") : " + role.definition;
  line += " Par exemple : " + joined(role.examples, 6, ", ") + ".";
  if (!role.counter_examples.empty()) line += " Pas : " + joined(role.counter_examples, 4, ", ") + ".";
  return line;
}

std::string instructions(const std::vector<Role>& roles) {
  std::string text =
      "Tu aides à ranger une collection dans Quillex, une app de collectionneurs. On te donne un champ d'une "
      "famille de fiches. Dis le rôle qui dit ce qu'il contient, d'après son libellé surtout, son type et "
      "ses "
      "valeurs, ou « ";
  // Taken from the constant that `answer_format` allows and `by_model` tests, so the word the
  // model is told to use stays the word that is recognised.
  text += kNone;
  text += " » si aucun ne convient vraiment. La plupart des champs n'ont pas de rôle : dans le doute, « ";
  text += kNone;
  text += " ».\nLes rôles :\n";
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (i > 0) text += "\n";
    text += role_line(roles[i]);
  }
  return text;
}

std::string describe(const Candidate& candidate) {
  std::string text = "« " + candidate.field.label + " », ";
  const auto type = candidate.field.kind();
  // The words are indexed by the type's enum value, so `kTypeWords` must keep the order of
  // `FieldType`. When `kind` gives nothing, the stored type name goes into the text instead.
  text += type ? std::string(kTypeWords[static_cast<FieldType::Value>(*type)]) : candidate.field.type_name;
  if (candidate.samples.empty()) return text + ", vide";
  std::vector<std::string> quoted;
  for (const auto& sample : candidate.samples) quoted.push_back(in_guillemets(sample));
  return text + ", par exemple " + joined(quoted, 6, ", ");
}

std::string prompt(const std::string& family, const std::vector<Candidate>& candidates,
                   const Candidate& asked) {
  std::vector<std::string> labels;
  // Every candidate's label is listed, also those of fields that have a role or are not being
  // asked about, so the model sees the field among its neighbours.
  for (const auto& candidate : candidates) labels.push_back(in_guillemets(candidate.field.label));
  return "La famille « " + family + " » a les champs " + joined(labels, labels.size(), ", ") +
         ". Le champ : " + describe(asked) + ". Son rôle ?";
}

AnswerFormat answer_format(const std::vector<Role>& roles) {
  AnswerFormat format;
  for (const auto& role : roles) format.values.push_back(role.id);
  // Present even when `roles` is empty, so declining is a valid answer; `read_answer` returns it
  // like a role id and the caller tells them apart.
  format.values.emplace_back(kNone);
  return format;
}

std::optional<std::string> read_answer(std::string_view reply, const AnswerFormat& format) {
  std::string chosen;
  try {
    const JSONValue value = JSONValue::read(reply);
    const std::string* text = value.as_string();
    // Valid JSON that is not a string, such as 12, is refused here and does not fall through to
    // the plain reading below.
    if (!text) return std::nullopt;
    chosen = *text;
  } catch (const JSONReadError&) {
    // Reached when the reply is not JSON, such as a bare word. A blank reply must leave before the
    // length is computed; with text from position 2 to 7, the length is 7 - 2 + 1 = 6.
    const auto first = reply.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    chosen = std::string(reply.substr(first, reply.find_last_not_of(" \t\r\n") - first + 1));
  }
  // The match is exact, so a listed value followed by a full stop counts as no answer.
  if (std::ranges::find(format.values, chosen) == format.values.end()) return std::nullopt;
  return chosen;
}

// Answers are gathered first and settled afterwards: `taken` does not grow during the run, so two
// fields can receive the same role, and that shows only once all have been asked. The gathered
// pointers refer into `candidates`.
std::expected<std::vector<Proposal>, std::string> by_model(const std::vector<Candidate>& candidates,
                                                           const std::string& family,
                                                           const std::set<std::string>& taken,
                                                           const std::vector<Role>& roles,
                                                           const std::optional<std::set<std::string>>& asking,
                                                           LanguageModel& model) {
  // Role id → the fields the model gave it, in the order asked.
  std::map<std::string, std::vector<const Candidate*>> answers;
  for (const Candidate& candidate : candidates) {
    if (candidate.field.role || (asking && !asking->contains(candidate.field.id))) continue;
    const auto free = RoleProposal::free(candidate.field, taken, roles);
    // With no free role, `kNone` would be the only valid answer, so the request is spared.
    if (free.empty()) continue;
    const AnswerFormat format = answer_format(free);
    const auto reply = model.respond(instructions(free), prompt(family, candidates, candidate), format);
    // The answers gathered so far are dropped with the run.
    if (!reply) return std::unexpected(reply.error());
    const auto chosen = read_answer(*reply, format);
    // An unusable reply counts as a refusal: unlike a failed request, it costs only this field its
    // proposal.
    if (!chosen || *chosen == kNone) continue;
    answers[*chosen].push_back(&candidate);
  }
  std::vector<Proposal> proposals;
  for (const auto& [role_id, fields] : answers) {
    // A role given once is accepted without a look at the label; `ask_model` checks for a
    // contradiction later.
    if (fields.size() == 1) {
      proposals.push_back({fields.front()->field.id, role_id, false});
      continue;
    }
    const Role* role = role_of(roles, role_id);
    if (!role) continue;
    std::vector<const Candidate*> passing;
    // If three fields got the role and one label scores above 0, that field keeps it. If two
    // labels score, or none, the role is not proposed at all.
    for (const Candidate* candidate : fields)
      if (model::role_proposal::score(candidate->field.label, *role) > 0) passing.push_back(candidate);
    if (passing.size() == 1) proposals.push_back({passing.front()->field.id, role_id, false});
  }
  in_candidates_order(proposals, candidates);
  return proposals;
}

std::vector<Proposal> ask_model(const std::vector<Candidate>& candidates, const std::string& family,
                                const std::set<std::string>& taken, const std::vector<Role>& roles,
                                const std::set<std::string>& asking, LanguageModel& model) {
  if (model.unavailable()) return {};
  const auto proposals = by_model(candidates, family, taken, roles, asking, model);
  // The error text stops here: callers cannot tell a failed run from one without proposals.
  if (!proposals) return {};
  std::vector<Proposal> kept;
  for (Proposal proposal : *proposals) {
    const Role* role = role_of(roles, proposal.role);
    const auto candidate =
        std::ranges::find_if(candidates, [&](const Candidate& c) { return c.field.id == proposal.field; });
    // Both lookups must be tested first, since the label check dereferences their results.
    if (!role || candidate == candidates.end() ||
        model::role_proposal::contradicts(candidate->field.label, *role))
      continue;
    proposal.by_model = true;
    kept.push_back(std::move(proposal));
  }
  return kept;
}

std::vector<Proposal> propose(const std::vector<Candidate>& candidates, const std::string& family,
                              const std::set<std::string>& taken, const std::vector<Role>& roles, bool ask,
                              LanguageModel& model) {
  std::vector<model::schema::Field> fields;
  for (const auto& candidate : candidates) fields.push_back(candidate.field);
  std::vector<Proposal> proposals = RoleProposal::by_labels(fields, taken, roles);
  if (ask) {
    std::set<std::string> left;
    // This set can include fields that already have a role; `by_model` skips those itself.
    for (const auto& candidate : candidates)
      if (std::ranges::none_of(proposals, [&](const Proposal& p) { return p.field == candidate.field.id; }))
        left.insert(candidate.field.id);
    // Roles just proposed from labels count as taken for the model, so the two sources do not give
    // one role to two fields. With a taken and b proposed by label, neither is offered.
    std::set<std::string> enlarged = taken;
    for (const auto& proposal : proposals) enlarged.insert(proposal.role);
    const auto more = ask_model(candidates, family, enlarged, roles, left, model);
    proposals.insert(proposals.end(), more.begin(), more.end());
  }
  in_candidates_order(proposals, candidates);
  return proposals;
}

}  // namespace quillex::core_services::RoleModel
