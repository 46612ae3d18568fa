/*
 * Turns a JSON catalogue of roles, with labels, definitions and example lists per language, into
 * Role values for one language. The static readers of Role all end in list_under, which walks one
 * array of the document and hands each entry to role_entry. A list is taken whole or not at all:
 * the first malformed entry fails it. The supplement, when given, is parsed once before the walk
 * and only borrowed during it, its lists being merged role by role. Ids, language codes and
 * categories are compared through platform_text, so canonically equivalent spellings match.
 */
#include "model/roles.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::roles {

namespace {

// The first pair wins when a code appears twice. The result points into `texts` and lives no
// longer than it; null means no such language, which lets text_in tell a missing text from an
// empty one.
const std::string* under(std::string_view language, const LanguageTexts& texts) {
  for (const auto& [code, text] : texts) {
    if (platform_text::equal(code, language)) return &text;
  }
  return nullptr;
}

// The pairs of an object whose values are all texts.
std::optional<LanguageTexts> language_texts(const json::Read* value) {
  // A missing key arrives here as null and fails, so role_entry refuses a role without a label or
  // definition object. An empty object passes, and text_in then supplies its fallback.
  if (!value) return std::nullopt;
  const json::Read::Object* object = value->as_object();
  if (!object) return std::nullopt;
  LanguageTexts texts;
  for (const auto& [code, text] : *object) {
    const std::string* own = text.as_string();
    if (!own) return std::nullopt;
    texts.emplace_back(code, *own);
  }
  return texts;
}

// One item that is not a text fails the whole list, unlike schema::texts_of, which skips such
// items. An empty array succeeds with an empty vector.
std::optional<std::vector<std::string>> texts_of(const json::Read& value) {
  const json::Read::Array* array = value.as_array();
  if (!array) return std::nullopt;
  std::vector<std::string> texts;
  for (const json::Read& item : *array) {
    const std::string* text = item.as_string();
    if (!text) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

// The pairs of an object whose values are all arrays of texts.
std::optional<LanguageLists> language_lists(const json::Read& value) {
  const json::Read::Object* object = value.as_object();
  if (!object) return std::nullopt;
  LanguageLists lists;
  for (const auto& [code, list] : *object) {
    std::optional<std::vector<std::string>> texts = texts_of(list);
    if (!texts) return std::nullopt;
    lists.emplace_back(code, std::move(*texts));
  }
  return lists;
}

// Absent or null: none (an empty optional inside a present result); another form fails.
std::optional<std::optional<LanguageLists>> optional_lists(const json::Read* value) {
  // The outer optional says whether the reading succeeded, the inner one whether lists were given.
  // This returns a present outer value holding nothing; std::nullopt here would mean failure and
  // reject the role.
  if (!value || value->is_null()) return std::optional<LanguageLists>();
  std::optional<LanguageLists> lists = language_lists(*value);
  if (!lists) return std::nullopt;
  return lists;
}

// Null when the supplement does not name the role, which `all` takes as no lists. The pointer
// reaches into `pairs`.
const LanguageLists* lists_of(const std::vector<std::pair<std::string, LanguageLists>>& pairs,
                              std::string_view id) {
  for (const auto& [role, lists] : pairs) {
    if (platform_text::equal(role, id)) return &lists;
  }
  return nullptr;
}

// Keeps the first of the texts equal under canonical equivalence, in order of appearance:
// {"Titre", "Nom"} and {"Nom", "Title"} give Titre, Nom, Title. The order counts, since
// role_proposal scores an example by its index.
std::vector<std::string> once_each(std::vector<std::string> first, std::vector<std::string> second) {
  platform_text::KeyedSet<platform_text::Canonical> taken;
  std::vector<std::string> texts;
  for (auto* list : {&first, &second}) {
    for (std::string& text : *list) {
      if (taken.insert(text)) texts.push_back(std::move(text));
    }
  }
  return texts;
}

// Each key is a role id over an object of lists by language, as in {"title": {"fr": ["Titre"]}}. A
// null in place of that object fails, where optional_lists would accept it.
std::optional<std::vector<std::pair<std::string, LanguageLists>>> older_part(const json::Read& value) {
  const json::Read::Object* object = value.as_object();
  if (!object) return std::nullopt;
  std::vector<std::pair<std::string, LanguageLists>> pairs;
  for (const auto& [role, lists] : *object) {
    std::optional<LanguageLists> read = language_lists(lists);
    if (!read) return std::nullopt;
    pairs.emplace_back(role, std::move(*read));
  }
  return pairs;
}

// Both keys must be present, though an empty object is enough for either. The texts are copied
// out, so the result does not depend on the parsed document, which ends with this call.
std::optional<OlderLists> older_lists(std::string_view text) {
  std::optional<json::Read> document = json::parse(text);
  if (!document) return std::nullopt;
  const json::Read* examples = document->get("examples");
  const json::Read* counter = document->get("counterExamples");
  if (!examples || !counter) return std::nullopt;
  auto examples_read = older_part(*examples);
  auto counter_read = older_part(*counter);
  if (!examples_read || !counter_read) return std::nullopt;
  return OlderLists{std::move(*examples_read), std::move(*counter_read)};
}

// A failure from here carries no `io` text: the document was available but has the wrong form. An
// empty array is a success with no roles, and the roles keep the order of the document.
std::expected<std::vector<Role>, RolesFailure> list_under(std::string_view document, std::string_view key,
                                                          const OlderLists* older,
                                                          std::string_view language) {
  std::optional<json::Read> read = json::parse(document);
  if (!read || !read->as_object()) return std::unexpected(RolesFailure{});
  const json::Read* entries = read->get(key);
  if (!entries || !entries->as_array()) return std::unexpected(RolesFailure{});
  std::vector<Role> roles;
  for (const json::Read& entry : *entries->as_array()) {
    if (!entry.as_object()) return std::unexpected(RolesFailure{});
    std::optional<Role> role = role_entry(entry, older, language);
    if (!role) return std::unexpected(RolesFailure{});
    roles.push_back(std::move(*role));
  }
  return roles;
}

// Binary mode keeps the bytes as stored, without newline translation.
std::expected<std::string, RolesFailure> whole_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(RolesFailure{std::error_code(errno, std::generic_category()).message()});
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Only `in` is tested: an empty file inserts nothing and sets the fail bit of `text`, not the
  // bad bit of `in`, so it comes back as an empty string.
  if (in.bad()) return std::unexpected(RolesFailure{"the file could not be read whole"});
  return std::move(text).str();
}

}  // namespace

// With "en", lists under fr, en and de come out as en, de, fr. Repeated texts stay; once_each
// removes them afterwards.
std::vector<std::string> all(const LanguageLists* lists, std::string_view language) {
  std::vector<std::string> texts;
  if (!lists) return texts;
  std::vector<const std::pair<std::string, std::vector<std::string>>*> others;
  bool first_taken = false;
  for (const auto& pair : *lists) {
    // A second list under the requested language is dropped, neither appended nor put among the
    // others.
    if (platform_text::equal(pair.first, language)) {
      if (!first_taken) texts.insert(texts.end(), pair.second.begin(), pair.second.end());
      first_taken = true;
    } else {
      others.push_back(&pair);
    }
  }
  // Stable, so two lists under the same other code are both kept, in document order.
  std::stable_sort(others.begin(), others.end(), [](const auto* a, const auto* b) {
    return platform_text::compare(a->first, b->first) < 0;
  });
  for (const auto* pair : others) texts.insert(texts.end(), pair->second.begin(), pair->second.end());
  return texts;
}

// The id, label, definition and types are required; examples, counterExamples, categories and
// parent may be absent or null, but a wrong form in any of them still refuses the role.
std::optional<Role> role_entry(const json::Read& entry, const OlderLists* older, std::string_view language) {
  Role role;
  const json::Read* id = entry.get("id");
  if (!id || !id->as_string()) return std::nullopt;
  role.id = *id->as_string();
  std::optional<LanguageTexts> labels = language_texts(entry.get("label"));
  std::optional<LanguageTexts> definitions = language_texts(entry.get("definition"));
  if (!labels || !definitions) return std::nullopt;
  const json::Read* types = entry.get("types");
  std::optional<std::vector<std::string>> type_names = types ? texts_of(*types) : std::nullopt;
  if (!type_names) return std::nullopt;
  auto examples = optional_lists(entry.get("examples"));
  auto counter = optional_lists(entry.get("counterExamples"));
  if (!examples || !counter) return std::nullopt;
  // Left out, the categories stay empty, which is_offered reads as offered to every family.
  if (const json::Read* categories = entry.get("categories"); categories && !categories->is_null()) {
    std::optional<std::vector<std::string>> read = texts_of(*categories);
    if (!read) return std::nullopt;
    role.categories = std::move(*read);
  }
  if (const json::Read* parent = entry.get("parent"); parent && !parent->is_null()) {
    if (!parent->as_string()) return std::nullopt;
    role.parent = *parent->as_string();
  }
  // The supplement is looked up by the id read above, so the id must be set first.
  const LanguageLists* older_examples = older ? lists_of(older->examples, role.id) : nullptr;
  const LanguageLists* older_counter = older ? lists_of(older->counter_examples, role.id) : nullptr;
  // The entry's own lists, in all languages, come before those of the supplement. In `&**examples`
  // the first star opens the outer optional, already checked, and the second the inner one,
  // guarded by has_value.
  role.examples =
      once_each(all(examples->has_value() ? &**examples : nullptr, language), all(older_examples, language));
  std::vector<std::string> counter_all =
      once_each(all(counter->has_value() ? &**counter : nullptr, language), all(older_counter, language));
  // An example wins over an equal counter-example, wherever either came from, so this waits until
  // both merges are done. Examples {"Titre"} and counter-examples {"Titre", "Sous-titre"} leave
  // only "Sous-titre" as a counter-example.
  platform_text::KeyedSet<platform_text::Canonical> example_set;
  for (const std::string& example : role.examples) example_set.insert(example);
  for (std::string& text : counter_all) {
    if (!example_set.contains(text)) role.counter_examples.push_back(std::move(text));
  }
  // text_in returns a view that may point into `labels`, so the text is copied here, before
  // `labels` is moved into the role below.
  role.label = std::string(text_in(language, *labels, role.id));
  role.definition = std::string(text_in(language, *definitions, ""));
  role.labels = std::move(*labels);
  // An unknown type name is skipped without failing the role. A role left with no types fits no
  // field.
  for (const std::string& name : *type_names) {
    if (std::optional<schema::FieldType> type = schema::FieldType::from_raw(name))
      role.types.push_back(*type);
  }
  return role;
}

// An absent supplement is fine, but one that is given must read, or the whole catalogue fails.
std::expected<std::vector<Role>, RolesFailure> Role::decode(std::string_view document,
                                                            std::optional<std::string_view> older,
                                                            std::string_view language) {
  std::optional<OlderLists> lists;
  if (older) {
    lists = older_lists(*older);
    if (!lists) return std::unexpected(RolesFailure{});
  }
  return list_under(document, "roles", lists ? &*lists : nullptr, language);
}

std::expected<std::vector<Role>, RolesFailure> Role::decode_import(std::string_view document,
                                                                   std::string_view language) {
  return list_under(document, "importRoles", nullptr, language);
}

std::expected<std::vector<Role>, RolesFailure> Role::shipped(const std::string& folder,
                                                             std::string_view language) {
  const std::filesystem::path root(folder);
  std::expected<std::string, RolesFailure> document = whole_text(root / "roles.json");
  if (!document) return std::unexpected(document.error());
  std::optional<std::string> older;
  std::error_code code;
  const std::filesystem::path older_path = root / "roles-quillex4.json";
  // With the error code, `exists` answers false instead of throwing when the check itself fails,
  // so the catalogue is then read without the supplement. Once found, a file that cannot be read
  // is a failure.
  if (std::filesystem::exists(older_path, code)) {
    std::expected<std::string, RolesFailure> text = whole_text(older_path);
    if (!text) return std::unexpected(text.error());
    older = std::move(*text);
  }
  // The view borrows `older`, which lives until decode has returned.
  return decode(*document, older ? std::optional<std::string_view>(*older) : std::nullopt, language);
}

// `shipped` hands back roles and not the document, so "roles.json" is read a second time for its
// other list. Base roles come first, and a failure in either list gives no roles at all.
std::expected<std::vector<Role>, RolesFailure> Role::shipped_with_import(const std::string& folder,
                                                                         std::string_view language) {
  std::expected<std::vector<Role>, RolesFailure> roles = shipped(folder, language);
  if (!roles) return roles;
  std::expected<std::string, RolesFailure> document =
      whole_text(std::filesystem::path(folder) / "roles.json");
  if (!document) return std::unexpected(document.error());
  std::expected<std::vector<Role>, RolesFailure> imported = decode_import(*document, language);
  if (!imported) return imported;
  for (Role& role : *imported) roles->push_back(std::move(role));
  return roles;
}

bool Role::fits(std::optional<schema::FieldType> type) const {
  return type && std::find(types.begin(), types.end(), *type) != types.end();
}

bool Role::is_offered(std::optional<std::string_view> category) const {
  if (categories.empty()) return true;
  // A family without a category gets only the roles without categories.
  if (!category) return false;
  for (const std::string& own : categories) {
    if (platform_text::equal(own, *category)) return true;
  }
  return false;
}

// An empty text under the language counts as found and stops the search. For "de" with texts in fr
// and en, the fr one is returned. The view points into `texts` or `fallback`, which must outlive
// it.
std::string_view text_in(std::string_view language, const LanguageTexts& texts, std::string_view fallback) {
  if (const std::string* text = under(language, texts)) return *text;
  if (const std::string* text = under("fr", texts)) return *text;
  return fallback;
}

}  // namespace quillex::model::roles
