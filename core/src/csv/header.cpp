/*
 * Converts between a CSV header cell and its column description, in both directions. Parsing
 * starts from a plain column named by the whole trimmed cell and returns it unchanged until a
 * known type word is found in the last brackets; only then do name, mark and options replace it.
 * Writing builds the bracketed form from the same parts.
 */
#include "csv/header.hpp"

#include "csv/records.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::csv::header {

namespace {

using model::schema::FieldType;
using platform_text::trim_whitespace;

std::vector<std::string> distinct_choices(std::string_view options) {
  platform_text::KeyedSet<platform_text::Canonical> seen;
  std::vector<std::string> choices;
  for (std::string& element : elements::split(options)) {
    // The set decides on duplicates before the element is moved out; the first of equal choices
    // stays, in the order written.
    if (!element.empty() && seen.insert(element)) choices.push_back(std::move(element));
  }
  return choices;
}

}  // namespace

Column parse(std::string_view cell) {
  const std::string_view trimmed = trim_whitespace(cell);
  Column column;
  column.name = std::string(trimmed);
  if (!trimmed.ends_with(']')) return column;
  // The last '[' is taken, so earlier brackets stay in the name: "A [b] [nombre]" gives "A [b]".
  const std::size_t open = trimmed.rfind('[', trimmed.size() - 1);
  if (open == std::string_view::npos) return column;
  const std::string_view inside = trimmed.substr(open + 1, trimmed.size() - open - 2);
  const std::size_t colon = inside.find(':');
  // Without a colon, substr takes everything inside. An unknown word leaves the brackets in the
  // name.
  const std::optional<words::Mark> mark = words::mark(inside.substr(0, colon));
  if (!mark) return column;
  column.name = std::string(trim_whitespace(trimmed.substr(0, open)));
  column.mark = mark;
  if (colon == std::string_view::npos) return column;
  const std::string_view options = trim_whitespace(inside.substr(colon + 1));
  if (options.empty()) return column;
  if (mark->type == FieldType::Choice) {
    column.choices = distinct_choices(options);
  } else if (const auto stars = platform_text::parse_i64(options);
             mark->type == FieldType::Stars && stars && *stars >= 1 && *stars <= 10) {
    // Options that fail these tests are kept as refused while the mark stands: "[note: 12]" is
    // still a stars column, with "12" refused and no stars set.
    column.stars = *stars;
  } else {
    column.refused = std::string(options);
  }
  return column;
}

std::string write(std::string_view name, std::optional<words::Mark> mark,
                  const std::vector<std::string>& choices, std::optional<std::int64_t> stars,
                  std::string_view language) {
  std::string type;
  if (!mark) {
    type = words::type_name(FieldType::Text, language);
  } else if (mark->is_creation()) {
    type = words::creation(language);
  } else {
    type = words::type_name(*mark->type, language);
    // With no choices, the bare type word is written, without a colon.
    if (*mark->type == FieldType::Choice && !choices.empty()) {
      type.append(": ");
      type.append(elements::join(choices, "; "));
    } else if (*mark->type == FieldType::Stars && stars) {
      type.append(": ");
      type.append(platform_text::decimal(*stars));
    }
  }
  std::string out(name);
  if (!name.empty()) out.push_back(' ');
  out.push_back('[');
  out.append(type);
  out.push_back(']');
  return out;
}

}  // namespace quillex::csv::header
