/*
 * Supplies the words of a CSV import in French or English and recognizes type words written in a
 * file. Texts come from two embedded JSON tables, read through `tables` and looked up by key in
 * `text`, on which the labels, filled sentences and refusal messages rest. In the other direction,
 * `mark` squeezes a word and compares it with the squeezed labels of both languages, whatever
 * language the import is shown in.
 */
#include "csv/words.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::csv::words {

namespace {

// A document that is absent, does not parse or is not an object gives nothing. `members` points
// into `value`, so the object is moved out before `value` goes away.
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

// The key is built from the type's name, so each type needs its text in both tables.
// `squeezed_words` asks for them all, so one absent label reaches `fatal` at the first word `mark`
// compares.
std::string type_key(FieldType type) {
  std::string key = "fieldType.";
  key.append(type.name());
  return key;
}

// The squeezed type words in the order they are tried: French, then English; in each the creation word,
// then the fourteen labels in type order.
const std::vector<std::pair<std::string, Mark>>& squeezed_words() {
  static const std::vector<std::pair<std::string, Mark>> words = [] {
    std::vector<std::pair<std::string, Mark>> all;
    for (const std::string_view language : {"fr", "en"}) {
      all.emplace_back(squeezed(creation(language)), Mark{});
      for (std::size_t i = 0; i < FieldType::kCount; ++i) {
        const FieldType type(static_cast<FieldType::Value>(i));
        all.emplace_back(squeezed(type_label(type, language)), Mark{type});
      }
    }
    return all;
  }();
  return words;
}

// The prefix is measured in the platform's characters, not bytes, so a cut does not fall inside
// one. A text of 60 characters is returned as it is; one of 61 becomes its first 60 and "…".
std::string shortened(std::string_view text) {
  constexpr std::size_t most = 60;
  std::string_view first = platform_text::prefix(text, most);
  if (first.size() == text.size()) return std::string(text);
  std::string out(first);
  out.append("…");
  return out;
}

// Lowers the first scalar alone, so that a column's name later in the text keeps its capitals. The
// result is built anew because a lowered letter can take a different number of bytes.
std::string first_lowered(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t end = platform_text::utf8::scalar_length(text, 0);
  std::string out = platform_text::lowercased(text.substr(0, end));
  out.append(text.substr(end));
  return out;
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
  // "fr" and "fr-CA" read the French table; any other language, the empty one included, reads the
  // English.
  const json::Object& table = language.starts_with("fr") ? all.french : all.english;
  const auto found = table.find(key);
  const std::string* value = found == table.end() ? nullptr : found->second.as_string();
  // An absent key and a value that is not a string end the same way. The return below dereferences
  // `value`, so it relies on `fatal` not coming back.
  if (!value) {
    std::string message = "shared/strings says ";
    message.append(key);
    fatal(message);
  }
  return *value;
}

std::string filled(std::string_view key, std::string_view language,
                   std::initializer_list<PlaceValue> values) {
  return fill_places(text(key, language), std::span(values.begin(), values.size()));
}

const std::string& type_label(FieldType type, std::string_view language) {
  return text(type_key(type), language);
}

std::string type_name(FieldType type, std::string_view language) {
  return platform_text::lowercased(type_label(type, language));
}

const std::string& checked(std::string_view language) { return text("csv.checked", language); }
const std::string& unchecked(std::string_view language) { return text("csv.unchecked", language); }
const std::string& creation(std::string_view language) { return text("csv.creationType", language); }

// Groups digits by three from the right: 1234567 gets a separator before indexes 1 and 4, giving
// "1,234,567", or narrow no-break spaces in French. The `i > 0` test keeps 123456 from starting
// with one.
std::string count(std::uint64_t value, std::string_view language) {
  const std::string digits = platform_text::decimal(value);
  const std::string_view separator = language.starts_with("fr") ? "\u202F" : ",";
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.append(separator);
    out.push_back(digits[i]);
  }
  return out;
}

std::string column(std::uint64_t number, std::string_view language) {
  return filled("csv.column", language, {{"number", platform_text::decimal(number)}});
}

// Folds first, then drops white space wherever it stands, so spacing inside or around a word makes
// no difference to `mark`. Whole decoded scalars are skipped, which covers spaces of several
// bytes.
std::string squeezed(std::string_view text) {
  const std::string folded = model::folding::fold(text);
  std::string out;
  out.reserve(folded.size());
  for (std::size_t at = 0; at < folded.size();) {
    const platform_text::utf8::Decoded d = platform_text::utf8::decode(folded, at);
    if (!platform_text::unicode::is_white_space(d.scalar)) out.append(folded, at, d.length);
    at += d.length;
  }
  return out;
}

// Three outcomes: nothing for a word that is unknown or only white space, an empty `Mark` for the
// creation word, and a `Mark` holding the type for a label. The first match wins, so French is
// preferred when both languages squeeze to the same text.
std::optional<Mark> mark(std::string_view word) {
  const std::string key = squeezed(word);
  if (key.empty()) return std::nullopt;
  for (const auto& [squeezed_word, mark] : squeezed_words()) {
    if (squeezed_word == key) return mark;
  }
  return std::nullopt;
}

std::string refusal(const CsvRefusal& refusal, bool with_file, std::string_view language) {
  using Case = CsvRefusalKind::Case;
  const std::string shown = shortened(refusal.text);
  const std::string line = platform_text::decimal(refusal.line);
  std::string place;
  // A refused option belongs to the header, so its place names the column and no line. The other
  // cases give the line, with the column when there is one.
  if (refusal.kind.kind == Case::OptionRefused) {
    place = filled("csv.where.header", language, {{"column", refusal.column}});
  } else if (!refusal.column.empty()) {
    place = filled("csv.where.lineColumn", language, {{"line", line}, {"column", refusal.column}});
  } else {
    place = filled("csv.where.line", language, {{"line", line}});
  }
  if (with_file) {
    // The place now stands inside a longer text, hence its lowered first letter.
    place = filled("csv.where.file", language, {{"file", refusal.file}, {"place", first_lowered(place)}});
  }
  std::string what;
  // There is no default branch: a case added to the enumeration needs its own here, or `what`
  // stays empty in the message.
  switch (refusal.kind.kind) {
    case Case::TooManyCells:
      what = text("csv.refusal.tooManyCells", language);
      break;
    case Case::NotOfType: {
      std::optional<FieldType> type;
      // The refusal carries the type as a name, so it is matched against each type's name to find
      // the label. A name that matches none is worded as a creation refusal.
      for (std::size_t i = 0; i < FieldType::kCount && !type; ++i) {
        const FieldType candidate(static_cast<FieldType::Value>(i));
        if (platform_text::equal(candidate.name(), refusal.kind.type_name)) type = candidate;
      }
      what = type ? filled("csv.refusal.notOfType", language,
                           {{"text", shown}, {"type", type_label(*type, language)}})
                  : filled("csv.refusal.creation", language, {{"text", shown}});
      break;
    }
    case Case::ImageNotFound:
      what = filled("csv.refusal.imageNotFound", language, {{"text", shown}});
      break;
    case Case::NotAnImage:
      what = filled("csv.refusal.notAnImage", language, {{"text", shown}});
      break;
    case Case::OptionRefused:
      what = filled("csv.refusal.optionRefused", language, {{"text", shown}});
      break;
  }
  return filled("csv.refusal", language, {{"place", place}, {"what", what}});
}

}  // namespace quillex::csv::words
