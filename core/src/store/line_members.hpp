#pragma once

// A line's canonical text written member by member from the columns of its row, without a JSON value
// between: for the walks that write many lines as text.

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/value.hpp"

namespace quillex::store {

// An object written member by member, the caller giving the members in canonical order, each by its head:
// its key quoted and a colon, as `column_tables::Table::head` gives the store's own member names, which need
// no escape. A head made once is written in one piece.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) { out_ += '{'; }
  ~Members() { out_ += '}'; }
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;

  void text(std::string_view head, std::string_view text) {
    open(head);
    json::write_canonical_text(text, out_);
  }
  // A text given as JSON writes it, without its quotes.
  void quoted(std::string_view head, std::string_view inner) {
    open(head);
    out_ += '"';
    out_ += inner;
    out_ += '"';
  }
  void value(std::string_view head, const json::Value& value) {
    open(head);
    json::write(value, out_);
  }

 private:
  void open(std::string_view head) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += head;
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace quillex::store
