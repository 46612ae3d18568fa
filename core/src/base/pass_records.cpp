/*
 * Turns what a pass and the account's list of collections give into plain values for the
 * application. A journal error becomes one of four problems, which can then be written as text;
 * the lines of the list become collections, each with the optional texts its line holds.
 */
#include "base/pass_records.hpp"

namespace quillex::base::pass {

namespace {

// A line that is no object, a key it lacks and a value that is not a string all give nothing, so
// callers cannot tell them apart.
std::optional<std::string> text_member(const json::Value& line, std::string_view key) {
  const json::Object* members = line.as_object();
  if (!members) return std::nullopt;
  const auto found = members->find(key);
  if (found == members->end() || !found->second.as_string()) return std::nullopt;
  return *found->second.as_string();
}

}  // namespace

SyncProblem SyncProblem::of(const journal::PassError& error) {
  struct Convert {
    Variant operator()(const store::sqlite::StoreError& e) const { return BaseProblem{e.message}; }
    Variant operator()(const journal::CloudError& e) const {
      return CloudProblem{e.code, e.status, e.retry_after, e.message};
    }
    Variant operator()(const journal::Disk& e) const { return DiskProblem{e.message}; }
    Variant operator()(const journal::Cancelled&) const { return CancelledProblem{}; }
  };
  // std::visit needs an answer for each alternative: a new kind of journal error must be mapped in
  // Convert before this compiles.
  return SyncProblem(std::visit(Convert{}, error.variant()));
}

std::string SyncProblem::display() const {
  struct Display {
    std::string operator()(const CloudProblem& p) const {
      // Code "quota", status 0 and message "full" read "quota (0): full"; without a message,
      // "quota (0)".
      std::string text = p.code + " (" + std::to_string(p.status) + ")";
      if (p.message) text += ": " + *p.message;
      return text;
    }
    std::string operator()(const BaseProblem& p) const { return p.message; }
    std::string operator()(const DiskProblem& p) const { return p.message; }
    std::string operator()(const CancelledProblem&) const { return "cancelled"; }
  };
  return std::visit(Display{}, problem_);
}

std::vector<AccountCollection> account_collections(const quillex::model::lines::LineState::Lines& lines,
                                                   const ChangedAt& changed_at) {
  std::vector<AccountCollection> collections;
  for (const auto& [id, line] : lines) {
    if (!line) continue;
    std::optional<std::string> name = text_member(*line, "name");
    if (!name) continue;
    AccountCollection collection{std::string(id),
                                 std::move(*name),
                                 text_member(*line, "illustration"),
                                 text_member(*line, "frame"),
                                 text_member(*line, "trashedAt"),
                                 std::nullopt};
    // A collection missing from the map is still listed, with `changed_at` left empty.
    if (const std::string* changed = changed_at.get(id)) collection.changed_at = *changed;
    collections.push_back(std::move(collection));
  }
  return collections;
}

}  // namespace quillex::base::pass
