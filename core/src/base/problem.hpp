#pragma once

#include <expected>
#include <string>

#include "store/sqlite.hpp"

namespace quillex::base {

// The failure of every operation on a collection base.
struct BaseProblem {
  enum class Kind { Busy, Full, Refused, Closed, ReadOnly, MaybeWritten, Erased };

  Kind kind = Kind::Refused;
  // The carried text; empty for Closed.
  std::string text;

  static BaseProblem busy(std::string text) { return {Kind::Busy, std::move(text)}; }
  static BaseProblem full(std::string text) { return {Kind::Full, std::move(text)}; }
  static BaseProblem refused(std::string text) { return {Kind::Refused, std::move(text)}; }
  static BaseProblem closed() { return {Kind::Closed, {}}; }
  static BaseProblem read_only(std::string text) { return {Kind::ReadOnly, std::move(text)}; }
  // A write whose end failed so that it may or may not be in the base: writing it again is harmless.
  static BaseProblem maybe_written(std::string text) { return {Kind::MaybeWritten, std::move(text)}; }
  // A change of a card that the base no longer holds: it can never be written.
  static BaseProblem erased(std::string text) { return {Kind::Erased, std::move(text)}; }

  // A busy base, a full disk, a base that may only be read, a write that may have landed, a change of a card
  // erased, or anything else the store refused.
  static BaseProblem from_store_error(const store::sqlite::StoreError& error);

  std::string display() const;

  friend bool operator==(const BaseProblem&, const BaseProblem&) = default;
};

template <class T>
using BaseResult = std::expected<T, BaseProblem>;

}  // namespace quillex::base
