#pragma once

// The project of a fourth-edition collection read as one JSON tree, the labels of the older models, and the
// small accessors every conversion walks the tree with. A project file is XML (each element an object, its
// children members, a list of "ITEM" elements an array, a lone "val" attribute a text) or, rarely, JSON
// holding the tree under "ProjectData".
//
//   auto project = project::read(bytes);            // nothing for a file that is neither form
//   for (const json::Value& mask : project::list(project::field(&*project, "masks"))) ...

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editions/xml.hpp"
#include "json/import_problem.hpp"
#include "json/value.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import::quillex4::project {

// Label key → text, in the interface language.
using Labels = platform_text::KeyedMap<std::string>;

// The project tree of a project file; nothing when it is neither well-formed XML nor JSON with
// "ProjectData".
std::optional<json::Value> read(std::string_view bytes);

// An element as a value: a text for a lone "val" attribute, an array for a list of "ITEM" children, else
// the element's object.
json::Value value_of_element(const xml::XmlElement& element);
// "class" and "id" as "reserved_class" and "reserved_id", then one member per child (a later one of a
// name wins).
json::Object object_of_element(const xml::XmlElement& element);

// The labels of `language` (else "fr", else none) in the labels file. An unreadable file gives the
// system's problem; one that is no JSON object `Io` "<path>: not a JSON object".
std::expected<Labels, ImportProblem> labels(const std::string& path, std::string_view language);

// A text as it is, a number in its ECMAScript form, a boolean as "true" or "false"; else nothing.
std::optional<std::string> text(const json::Value* value);
// The member of an object under exactly that key.
const json::Value* field(const json::Value* value, std::string_view key);
// The items of an array, or of an object's "items" array; else none.
std::span<const json::Value> list(const json::Value* value);
// "[a,b&sepc]" split at "," ("&sep" standing for a comma), or the scalar items of a list.
std::vector<std::string> strings(const json::Value* value);

}  // namespace quillex::import::quillex4::project
