#pragma once

// A state's canonical JSON written from a walk over many lines, each line held as text.
//
//   StateText text;
//   text.put("cards", id, line);
//   std::string written = std::move(text).take();

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/lines.hpp"

namespace quillex::model::lines {

// The canonical JSON of a state (`LineState::canonical`) gathered one line at a time, each line kept as the
// text it is written as rather than as a JSON value: for a walk over every line of a base that only writes
// them out. A later line or tombstone of the same key replaces an earlier one, as in a state.
class StateText {
 public:
  void put(std::string_view table, std::string_view id, const json::Value& line);
  // As `put`, the line given as its canonical text.
  void put_text(std::string_view table, std::string_view id, std::string_view text);
  void put_tombstone(std::string_view table, std::string_view id, const Tombstone& tombstone);
  std::string take() &&;

 private:
  // An id and its canonical text, one after the other in the bytes of their group.
  struct Entry {
    std::size_t at;
    std::size_t id_size;
    std::size_t text_size;
  };
  struct Group {
    std::string name;
    std::string bytes;
    std::vector<Entry> entries;
  };
  Group& table(std::string_view name);
  // An entry is opened with its id; its text is what the group's bytes gain until it is closed.
  static void open_entry(Group& group, std::string_view id);
  static void close_entry(Group& group);

  std::vector<Group> tables_;
  Group tombstones_;
};

}  // namespace quillex::model::lines
