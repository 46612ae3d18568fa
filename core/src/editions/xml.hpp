#pragma once

// The XML of the older editions' project, mask and interface files, read into a tree of elements. Only
// element names and attributes are kept: these files say everything in them. The reader is our own and
// strict: the five predefined and numeric references are the only ones resolved, a document type's
// entities are never expanded, and nesting is bounded, so a hostile file is refused instead of expanded.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillex::import::quillex4::xml {

struct XmlElement {
  // The tag name as written, a namespace prefix included.
  std::string name;
  // In document order, values normalised and their references resolved.
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;

  // The element reached by stepping, from this one, to the first child of each name of `path` ("/"
  // separated, empty parts dropped); this element itself for a path without names.
  const XmlElement* path(std::string_view path) const;
  const XmlElement* child(std::string_view name) const;
  // Every child of that name, in document order.
  std::vector<const XmlElement*> children_named(std::string_view name) const;
  // The value of the first attribute named "val".
  std::optional<std::string> value() const;
  std::optional<std::string> attribute(std::string_view name) const;

  bool operator==(const XmlElement&) const = default;
};

// Elements nest at most this deep; a deeper document is not read.
inline constexpr std::size_t kMaxDepth = 256;

// The root element of the document; nothing when it cannot be read (any malformation, an encoding other
// than UTF-8 or Latin-1, a character XML does not allow, a reference that does not resolve) or holds no
// element.
std::optional<XmlElement> parse(std::string_view bytes);

}  // namespace quillex::import::quillex4::xml
