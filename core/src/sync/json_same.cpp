// Sameness and key look-up compare texts under canonical equivalence, from the text layer; until that
// layer is part of the build this file compiles to nothing.
#if __has_include("platform_text/characters.hpp")

#include <algorithm>

#include "platform_text/characters.hpp"
#include "sync/json.hpp"

namespace quillex::sync::json {

namespace {

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::Number:
      return a.as_number()->to_double() == b.as_number()->to_double();
    case Value::Kind::String:
      return platform_text::equal(*a.as_string(), *b.as_string());
    case Value::Kind::Array: {
      const auto& x = *a.as_array();
      const auto& y = *b.as_array();
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
    }
    case Value::Kind::Object: {
      const auto& x = *a.as_object();
      if (x.size() != b.as_object()->size()) return false;
      return std::all_of(x.begin(), x.end(), [&](const auto& member) {
        const Value* other = field(b, member.first);
        return other != nullptr && same(member.second, *other);
      });
    }
  }
  return false;
}

const Value* field(const Value& object, std::string_view key) {
  const auto* members = object.as_object();
  if (members == nullptr) return nullptr;
  if (const auto it = members->find(key); it != members->end()) return &it->second;
  // Two ASCII texts are canonically equivalent only when their bytes are equal.
  if (ascii(key) &&
      std::all_of(members->begin(), members->end(), [](const auto& m) { return ascii(m.first); })) {
    return nullptr;
  }
  for (const auto& [name, value] : *members) {
    if (platform_text::equal(name, key)) return &value;
  }
  return nullptr;
}

}  // namespace quillex::sync::json

#endif
