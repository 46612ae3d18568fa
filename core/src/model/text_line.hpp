#pragma once

// A line whose one large member, a list of texts, is kept as its canonical JSON beside the line's other
// members: a field of tens of thousands of choices is made, given its fresh ids and written to the base
// from that one text, never held as tens of thousands of JSON values.
//
//   TextLine line("fields", "f1", json::object({{"familyId", "fa"}, ...}), "choices", bytes_of_choices);
//   for (std::string_view choice : choices) line.add(choice);
//   json::Value whole = line.json();   // the line as any other, for a reader that wants its JSON
//   std::string body = std::move(line).canonical_without({"updatedAt", "updatedBy"});

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace quillex::model::lines {

class TextLine {
 public:
  // A line of the table and id with these members and, under `key`, a list of texts still empty, made with
  // room for about `text_bytes` of them.
  TextLine(std::string table, std::string id, json::Object members, std::string key,
           std::size_t text_bytes = 0);

  // Appends a text to the list.
  void add(std::string_view text);

  const std::string& table() const { return table_; }
  const std::string& id() const { return id_; }
  void set_id(std::string id) { id_ = std::move(id); }
  // Every member but the list: the line's ids and its mark are among them.
  const json::Object& members() const { return members_; }
  json::Object& members() { return members_; }
  const std::string& key() const { return key_; }

  // The whole line as JSON.
  json::Value json() const;
  // The canonical text of the whole line without the members of these keys, made in the list's own
  // buffer: the line is taken.
  std::string canonical_without(std::initializer_list<std::string_view> left_out) &&;

 private:
  // The list's canonical text made so far, its closing bracket still to come.
  std::string closed_list() &&;

  std::string table_;
  std::string id_;
  json::Object members_;
  std::string key_;
  std::string list_;
};

}  // namespace quillex::model::lines
