#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>

#include "model/lines.hpp"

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
