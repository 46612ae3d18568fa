/*
 * Builds a `LineState` in memory, one line per chained call, for a test to read directly or hand
 * to a store. Each builder call makes the line's key from its ids, passes the members through
 * `marked`, which adds the same stamp, and returns the collection itself. The builder does not
 * check that a family, card or field it is given was added before, so calls may come in whatever
 * order suits the test.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "fingerprint/fingerprint.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"

namespace quillex::testing {

// The lines of a small collection, built in a few calls and written in one change:
//
//   Collection c;
//   c.family("fa", "Disques").field("f1", "fa", "Genre", "choice", {"Rock", "Jazz"}).card("c1", "fa");
//   c.value("c1", "f1", "Rock").item("c1", "f2", "live", 1);
//   store.write(c.lines, Collection::at, Collection::by);
class Collection {
 public:
  // With `by`, this goes into each line through `marked` and, in the usage above, into the store's
  // write, so that lines and change bear one time and one author.
  static constexpr std::string_view at = "2026-01-01T00:00:00.000Z";
  static constexpr std::string_view by = "seed";

  model::lines::LineState lines;

  Collection& family(std::string_view id, std::string_view name, double rank = 0) {
    lines.put("families", id, marked({{"name", name}, {"rank", rank}}));
    return *this;
  }

  // `choices` and `options.stars` are written whatever the type is: a field given neither still
  // carries an empty list and 5 stars.
  Collection& field(std::string_view id, std::string_view family, std::string_view label,
                    std::string_view type, std::initializer_list<std::string_view> choices = {},
                    double rank = 0, std::int64_t stars = 5) {
    json::Array list;
    for (std::string_view choice : choices) list.emplace_back(choice);
    lines.put("fields", id,
              marked({{"familyId", family},
                      {"label", label},
                      {"type", type},
                      {"rank", rank},
                      {"choices", json::Value(std::move(list))},
                      {"options", json::object({{"stars", stars}})}}));
    return *this;
  }

  Collection& card(std::string_view id, std::string_view family) {
    lines.put("cards", id, marked({{"familyId", family}}));
    return *this;
  }

  Collection& value(std::string_view card, std::string_view field, json::Value value) {
    // Card "c1" and field "f1" give the key "c1.f1", so a second call for the same pair puts to
    // the same key.
    lines.put("values", std::string(card) + "." + std::string(field),
              marked({{"cardId", card}, {"fieldId", field}, {"value", std::move(value)}}));
    return *this;
  }

  Collection& item(std::string_view card, std::string_view field, std::string_view text, double rank) {
    // The key takes the text through its fingerprint, so one card and field can hold several
    // texts. The rank is not part of the key: the same text with another rank goes to the same
    // line.
    lines.put("items", std::string(card) + "." + std::string(field) + "." + fingerprint::of(text),
              marked({{"cardId", card}, {"fieldId", field}, {"text", text}, {"rank", rank}}));
    return *this;
  }

 private:
  static json::Value marked(std::initializer_list<json::Object::value_type> members) {
    json::Object line(members);
    line.emplace("updatedAt", at);
    line.emplace("updatedBy", by);
    return json::Value(std::move(line));
  }
};

}  // namespace quillex::testing
