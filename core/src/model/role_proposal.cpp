/*
 * Proposes roles for fields that have none by comparing the words of their labels with the
 * examples of each role. Labels and examples are folded and cut into words, a counter-example
 * rules a role out, and the remaining matches are scored. Each field then backs its single best
 * role, and fields that back the same role compete by score. The outcome comes in the order of the
 * fields.
 */
#include "model/role_proposal.hpp"

#include <algorithm>
#include <optional>

#include "model/folding.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::model::role_proposal {

namespace {

bool is_word_scalar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (platform_text::unicode::is_alphabetic(c)) return true;
  using platform_text::unicode::GeneralCategory;
  const GeneralCategory category = platform_text::unicode::general_category(c);
  return category == GeneralCategory::Nd || category == GeneralCategory::Nl ||
         category == GeneralCategory::No;
}

bool same_words(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const std::string& x, const std::string& y) { return platform_text::equal(x, y); });
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
  const std::string folded = folding::fold(text);
  std::vector<std::string> found;
  std::string word;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t end = platform_text::character_end(folded, at);
    // The first scalar decides for the whole character, so combining marks that follow a letter
    // stay in its word.
    if (is_word_scalar(platform_text::utf8::decode(folded, at).scalar)) {
      word.append(folded, at, end - at);
    } else if (!word.empty()) {
      found.push_back(std::move(word));
      word.clear();
    }
    at = end;
  }
  if (!word.empty()) found.push_back(std::move(word));
  return found;
}

// The phrase must occur as whole words in a row: "date" is in "release date" but not in "update".
// An empty phrase is never held, so a counter-example without words rules nothing out.
bool holds(const std::vector<std::string>& list, const std::vector<std::string>& phrase) {
  if (phrase.empty() || phrase.size() > list.size()) return false;
  for (std::size_t start = 0; start + phrase.size() <= list.size(); ++start) {
    bool all = true;
    for (std::size_t i = 0; i < phrase.size() && all; ++i)
      all = platform_text::equal(list[start + i], phrase[i]);
    if (all) return true;
  }
  return false;
}

bool contradicts(std::string_view label, const roles::Role& role) {
  const std::vector<std::string> label_words = words(label);
  return std::any_of(role.counter_examples.begin(), role.counter_examples.end(),
                     [&](const std::string& counter) { return holds(label_words, words(counter)); });
}

int score(std::string_view label, const roles::Role& role) {
  if (contradicts(label, role)) return 0;
  const std::vector<std::string> label_words = words(label);
  int best = 0;
  for (std::size_t index = 0; index < role.examples.size(); ++index) {
    const std::vector<std::string> example = words(role.examples[index]);
    // Exact matches start from 2000 and contained ones from 1000, less the example's position.
    // With the examples "date" and "release date", the label "Release date" first gets 1000, then
    // returns 1999.
    if (same_words(label_words, example)) return 2000 - static_cast<int>(index);
    if (holds(label_words, example)) best = std::max(best, 1000 - static_cast<int>(index));
  }
  return best;
}

// The pointers lead into the catalogue, which must outlive them. A field whose kind is unknown
// gets no role.
std::vector<const roles::Role*> free(const schema::Field& field, const HeldRoles& held,
                                     const std::vector<roles::Role>& catalogue) {
  std::vector<const roles::Role*> roles;
  const std::optional<schema::FieldType> type = field.kind();
  if (!type) return roles;
  for (const roles::Role& role : catalogue) {
    if (role.fits(type) && !held.contains(role.id)) roles.push_back(&role);
  }
  return roles;
}

std::vector<Proposal> by_labels(const std::vector<schema::Field>& fields, const HeldRoles& held,
                                const std::vector<roles::Role>& catalogue) {
  struct Holder {
    const schema::Field* field;
    int score;
  };
  platform_text::KeyedMap<Holder, platform_text::Canonical> proposed;
  for (const schema::Field& field : fields) {
    if (field.role) continue;
    const roles::Role* candidate = nullptr;
    int best = 0;
    bool tied = false;
    for (const roles::Role* role : free(field, held, catalogue)) {
      const int own = score(field.label, *role);
      if (own <= 0) continue;
      if (own > best) {
        best = own;
        candidate = role;
        // A better score ends an earlier tie: 998, 998, 1999 leaves the third role as candidate,
        // while 998, 998 alone leaves the field without a proposal.
        tied = false;
      } else if (own == best) {
        tied = true;
      }
    }
    if (!candidate || tied) continue;
    const Holder* holder = proposed.get(candidate->id);
    // On equal scores the earlier field keeps the role. A field that loses its role is not offered
    // its second best.
    if (!holder || holder->score < best) proposed.insert(candidate->id, Holder{&field, best});
  }
  // Turned round to be looked up by field id, so that the last loop can follow the order of the
  // fields.
  platform_text::KeyedMap<std::string, platform_text::Bytes> role_of_field;
  for (const auto& [role, holder] : proposed) {
    if (!role_of_field.contains(holder.field->id)) role_of_field.insert(holder.field->id, std::string(role));
  }
  std::vector<Proposal> proposals;
  for (const schema::Field& field : fields) {
    if (const std::string* role = role_of_field.get(field.id)) proposals.push_back({field.id, *role, false});
  }
  return proposals;
}

}  // namespace quillex::model::role_proposal
