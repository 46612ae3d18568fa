#include "csv/words.hpp"

#include <optional>
#include <utility>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::csv::words {

namespace {

std::optional<json::Object> read_table(std::string_view name) {
  const std::optional<std::string_view> bytes = embedded::document(name);
  std::optional<json::Value> value;
  if (bytes) {
    if (auto read = json::parse(*bytes)) value = std::move(*read).into_value();
  }
  json::Object* members = value ? value->as_object() : nullptr;
  if (!members) return std::nullopt;
  return std::move(*members);
}

}  // namespace

const Tables& tables() {
  static MadeOnce<Tables> read(
      []() -> std::optional<Tables> {
        auto french = read_table("strings/fr.json");
        auto english = read_table("strings/en.json");
        if (!french || !english) return std::nullopt;
        return Tables{std::move(*french), std::move(*english)};
      },
      "shared/strings holds an object of texts");
  return read.get();
}

const std::string& text(std::string_view key, std::string_view language) {
  const Tables& all = tables();
  const json::Object& table = language.starts_with("fr") ? all.french : all.english;
  const auto found = table.find(key);
  const std::string* value = found == table.end() ? nullptr : found->second.as_string();
  if (!value) {
    std::string message = "shared/strings says ";
    message.append(key);
    fatal(message);
  }
  return *value;
}

}  // namespace quillex::csv::words
