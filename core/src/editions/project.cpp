/*
 * Builds one json::Value tree from the bytes of a project, whichever of the two forms they have,
 * and supplies the accessors that walk it. read() hands JSON to the decoder and XML to
 * value_of_element and object_of_element, which call each other down the tree. The accessors take
 * a pointer that may be null and answer with null or an empty result, so lookups chain without a
 * check between steps.
 */
#include "editions/project.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::quillex4::project {

namespace {

// Whether the first character that is not white space (read leniently as UTF-8) is "{".
bool looks_like_json(std::string_view bytes) {
  const std::string text = platform_text::utf8_lossy_text(bytes);
  for (std::string_view character : platform_text::characters(text)) {
    if (!platform_text::is_whitespace_character(character)) return character == "{";
  }
  return false;
}

std::optional<std::string> scalar_text(const json::Value& value) {
  if (const std::string* said = value.as_string()) return *said;
  // A whole number carries no fraction: 2.0 becomes "2".
  if (const json::Number* number = value.as_number()) return json::ecmascript_number(number->to_double());
  if (const auto flag = value.as_bool()) return *flag ? "true" : "false";
  return std::nullopt;
}

}  // namespace

std::optional<json::Value> read(std::string_view bytes) {
  // The first character settles the form: text that opens with "{" but does not decode is given
  // up, not tried as XML.
  if (looks_like_json(bytes)) {
    std::optional<json::Value> document = json::decode(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    const json::Value* data = document->find("ProjectData");
    if (!data) return std::nullopt;
    // Copied out, since `data` points into `document`, which ends with this function.
    return *data;
  }
  const std::optional<xml::XmlElement> root = xml::parse(bytes);
  if (!root) return std::nullopt;
  return value_of_element(*root);
}

json::Value value_of_element(const xml::XmlElement& element) {
  if (element.children.empty()) {
    // A childless element with "val" is only that text: <a val="3" id="x"/> gives "3" and its id
    // is dropped.
    if (auto said = element.attribute("val")) return *said;
  } else {
    // One child of another name is enough to make the element an object, where repeated "ITEM"
    // children share a single key.
    bool items = true;
    for (const xml::XmlElement& child : element.children) items = items && child.name == "ITEM";
    if (items) {
      json::Array out;
      out.reserve(element.children.size());
      for (const xml::XmlElement& child : element.children) out.emplace_back(object_of_element(child));
      return out;
    }
  }
  return object_of_element(element);
}

json::Object object_of_element(const xml::XmlElement& element) {
  json::Object out;
  if (auto kind = element.attribute("class")) out.insert_or_assign("reserved_class", std::move(*kind));
  if (auto id = element.attribute("id")) out.insert_or_assign("reserved_id", std::move(*id));
  for (const xml::XmlElement& child : element.children)
    out.insert_or_assign(child.name, value_of_element(child));
  return out;
}

std::expected<Labels, ImportProblem> labels(const std::string& path, std::string_view language) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ImportProblem::io(std::strerror(errno)));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(ImportProblem::io(std::strerror(errno)));
  const std::optional<json::Value> document = json::decode(bytes);
  if (!document || !document->is_object()) {
    return std::unexpected(ImportProblem::io(path + ": not a JSON object"));
  }
  const json::Value* chosen = nullptr;
  for (const auto& [key, value] : *document->as_object()) {
    if (platform_text::equal(key, language)) {
      chosen = &value;
      break;
    }
  }
  // The fallback covers only a missing language. One that is present but holds no object gives
  // empty labels, as a success and without trying "fr".
  if (!chosen) chosen = document->find("fr");
  Labels out;
  if (!chosen || !chosen->is_object()) return out;
  for (const auto& [key, value] : *chosen->as_object()) {
    if (const std::string* said = value.as_string()) out.insert(key, *said);
  }
  return out;
}

std::optional<std::string> text(const json::Value* value) {
  if (!value) return std::nullopt;
  return scalar_text(*value);
}

const json::Value* field(const json::Value* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

// The span views the array inside the tree, so it must not outlive the value or a change to it.
std::span<const json::Value> list(const json::Value* value) {
  if (!value) return {};
  if (const json::Array* items = value->as_array()) return *items;
  if (const json::Value* items = value->find("items"); items && items->is_array()) return *items->as_array();
  return {};
}

std::vector<std::string> strings(const json::Value* value) {
  std::vector<std::string> out;
  if (!value) return out;
  if (const std::string* said = value->as_string()) {
    // A text counts as a list only within brackets: "a,b" gives nothing, and so does "[]".
    if (platform_text::count(*said) <= 2 || !said->starts_with('[') || !said->ends_with(']')) return out;
    const std::string_view inside = std::string_view(*said).substr(1, said->size() - 2);
    // Splitting comes before replacing: "[a,b&sepc]" gives "a" and "b,c", where the other order
    // would give three pieces.
    for (std::string_view piece : platform_text::split_omitting(inside, U',')) {
      out.push_back(platform_text::ns_replacing(piece, "&sep", ","));
    }
    return out;
  }
  for (const json::Value& item : list(value)) {
    // Skipped items leave no gap, so positions may differ from the source: [1, null, "a"] gives
    // "1" and "a".
    if (item.is_null() || item.is_array() || item.is_object()) continue;
    if (auto said = scalar_text(item)) out.push_back(std::move(*said));
  }
  return out;
}

}  // namespace quillex::import::quillex4::project
