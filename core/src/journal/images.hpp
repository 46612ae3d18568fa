#pragma once

// The images that lines cite. A value of an image field and an element of a gallery field hold the name of
// an image file of the collection: the hexadecimal SHA-256 of the image, 64 characters "0" to "9" and "a"
// to "f".
//
//   FieldTypes types = field_types_with_change(change, stored_types);
//   for (const std::string& name : images_cited_by_change(change, types)) ...

#include <optional>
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
std::optional<std::string> image_cited_by_line(std::string_view table, const json::Value& line,
                                               const FieldTypes& types);

// A copy of the types in which each "fields" line of the change with a string "type" sets its field's type.
FieldTypes field_types_with_change(const model::lines::LineState& change, const FieldTypes& types);

// The image names that the change's "values" and "items" lines cite under the types, by their bytes, once.
std::vector<std::string> images_cited_by_change(const model::lines::LineState& change,
                                                const FieldTypes& types);

}  // namespace quillex::journal::images
