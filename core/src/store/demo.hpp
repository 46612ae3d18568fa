#pragma once

// A demonstration collection of French books, drawn from a seeded generator: the same seed on the same day
// gives the same texts, numbers, dates and choices; only the ids and the instants of writing differ.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "store/collection_store.hpp"

namespace quillex::model::demo {

// SplitMix64: small, fast and the same on every platform, so that a seed always gives the same collection.
class DemoRandom {
 public:
  explicit DemoRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next();
  // A number in [0, 1) from the top 53 bits of the next number.
  double unit();
  // A number from a to b, both included (a <= b).
  std::int64_t in_range(std::int64_t a, std::int64_t b);
  // A position below n (n > 0).
  std::size_t pick(std::size_t n);
  // A position below n (n > 0) at trunc(unit^exponent × n); an exponent above 1 favours the start.
  std::size_t skewed(std::size_t n, double exponent);
  // A position drawn in proportion to the weights: the last one when rounding leaves none chosen, 0 for
  // no weights. One unit is drawn in every case.
  std::size_t weighted(std::span<const double> weights);

  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

// Told the number of cards written so far, every thousand cards and after the last, from the writing
// thread, before the transaction commits.
using Progress = std::function<void(std::uint64_t written)>;

// Writes into an empty base, in one transaction, the family "Livre" with its thirty fields and `cards`
// cards drawn from `seed`, every line marked by the device. The card at place i (from 0) below the length
// of `too_long` gets a title and a summary longer than too_long[i] bytes. Each card's lines go to the base
// as they are drawn, so memory stays that of one card. On a failure the base holds none of it.
store::sqlite::Result<void> write(store::CollectionStore& store, std::uint64_t cards, std::string_view device,
                                  std::uint64_t seed, std::span<const std::uint64_t> too_long,
                                  const Progress& progress = {});

}  // namespace quillex::model::demo
