/*
 * Builds, looks up, compares, hashes and writes the application's JSON tree, and converts it to
 * and from the core's tree. Text enters through the core's decoder and is copied node by node; it
 * leaves as canonical text written straight from this tree, or through a conversion that can
 * refuse. Object members are filed under the NFC form of their key, beside the key as first
 * stored: lookup, equality and hashing use the form, writing uses the stored text. Equality and
 * hashing must change together, since equal values have to hash alike.
 */
#include "QuillexCore/values/json_value.hpp"

#include <algorithm>
#include <cmath>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::core_services {

namespace {

std::string form_of(std::string_view key) { return platform_text::nfc(key); }

// Byte-equal texts are settled without normalising. Otherwise "é" as one code point equals "e"
// followed by a combining acute accent.
bool same_text(std::string_view a, std::string_view b) { return a == b || form_of(a) == form_of(b); }

// The seed is shifted into the result, so the order of calls matters: [1,2] and [2,1] can hash
// apart.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

const JSONValue* JSONObject::find(std::string_view key) const {
  auto it = entries_.find(key);
  // The first search hits only when the key is already in NFC, as the map is keyed by forms; any
  // other spelling needs this second one.
  if (it == entries_.end()) it = entries_.find(form_of(key));
  return it == entries_.end() ? nullptr : &it->second.value;
}

JSONValue* JSONObject::find(std::string_view key) {
  return const_cast<JSONValue*>(std::as_const(*this).find(key));
}

void JSONObject::set(std::string_view key, JSONValue value) {
  // An existing entry is left alone here, so its key text survives, and the next line replaces the
  // value either way. If "é" was stored precomposed, setting the decomposed spelling changes the
  // value and keeps the precomposed key.
  auto [it, added] = entries_.try_emplace(form_of(key), JSONMember{std::string(key), {}});
  it->second.value = std::move(value);
}

bool JSONObject::erase(std::string_view key) { return entries_.erase(form_of(key)) > 0; }

bool operator==(const JSONObject& a, const JSONObject& b) {
  // Must come before std::equal, which is given no end for b and would run past it if b were
  // shorter.
  if (a.size() != b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
    // Both maps run in the order of their forms, so equal members meet at the same position; the
    // stored spelling plays no part.
    return x.first == y.first && x.second.value == y.second.value;
  });
}

const JSONValue* JSONValue::find(std::string_view key) const {
  const auto* object = as_object();
  return object ? object->find(key) : nullptr;
}

JSONValue JSONValue::read(std::string_view text) {
  auto value = json::decode(text);
  if (!value) throw JSONReadError("the data is not valid JSON");
  return from(*value);
}

JSONValue JSONValue::from(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return nullptr;
    case json::Value::Kind::Bool:
      return *value.as_bool();
    case json::Value::Kind::Number:
      return value.as_number()->to_double();
    case json::Value::Kind::String:
      return *value.as_string();
    case json::Value::Kind::Array: {
      Array items;
      items.reserve(value.as_array()->size());
      for (const auto& item : *value.as_array()) items.push_back(from(item));
      return items;
    }
    case json::Value::Kind::Object: {
      Object members;
      for (const auto& [key, member] : *value.as_object()) {
        // Of several members with equivalent keys the first wins. Without this test, set would
        // pair the first key text with the last value.
        if (!members.find(key)) members.set(key, from(member));
      }
      return members;
    }
  }
  return nullptr;
}

// A refusal at any depth is passed up through the enclosing arrays and objects, so the caller gets
// the whole tree or nothing.
std::optional<json::Value> JSONValue::to_core() const {
  switch (kind()) {
    case Kind::Null:
      return json::Value(nullptr);
    case Kind::Bool:
      return json::Value(*as_bool());
    case Kind::Number:
      return json::try_number(*as_number());
    case Kind::String:
      return json::Value(*as_string());
    case Kind::Array: {
      json::Array items;
      for (const auto& item : *as_array()) {
        auto core = item.to_core();
        if (!core) return std::nullopt;
        items.push_back(std::move(*core));
      }
      return json::Value(std::move(items));
    }
    case Kind::Object: {
      json::Object::Members members;
      for (const auto& [form, member] : *as_object()) {
        auto core = member.value.to_core();
        if (!core) return std::nullopt;
        members.emplace_back(member.key, std::move(*core));
      }
      return json::Value(json::Object::from_members(std::move(members)));
    }
  }
  return std::nullopt;
}

std::string JSONValue::canonical() const {
  std::string out;
  write_canonical(out);
  return out;
}

// Appends to the caller's buffer without clearing it, which lets nested values share one string.
void JSONValue::write_canonical(std::string& out) const {
  switch (kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += *as_bool() ? "true" : "false";
      return;
    case Kind::Number:
      // The one departure from the core's writer: a number that is not finite has a text.
      out += std::isfinite(*as_number()) ? json::ecmascript_number(*as_number()) : "null";
      return;
    case Kind::String:
      json::write_canonical_text(*as_string(), out);
      return;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : *as_array()) {
        if (!first) out += ',';
        first = false;
        item.write_canonical(out);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      // The map runs by normalised form, but the output order is decided on the stored key texts,
      // and the two can differ. Sorting pointers avoids copying the members.
      std::vector<const JSONMember*> members;
      members.reserve(as_object()->size());
      for (const auto& entry : *as_object()) members.push_back(&entry.second);
      std::sort(members.begin(), members.end(), [](const JSONMember* a, const JSONMember* b) {
        return json::canonical_order(a->key, b->key) < 0;
      });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        json::write_canonical_text(member->key, out);
        out += ':';
        member->value.write_canonical(out);
      }
      out += '}';
      return;
    }
  }
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // Once the kinds agree, the accessors below cannot return null for the kind chosen.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::Null:
      return true;
    case JSONValue::Kind::Bool:
      return *a.as_bool() == *b.as_bool();
    case JSONValue::Kind::Number:
      return *a.as_number() == *b.as_number();
    case JSONValue::Kind::String:
      return same_text(*a.as_string(), *b.as_string());
    case JSONValue::Kind::Array:
      return *a.as_array() == *b.as_array();
    case JSONValue::Kind::Object:
      return *a.as_object() == *b.as_object();
  }
  return false;
}

std::size_t JSONValue::hash() const {
  // Starting from the kind keeps empty containers apart: an empty array hashes to 4 and an empty
  // object to 5.
  std::size_t seed = static_cast<std::size_t>(kind());
  switch (kind()) {
    case Kind::Null:
      return seed;
    case Kind::Bool:
      return mix(seed, *as_bool());
    case Kind::Number: {
      const double number = *as_number();
      // 0 and -0 compare equal, so both are hashed as 0.0.
      return mix(seed, std::hash<double>{}(number == 0 ? 0.0 : number));
    }
    case Kind::String:
      return mix(seed, std::hash<std::string>{}(form_of(*as_string())));
    case Kind::Array:
      for (const auto& item : *as_array()) seed = mix(seed, item.hash());
      return seed;
    case Kind::Object:
      // Entries run in the order of their key forms, the same for any two equal objects.
      for (const auto& [form, member] : *as_object()) {
        seed = mix(mix(seed, std::hash<std::string>{}(form)), member.value.hash());
      }
      return seed;
  }
  return seed;
}

}  // namespace quillex::core_services
