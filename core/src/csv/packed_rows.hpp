#pragma once

// The rows of a family kept packed while the import goes on: each cell's value in about as many bytes as
// the file gave it, unpacked again one row at a time when the lines of a part are made. A row read whole
// takes ten to twenty times its bytes of the file; packed, a little more than its bytes.
//
//   PackedRows rows;
//   rows.push_back(row);
//   rows.append(std::move(run));   // rows packed on another thread
//   for (PackedRows::Reader reader(rows); auto row = reader.next();) use(*row);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace quillex::csv::import {

// A JSON value, the texts of a tags field, or the entry numbers of an image or gallery field's images.
using CellValue = std::variant<json::Value, std::vector<std::string>, std::vector<std::uint64_t>>;

struct Row {
  // By position in the family's columns, in column order.
  std::vector<std::pair<std::size_t, CellValue>> values;
  // An instant text, from the creation column.
  std::optional<std::string> creation;

  bool operator==(const Row&) const = default;
};

class PackedRows {
 public:
  // Rows packed apart from the family's, on the thread that read them, then appended to its rows whole.
  class Run {
   public:
    void push_back(const Row& row);
    std::size_t size() const { return starts_.size(); }
    // Room for about so many bytes of rows.
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    // The room left over given back, once the run holds all its rows: the rows are kept until the import
    // ends, and a grown buffer may be twice their bytes.
    void shrink_to_fit() { bytes_.shrink_to_fit(); }

   private:
    friend class PackedRows;
    std::string bytes_;
    // Where each row starts in `bytes_`.
    std::vector<std::size_t> starts_;
  };

  void push_back(const Row& row);
  // The run's rows after these, in their order, its bytes taken as they are rather than copied.
  void append(Run&& run);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The bytes the rows take packed.
  std::size_t bytes() const {
    std::size_t taken = 0;
    for (const std::string& chunk : chunks_) taken += chunk.size();
    return taken;
  }
  // The rows' bytes given back once nothing will read them again (the last part of an import made from
  // them): the count stays, for what the preview shows, and a reader walks none of them after.
  void let_go();
  // The row at the position, unpacked; walking them with a `Reader` is cheaper.
  Row at(std::size_t position) const;

  // The rows in order from a position on.
  class Reader {
   public:
    explicit Reader(const PackedRows& rows, std::size_t first = 0);
    std::optional<Row> next();
    // Passes over the next row without unpacking it, answering how many lines it makes: its card, one for
    // each value, and one for each text or image of a list (one for an empty list); nothing past the last.
    std::optional<std::size_t> skip();
    // A reader of at most `count` of the rows from where this one stands; this one does not move.
    Reader ahead(std::size_t count) const;

   private:
    Reader(const PackedRows& rows, std::size_t chunk, std::size_t at, std::size_t left)
        : rows_(rows), chunk_(chunk), at_(at), left_(left) {}
    // The bytes in which the next row begins, `at_` moved to it: the next chunk's start when this one ends.
    const std::string& bytes();

    const PackedRows& rows_;
    std::size_t chunk_ = 0;
    std::size_t at_ = 0;
    std::size_t left_ = 0;
  };

 private:
  // Every this many rows, where the next one starts.
  static constexpr std::size_t block = 64;
  struct Place {
    std::size_t chunk = 0;
    std::size_t at = 0;
  };
  // The rows' bytes, in the chunks they were packed in (a run each); a row never spans two, and none is
  // empty.
  std::vector<std::string> chunks_;
  std::vector<Place> blocks_;
  std::size_t count_ = 0;
};

}  // namespace quillex::csv::import
