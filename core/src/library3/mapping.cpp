/*
 * Reads the JSON table that says which kinds and fields a library converts to, and picks a text by
 * language. Parsing is all or nothing: a helper that meets a missing or mistyped member returns
 * nothing, and `Mapping::parse` then gives no mapping at all. `Mapping::read` turns that, like a
 * failure to read the file, into an `ImportProblem`. The mapping holds copies of the strings, so
 * it does not depend on the decoded document.
 */
#include "library3/mapping.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::import::delicious::mapping {

namespace {

// A member that is absent or null counts as absent.
const json::Value* present(const json::Value& object, std::string_view key) {
  const json::Value* found = object.find(key);
  return found && !found->is_null() ? found : nullptr;
}

// Absent and not a text both give null, so callers need one test. The pointer leads into the
// document and is good only while that lives.
const std::string* text(const json::Value& object, std::string_view key) {
  const json::Value* found = object.find(key);
  return found ? found->as_string() : nullptr;
}

// Takes a null pointer so that the result of `find` can be passed on directly. One member that is
// not a text spoils the whole, while an object without members is accepted.
std::optional<Texts> texts(const json::Value* value) {
  const json::Object* members = value ? value->as_object() : nullptr;
  if (!members) return std::nullopt;
  Texts out;
  for (const auto& [language, member] : *members) {
    const std::string* said = member.as_string();
    if (!said) return std::nullopt;
    out.insert(language, *said);
  }
  return out;
}

std::optional<Kind> kind_of(const json::Value& value) {
  const std::string* type = text(value, "type");
  const std::string* id = text(value, "id");
  const std::string* icon = text(value, "icon");
  auto name = texts(value.find("name"));
  if (!type || !id || !icon || !name) return std::nullopt;
  return Kind{*type, *id, std::move(*name), *icon};
}

std::optional<Field> field_of(const json::Value& value) {
  const std::string* code = text(value, "code");
  const std::string* from = text(value, "from");
  const std::string* type = text(value, "type");
  auto label = texts(value.find("label"));
  if (!code || !from || !type || !label) return std::nullopt;
  // The last four members are optional and start unset. Each is filled below when present, and one
  // of the wrong type refuses the field instead of being ignored.
  Field field{*code, *from, *type, std::move(*label), {}, {}, {}, {}};
  if (const json::Value* role = present(value, "role")) {
    if (!role->as_string()) return std::nullopt;
    field.role = *role->as_string();
  }
  if (const json::Value* by_kind = present(value, "byKind")) {
    const json::Object* kinds = by_kind->as_object();
    if (!kinds) return std::nullopt;
    field.by_kind.emplace();
    for (const auto& [kind, labels] : *kinds) {
      auto read = texts(&labels);
      if (!read) return std::nullopt;
      field.by_kind->insert(kind, std::move(*read));
    }
  }
  if (const json::Value* empty = present(value, "empty")) {
    const json::Array* numbers = empty->as_array();
    if (!numbers) return std::nullopt;
    // Set before the numbers are read, so that an empty array differs from an absent one: it means
    // that no number counts as empty, where absence leaves 0 as the empty number.
    field.empty.emplace();
    for (const json::Value& number : *numbers) {
      const auto read = number.as_double();
      if (!number.is_number() || !read) return std::nullopt;
      field.empty->push_back(*read);
    }
  }
  if (const json::Value* always = present(value, "always")) {
    if (!always->is_bool()) return std::nullopt;
    field.always = always->as_bool();
  }
  return field;
}

}  // namespace

std::optional<Mapping> Mapping::parse(std::string_view bytes) {
  const auto document = json::decode(bytes);
  if (!document) return std::nullopt;
  const json::Value* kinds = document->find("kinds");
  const json::Value* other = document->find("other");
  if (!kinds || !kinds->as_array() || !other || !other->as_object()) return std::nullopt;
  const std::string* icon = text(*other, "icon");
  const json::Value* fields = other->find("fields");
  // The fields within `other` go first, and those at the top level serve only when it has none.
  // Fields there that are not an array are refused below, without trying the top level.
  if (!fields) fields = document->find("fields");
  if (!icon || !fields || !fields->as_array()) return std::nullopt;

  Mapping out;
  out.other_icon = *icon;
  for (const json::Value& value : *kinds->as_array()) {
    auto kind = kind_of(value);
    if (!kind) return std::nullopt;
    out.kinds.push_back(std::move(*kind));
  }
  for (const json::Value& value : *fields->as_array()) {
    auto field = field_of(value);
    if (!field) return std::nullopt;
    out.fields.push_back(std::move(*field));
  }
  return out;
}

std::expected<Mapping, ImportProblem> Mapping::read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ImportProblem::io(std::strerror(errno)));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only a failed read counts here; reaching the end of the file does not set `bad`.
  if (in.bad()) return std::unexpected(ImportProblem::io(std::strerror(errno)));
  auto mapping = parse(bytes);
  if (!mapping)
    return std::unexpected(ImportProblem::io(path.string() + ": not the table of Delicious Library 3"));
  return std::move(*mapping);
}

// Tries the language asked for, then French, then whatever text comes first, so that a label is
// empty only when there are no texts or the chosen one is itself empty. With German and English
// alone, asking for Italian gives the first of the two in the map's order.
std::string text_in(const Texts& texts, std::string_view language) {
  if (const std::string* said = texts.get(language)) return *said;
  if (const std::string* said = texts.get("fr")) return *said;
  for (auto [key, said] : texts) return said;
  return {};
}

}  // namespace quillex::import::delicious::mapping
