#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "model/lines.hpp"
#include "store/sqlite.hpp"

namespace quillex::store::copy {

// The version of one key: absent, a line (shared, never copied) or a tombstone.
class LineVersion {
 public:
  // Absent.
  LineVersion() = default;
  // A null pointer is taken as JSON null.
  explicit LineVersion(model::lines::SharedLine line)
      : version_(line ? std::move(line) : std::make_shared<const json::Value>()) {}
  explicit LineVersion(model::lines::Tombstone deleted) : version_(std::move(deleted)) {}

  // The version of (table, id) in a state: its tombstone, else its line (shared), else absent.
  static LineVersion of(const model::lines::LineState& state, std::string_view table, std::string_view id);
  // A line version holding the value in a new shared holder.
  static LineVersion line(json::Value value);
  // The version read from the `body`, `deletedAt`, `deletedBy` and `final` columns of a `copy` row: a
  // tombstone when both deletion columns are texts, else the body when it reads as JSON, else absent.
  static LineVersion of_copy_row(const sqlite::Value& body, const sqlite::Value& deleted_at,
                                 const sqlite::Value& deleted_by, const sqlite::Value& final);

  // Puts the version into the state under (table, id); absent puts nothing. A line leaves a tombstone of
  // the same key in place, and a tombstone a line.
  void put_in(model::lines::LineState& state, std::string_view table, std::string_view id) const;

  // Lines are equal when they are the same JSON (canonical equivalence of texts, numbers by value);
  // tombstones when their marks are equal byte for byte and both are final or neither is.
  friend bool operator==(const LineVersion& a, const LineVersion& b);

  bool is_absent() const { return std::holds_alternative<std::monostate>(version_); }
  const model::lines::SharedLine* as_line() const { return std::get_if<model::lines::SharedLine>(&version_); }
  const model::lines::Tombstone* as_deleted() const {
    return std::get_if<model::lines::Tombstone>(&version_);
  }

  // The weight of the version in a batch budget: 0 when absent, else `extra` + 40 + the bytes of the
  // line's canonical JSON, or of the tombstone's "deletedAt" and "deletedBy".
  std::uint64_t text_bytes(std::uint64_t extra) const;

 private:
  std::variant<std::monostate, model::lines::SharedLine, model::lines::Tombstone> version_;
};

}  // namespace quillex::store::copy
