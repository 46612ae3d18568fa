#pragma once

// A line's canonical text written member by member from the columns of its row, without a JSON value
// between: for the walks that write many lines as text.

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/value.hpp"

namespace quillex::store {

// An object written member by member, the caller giving the keys in canonical order. Keys are the store's
// own member names, which need no escape.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) { out_ += '{'; }
  ~Members() { out_ += '}'; }
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;

  void text(std::string_view key, std::string_view text) {
    open(key);
    json::write_canonical_text(text, out_);
  }
  // A text given as JSON writes it, without its quotes.
  void quoted(std::string_view key, std::string_view inner) {
    open(key);
    out_ += '"';
    out_ += inner;
    out_ += '"';
  }
  void value(std::string_view key, const json::Value& value) {
    open(key);
    json::write(value, out_);
  }

 private:
  void open(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace quillex::store
