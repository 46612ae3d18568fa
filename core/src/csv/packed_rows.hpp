#pragma once

// The rows of a family kept packed while the import goes on: each cell's value in about as many bytes as
// the file gave it, unpacked again one row at a time when the lines of a part are made. A row read whole
// takes ten to twenty times its bytes of the file; packed, a little more than its bytes.
//
//   PackedRows rows;
//   rows.push_back(row);
//   rows.append(run);   // rows packed on another thread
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

   private:
    friend class PackedRows;
    std::string bytes_;
    // Where each row starts in `bytes_`.
    std::vector<std::size_t> starts_;
  };

  void push_back(const Row& row);
  // The run's rows after these, in their order.
  void append(const Run& run);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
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
    Reader(const PackedRows& rows, std::size_t at, std::size_t left) : rows_(rows), at_(at), left_(left) {}

    const PackedRows& rows_;
    std::size_t at_ = 0;
    std::size_t left_ = 0;
  };

 private:
  // Every this many rows, where the next one starts.
  static constexpr std::size_t block = 64;
  std::string bytes_;
  std::vector<std::size_t> blocks_;
  std::size_t count_ = 0;
};

}  // namespace quillex::csv::import
