// What a site shows of each stored value: texts cut to the read limit, numbers, check marks, tags, images
// present in both sizes, loans reduced to three keys, web addresses with their link; nothing for a value
// whose form does not fit its field's type. The stored value is never touched.

#include <algorithm>
#include <utility>

#include "images/names.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "model/runs.hpp"
#include "model/web_address.hpp"
#include "platform_text/case_and_search.hpp"
#include "site/content.hpp"

namespace quillex::site::content {

namespace {

using model::schema::FieldType;

// The limit holds for each tag on its own, and one cut tag marks the whole value as cut: with a
// limit of 4, ["red", "yellow"] becomes ["red", "yell"]. Elements that are not texts are left out,
// and an empty array stays an array, where shown_gallery gives null.
Shown shown_tags(const json::Array& tags, std::uint64_t limit) {
  json::Array kept;
  bool cut = false;
  for (const json::Value& tag : tags) {
    if (const std::string* text = tag.as_string()) {
      Shown one = cut_text(*text, limit);
      cut = cut || one.cut;
      kept.push_back(std::move(one.value));
    }
  }
  return {json::Value(std::move(kept)), cut};
}

json::Value shown_gallery(const json::Array& names, ImagesFound& found) {
  json::Array kept;
  for (const json::Value& name : names) {
    // The order of the tests matters: found.keep records the name it is given, so only a
    // well-formed name may reach it.
    if (const std::string* text = name.as_string(); text && images::is_name(*text) && found.keep(*text)) {
      kept.emplace_back(*text);
    }
  }
  if (kept.empty()) return nullptr;
  return json::Value(std::move(kept));
}

json::Value shown_loan(const json::Value& loan) {
  json::Object kept;
  for (std::string_view key : {"borrower", "loanDate", "returnDate"}) {
    const json::Value* value = json::field(loan, key);
    if (value && value->is_string()) kept.emplace(std::string(key), *value);
  }
  if (kept.empty()) return nullptr;
  return json::Value(std::move(kept));
}

// A field without a known type compares unequal to both, so it needs no test of its own.
bool is_image(std::optional<FieldType> type) {
  return type == FieldType::Image || type == FieldType::Gallery;
}

// Recognizes the object that shown_address builds. finish_card dereferences the text without a
// further test, so both keys must be proved to be strings here.
bool is_address(const json::Value& value) {
  return value.is_object() && value.find("link") && value.find("link")->is_string() && value.find("text") &&
         value.find("text")->is_string();
}

}  // namespace

// Each name is recorded at most once, in images or in missing, in the order of first meeting; the
// two sets only guard those lists against repeats. The answer is given anew at every call, so a
// repeated name still counts for each card that uses it.
bool ImagesFound::keep(std::string_view name) {
  if (folder.has(name, false) && folder.has(name, true)) {
    if (!kept.contains(name)) {
      kept.insert(name);
      images.emplace_back(name);
    }
    return true;
  }
  if (!lacking.contains(name)) {
    lacking.insert(name);
    missing.emplace_back(name);
  }
  return false;
}

// The limit counts bytes, and the cut never falls inside a UTF-8 character: "café" takes 5 bytes,
// so a limit of 4 would split the é, and the result is "caf", marked as cut.
Shown cut_text(std::string_view text, std::uint64_t limit) {
  if (text.size() <= limit) return {json::Value(text)};
  // The text is longer than the limit here, so text[end] can be read. While that byte is a
  // continuation byte, the cut would split a character and moves back.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return {json::Value(text.substr(0, end)), true};
}

Shown shown_value(std::string_view type_name, json::Value value, std::uint64_t limit, ImagesFound& found) {
  return shown_value(FieldType::from_raw(type_name), std::move(value), limit, found);
}

// Images and galleries are settled here because they need the record of found images; other types
// go on to shown_plain.
Shown shown_value(std::optional<FieldType> type, json::Value value, std::uint64_t limit, ImagesFound& found) {
  if (!type) return {};
  const std::string* text = value.as_string();
  switch (*type) {
    case FieldType::Image:
      if (text && images::is_name(*text) && found.keep(*text)) return {std::move(value)};
      return {};
    case FieldType::Gallery:
      if (const json::Array* names = value.as_array()) return {shown_gallery(*names, found)};
      return {};
    default:
      return shown_plain(*type, std::move(value), limit);
  }
}

// A number in a text field is shown as text, but a text in a number field is not converted and
// gives nothing.
Shown shown_plain(FieldType type, json::Value value, std::uint64_t limit) {
  const std::string* text = value.as_string();
  switch (type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Choice:
      if (text) return cut_text(*text, limit);
      if (value.is_number()) return cut_text(model::schema::display_text(value), limit);
      return {};
    case FieldType::Date:
    case FieldType::DateTime:
      if (text) return cut_text(*text, limit);
      return {};
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Stars:
      if (value.is_number()) return {std::move(value)};
      return {};
    case FieldType::Checkbox:
      if (value.is_bool()) return {std::move(value)};
      return {};
    case FieldType::Tags:
      if (const json::Array* tags = value.as_array()) return shown_tags(*tags, limit);
      return {};
    case FieldType::Loan:
      // The limit is not applied to the texts of a loan.
      if (value.is_object()) return {shown_loan(value)};
      return {};
    case FieldType::Url:
      if (text) return shown_address(*text, limit);
      return {};
    // Without an ImagesFound the image cannot be checked, so nothing is shown; show_images fills
    // these slots.
    case FieldType::Image:
    case FieldType::Gallery:
      return {};
  }
  return {};
}

// A text that yields a link becomes an object with both parts, whole whatever the limit. Other
// text is trimmed before it is cut, so outer spaces do not use up the limit.
Shown shown_address(std::string_view text, std::uint64_t limit) {
  if (std::optional<std::string> link = model::web_address::link(text)) {
    return {json::object({{"link", std::move(*link)}, {"text", model::web_address::shown(text)}})};
  }
  return cut_text(platform_text::trim_whitespace(text), limit);
}

// Expects types to run parallel to card.values. Images are skipped, so the result does not depend
// on whether show_images has run.
void finish_card(std::span<const std::optional<FieldType>> types, SiteCard& card) {
  std::ranges::sort(card.cut);
  // The pieces are joined in one buffer that the thread keeps from card to card, then folded whole.
  thread_local std::string pieces;
  pieces.clear();
  // A flag rather than a test for an empty buffer: a first value whose text is empty still gets
  // its line break after it.
  bool first = true;
  for (std::size_t i = 0; i < card.values.size(); ++i) {
    const json::Value& shown = card.values[i];
    if (shown.is_null() || is_image(types[i]) || types[i] == FieldType::Checkbox) continue;
    if (!first) pieces += '\n';
    first = false;
    // Only the text of an address becomes searchable, not its link.
    if (is_address(shown))
      pieces += *shown.find("text")->as_string();
    else
      model::schema::append_display_text(shown, pieces);
  }
  card.search.clear();
  card.search.reserve(pieces.size());
  model::folding::fold_into(pieces, card.search);
}

void show_images(std::span<const SiteFamily> families, std::vector<SiteCard>& cards, std::uint64_t limit,
                 ImagesFound& found) {
  // The image slots are worked out once per family, so each card visits only its own.
  std::vector<std::vector<std::pair<std::size_t, FieldType>>> images(families.size());
  for (std::size_t f = 0; f < families.size(); ++f) {
    for (std::size_t i = 0; i < families[f].fields.size(); ++i) {
      const std::optional<FieldType> type = families[f].fields[i].kind();
      if (is_image(type)) images[f].emplace_back(i, *type);
    }
  }
  for (SiteCard& card : cards) {
    // The slot is emptied before the result is assigned, as the value is moved through
    // shown_value. Only the value is taken, since the image types never report a cut.
    for (const auto& [i, type] : images[card.family])
      card.values[i] = shown_value(type, std::exchange(card.values[i], nullptr), limit, found).value;
  }
}

}  // namespace quillex::site::content
