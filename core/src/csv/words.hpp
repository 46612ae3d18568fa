#pragma once

#include <string>
#include <string_view>

#include "json/value.hpp"

// The interface string tables compiled into the core ("strings/fr.json", "strings/en.json"): one object
// from dotted key ("fieldType.longText") to text per language.
namespace quillex::csv::words {

struct Tables {
  json::Object french;
  json::Object english;
};

// The two tables, read once at first use (other threads wait) and kept for the process. A document
// that is not a JSON object stops the core.
const Tables& tables();

// The text under the key: French when the language begins with "fr", else English. A key that is
// missing, or whose value is not a text, stops the core.
const std::string& text(std::string_view key, std::string_view language);

}  // namespace quillex::csv::words
