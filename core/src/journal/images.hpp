#pragma once

// The images that lines cite. A value of an image field and an element of a gallery field hold the name of
// an image file of the collection: the hexadecimal SHA-256 of the image, 64 characters "0" to "9" and "a"
// to "f".
//
//   for (const std::string& name : cited(window, stored_types)) ...
//   LineState may_go = without(held, window, stored_types);

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/lines.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::journal::images {

// Field id to type name; the stored maps hold only "image" and "gallery" fields.
using FieldTypes = platform_text::KeyedMap<std::string, platform_text::Bytes>;

// The text that a line cites as an image: the string "value" of a "values" line of an "image" field, the
// string "text" of an "items" line of a "gallery" field; nothing otherwise. The text need not be an image
// name.
std::optional<std::string> cited_by_line(std::string_view table, const json::Value& line,
                                         const FieldTypes& types);

// A copy of the types in which each "fields" line of the change with a string "type" sets its field's type.
FieldTypes window_field_types(const model::lines::LineState& change, const FieldTypes& types);

// The image names that the change's "values" and "items" lines cite, under the base's types as the change's
// own "fields" lines set them; only texts of the name's form count. By their bytes, once.
std::vector<std::string> cited(const model::lines::LineState& change, const FieldTypes& types);

// A copy of the window without the "values" and "items" lines whose cited text is one of the names, compared
// unchanged; other lines and every tombstone stay.
model::lines::LineState without(const std::set<std::string>& names, const model::lines::LineState& window,
                                const FieldTypes& types);

// Adds to `names` every image name written in a text of the value, at any depth; member names are not read.
void names_in_value(const json::Value& value, std::set<std::string>& names);

// Every image name written anywhere in the lines of the window's tables, whatever the table or key.
std::set<std::string> mentioned(const model::lines::LineState& window);

}  // namespace quillex::journal::images
