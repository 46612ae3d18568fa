#pragma once

// A state's canonical JSON written from a walk over many lines, each line held as text.
//
//   StateText text;
//   text.put("cards", id, line);
//   std::string written = std::move(text).take();

#include <cstddef>
#include <cstdint>
#include <memory>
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
  StateText() = default;
  StateText(StateText&&) = default;
  StateText& operator=(StateText&&) = default;

  void put(std::string_view table, std::string_view id, const json::Value& line);
  // As `put`, the line given as its canonical text.
  void put_text(std::string_view table, std::string_view id, std::string_view text);
  void put_tombstone(std::string_view table, std::string_view id, const Tombstone& tombstone);
  std::string take() &&;
  // Appends what `take` gives.
  void write_to(std::string& out) &&;

 private:
  // An id and its canonical text, both held in the chunks, and a number that orders most ids (see `take`).
  struct Entry {
    std::string_view id;
    std::string_view text;
    std::uint64_t key;
  };
  struct Group {
    std::string name;
    std::vector<Entry> entries;
  };
  Group& table(std::string_view name);
  // The id and the text copied into the chunks, as an entry of the group.
  void add(Group& group, std::string_view id, std::string_view text);
  // Room for n bytes that never moves: the texts of a large base are copied once, with no buffer that
  // grows and copies them again.
  char* room(std::size_t n);

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
  std::size_t chunk_size_ = 0;
  // A line or tombstone written before it is copied into the chunks.
  std::string scratch_;
  std::vector<Group> tables_;
  Group tombstones_;
};

}  // namespace quillex::model::lines
