// The proposers measured against the roles of collection model files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/json_value.hpp"
#include "QuillexCore/values/role_model.hpp"

namespace quillex::core_services::RoleModel {
namespace {

using model::schema::Family;
using model::schema::Field;

// Outcome counts for one way of proposing, summed over the families of all the files. A field with
// neither an expected nor a proposed role is counted nowhere; each wrong, missed or extra one also
// leaves a line in differences.
struct Tally {
  std::int64_t right = 0, wrong = 0, missed = 0, extra = 0;
  std::vector<std::string> differences;
};

// Field id → up to six different texts, from the "values" then the "items" of the samples, by line id.
std::map<std::string, std::vector<std::string>> model_samples(const JSONValue& root) {
  // Stays empty when the file has no samples object, which leaves the candidates without example
  // texts but does not stop the evaluation.
  std::map<std::string, std::vector<std::string>> samples;
  const JSONValue* tables = root.find("samples");
  if (!tables || !tables->as_object()) return samples;
  // Each table keeps its text under its own key. Values come first, so items only fill the places
  // that are left.
  for (const auto& [table, key] : {std::pair{"values", "value"}, std::pair{"items", "text"}}) {
    const JSONValue* lines = tables->find(table);
    if (!lines || !lines->as_object()) continue;
    // Sorts the lines again by their stored id, as the object runs by normalised form; this
    // settles which texts make the six. The pointers lead into root, which must outlive them.
    std::map<std::string, const JSONValue*> by_id;
    for (const auto& [form, member] : *lines->as_object()) by_id.emplace(member.key, &member.value);
    for (const auto& [id, line] : by_id) {
      const JSONValue* field = line->find("fieldId");
      const JSONValue* value = line->find(key);
      if (!field || !field->as_string() || !value) continue;
      const std::string text = Display::text(*value);
      // Creates the field's entry even if the text is then rejected, so a field may have an empty
      // list; the caller treats that like no entry.
      auto& kept = samples[*field->as_string()];
      if (text.empty() || kept.size() >= 6 || std::ranges::find(kept, text) != kept.end()) continue;
      kept.push_back(text);
    }
  }
  return samples;
}

// Compares by field id and walks the given fields only, so a proposal for another field is
// ignored. If a is expected as "x" and b as "y", and the proposals are a "x", b "z", c "x", the
// tally gains one right, one wrong and one extra.
void score(Tally& tally, const std::string& family, const std::vector<Field>& fields,
           const std::map<std::string, std::string>& expected, const std::vector<Proposal>& proposals) {
  std::map<std::string, std::string> proposed;
  // emplace keeps the first proposal for a field and ignores later ones.
  for (const auto& proposal : proposals) proposed.emplace(proposal.field, proposal.role);
  for (const Field& field : fields) {
    const auto e = expected.find(field.id);
    const auto p = proposed.find(field.id);
    if (e == expected.end() && p == proposed.end()) continue;
    if (e != expected.end() && p != proposed.end() && e->second == p->second) {
      ++tally.right;
      continue;
    }
    if (e != expected.end() && p != proposed.end())
      ++tally.wrong;
    else if (e != expected.end())
      ++tally.missed;
    else
      ++tally.extra;
    tally.differences.push_back("  " + family + " › « " + field.label + " » (" + field.type_name +
                                ") : " + (e == expected.end() ? "—" : e->second) + " attendu, " +
                                (p == proposed.end() ? "—" : p->second) + " proposé");
  }
}

}  // namespace

// An unlistable folder, a file that cannot be opened or one that is not JSON ends the whole
// evaluation with an error and no partial report. A readable file without its fields and families
// objects is merely skipped. The model is consulted only when ask is true.
std::expected<std::vector<std::string>, std::string> evaluate(const std::string& folder,
                                                              const std::vector<Role>& roles, bool ask,
                                                              LanguageModel& model) {
  const std::string labels_name = "libellés", model_name = "le modèle",
                    both_name = "libellés, puis le modèle";
  // The names serve as keys and as report headings, and the descending order sets the report's:
  // "libellés, puis le modèle", then "libellés", then "le modèle".
  std::map<std::string, Tally, std::greater<>> tallies;
  // Naming the entry creates it, so the report has its line of zeros even when no file matches.
  tallies[labels_name];
  if (ask) {
    tallies[model_name];
    tallies[both_name];
  }
  std::vector<std::string> names;
  std::error_code listing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, listing)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".json") && name.find("_MODELE_") != std::string::npos) names.push_back(name);
  }
  // A folder that cannot be opened yields an end iterator, so the loop above does nothing and the
  // failure shows only here.
  if (listing) return std::unexpected(listing.message());
  // Directory order is unspecified; sorting keeps the differences in the same order from run to
  // run.
  std::ranges::sort(names);
  for (const std::string& name : names) {
    std::ifstream file(std::filesystem::path(folder) / name, std::ios::binary);
    if (!file) return std::unexpected("cannot read " + name);
    std::stringstream text;
    text << file.rdbuf();
    JSONValue root;
    try {
      root = JSONValue::read(text.str());
    } catch (const JSONReadError& error) {
      return std::unexpected(name + ": " + error.what());
    }
    const JSONValue* state = root.find("state");
    const JSONValue* field_lines = state ? state->find("fields") : nullptr;
    const JSONValue* family_lines = state ? state->find("families") : nullptr;
    if (!field_lines || !field_lines->as_object() || !family_lines || !family_lines->as_object()) continue;
    const auto samples = model_samples(root);
    std::vector<Field> fields;
    for (const auto& [form, member] : *field_lines->as_object()) {
      const auto core = member.value.to_core();
      // A line that does not convert or does not form a field is passed over, and so is a trashed
      // field below.
      auto field = core ? Field::from_line(member.key, *core) : std::nullopt;
      if (field && !field->trashed_at) fields.push_back(std::move(*field));
    }
    std::ranges::sort(fields, [](const Field& a, const Field& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.label < b.label;
    });
    std::map<std::string, const JSONValue*> families;
    for (const auto& [form, member] : *family_lines->as_object()) families.emplace(member.key, &member.value);
    std::string file_label = name;
    // Removes every occurrence, not just the ending: "a.json_b.json" becomes "a_b".
    for (auto at = file_label.find(".json"); at != std::string::npos; at = file_label.find(".json"))
      file_label.erase(at, 5);
    for (const auto& [id, line] : families) {
      const auto core = line->to_core();
      const auto family = core ? Family::from_line(id, *core) : std::nullopt;
      if (!family) continue;
      std::vector<Field> own;
      std::map<std::string, std::string> expected;
      std::vector<Candidate> candidates;
      for (const Field& field : fields) {
        if (field.family_id != id) continue;
        // The role in the file is the answer to be found again, so it is set aside here before the
        // copy is cleared.
        if (field.role) expected[field.id] = *field.role;
        Field cleared = field;
        // Without this the proposers would be handed the role they are measured on. Both own and
        // candidates receive the cleared copy.
        cleared.role.reset();
        own.push_back(cleared);
        const auto found = samples.find(field.id);
        candidates.push_back({cleared, found == samples.end() ? std::vector<std::string>{} : found->second});
      }
      const std::string label = file_label + " › " + family->name;
      score(tallies[labels_name], label, own, expected, RoleProposal::by_labels(own, {}, roles));
      if (!ask) continue;
      const auto alone = by_model(candidates, family->name, {}, roles, std::nullopt, model);
      // When the model gives no result, an empty list is scored, so the fields with an expected
      // role all count as missed.
      score(tallies[model_name], label, own, expected, alone ? *alone : std::vector<Proposal>{});
      score(tallies[both_name], label, own, expected,
            propose(candidates, family->name, {}, roles, true, model));
    }
  }
  std::vector<std::string> report;
  for (const auto& [name, tally] : tallies) {
    report.push_back(name + " : " + std::to_string(tally.right) + " retrouvés, " +
                     std::to_string(tally.wrong) + " faux, " + std::to_string(tally.missed) + " manqués, " +
                     std::to_string(tally.extra) + " donnés en trop");
    // The differences follow their own summary line, in file, family and field order.
    report.insert(report.end(), tally.differences.begin(), tally.differences.end());
  }
  return report;
}

}  // namespace quillex::core_services::RoleModel
