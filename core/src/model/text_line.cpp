#include "model/text_line.hpp"

#include "foundation/fatal.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::model::lines {

namespace {

// Beyond the texts, their quotes and commas: the line's other members, written around the list in its
// buffer (its fresh ids are longer than those it is made with).
constexpr std::size_t room_around = 1024;

}  // namespace

TextLine::TextLine(std::string table, std::string id, json::Object members, std::string key,
                   std::size_t text_bytes)
    : table_(std::move(table)), id_(std::move(id)), members_(std::move(members)), key_(std::move(key)) {
  list_.reserve(text_bytes + room_around);
  list_.push_back('[');
}

void TextLine::add(std::string_view text) {
  if (list_.size() > 1) list_.push_back(',');
  json::write_canonical_text(text, list_);
}

std::string TextLine::closed_list() && {
  list_.push_back(']');
  return std::move(list_);
}

json::Value TextLine::json() const {
  std::optional<json::Value> list = json::decode(std::string(list_) + ']');
  // Made of texts written canonically: always a list.
  if (!list) fatal("model: a text line's list is not JSON");
  json::Object whole = members_;
  whole.insert_or_assign(key_, std::move(*list));
  return json::Value(std::move(whole));
}

std::string TextLine::canonical_without(std::initializer_list<std::string_view> left_out) && {
  const json::Object members = std::move(members_);
  return json::canonical_around(members, key_, std::move(*this).closed_list(), left_out);
}

}  // namespace quillex::model::lines
