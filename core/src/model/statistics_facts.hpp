#pragma once

// What the report reads of each card: for each measure the fact that the card's entry gives (its day, its
// price, its series and place in it, the texts counted for it, its loan ...), made from the entry once by the
// rules of `model::conversion`, each text kept once and named by its number. The store fills the facts of
// many cards straight from its rows, converting each distinct stored cell once and copying its fact to
// every card that holds it; `Facts::of` makes them from an `Input`, entry by entry.
//
//   Facts facts(cards.size());
//   facts.set(Measure::PurchasePrice, 3, entry);           // the fact of card 3's price
//   facts.copy(Measure::Series, 4, cells, k, facts.keep_texts(cells));   // another table's fact k at card 4
//   StatisticsReport figures = report(facts, cards, Period::All, "2025-03-15");
//
// A position holds no fact for a measure until one is set or copied there; setting one replaces what it held,
// as a later field of a measure replaces an earlier one.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/statistics.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::statistics {

// A card lent out, as stored: whether it is late depends on today.
struct LoanFacts {
  // Trimmed, never empty.
  std::string borrower;
  std::optional<std::string> since;
  std::optional<std::string> due;
};

class Facts {
 public:
  // A text's number in `text`, or none.
  using Text = std::uint32_t;
  static constexpr Text kNone = std::numeric_limits<Text>::max();

  // Positions 0 to size - 1, none holding a fact.
  explicit Facts(std::size_t size = 0);
  // The facts of every entry of the input, at the entry's position.
  static Facts of(const Input& input);

  std::size_t size() const { return day.size(); }
  // A position more in the facts of the measure alone, holding none; its index there. A table of one
  // measure's facts, as the store makes of each distinct stored value, takes no room for the others.
  std::size_t add(Measure measure);

  // The fact of the entry for the measure at the position.
  void set(Measure measure, std::size_t at, const Entry& entry);
  // The fact that `from` holds for the measure at `k`, put at `at`; `texts` is `keep_texts(from)`.
  void copy(Measure measure, std::size_t at, const Facts& from, std::size_t k, std::span<const Text> texts);
  // This table's number of each text of `from`, in the order of from's numbers.
  std::vector<Text> keep_texts(const Facts& from);

  // Whether the measure's facts are the texts counted of a card (people, split).
  static bool counts_texts(Measure measure) {
    return measure == Measure::People || measure == Measure::Split;
  }
  // The number of a text as it is counted, trimmed; none when nothing is left of it.
  Text counted(std::string_view text);
  // The texts counted of the card for such a measure, each a number `counted` gave.
  void set_texts(Measure measure, std::size_t at, std::span<const Text> texts);

  Text keep(std::string_view text);
  const std::string& text(Text number) const { return texts_[number]; }
  std::size_t text_count() const { return texts_.size(); }

  // The texts counted of a card for one measure, each trimmed and not empty, in the entry's order.
  class Texts {
   public:
    std::span<const Text> at(std::size_t position) const {
      const auto [first, count] = runs_[position];
      return std::span<const Text>(held_).subspan(first, count);
    }
    void put(std::size_t position, std::span<const Text> texts);

   private:
    friend class Facts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;
    std::vector<Text> held_;
  };

  // By position.
  std::vector<Text> title;
  std::vector<Text> series;
  std::vector<std::optional<std::int64_t>> place;
  std::vector<std::optional<std::int64_t>> year;
  std::vector<std::optional<double>> price;
  std::vector<std::optional<double>> value;
  std::vector<Text> day;
  std::vector<bool> wish;
  Texts people;
  Texts split;
  // The position's loan in `loans`, or kNone.
  std::vector<std::uint32_t> loan;
  std::vector<LoanFacts> loans;

 private:
  std::vector<std::string> texts_;
  platform_text::KeyedMap<Text, platform_text::Bytes> numbers_;
};

// The report of the cards whose facts are given, card i at position i; what `report` of an input gives for
// the facts of its entries.
StatisticsReport report(const Facts& facts, std::span<const std::string> cards, Period period,
                        std::string_view today);

}  // namespace quillex::model::statistics
