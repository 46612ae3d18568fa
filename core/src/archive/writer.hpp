#pragma once

// How the archive and CSV writers read a collection base: the lines kept whole, the stored cards, then the
// lines of the cards group by group, all at one moment between `begin` and `end`.

#include <span>
#include <vector>

#include "model/lines.hpp"
#include "store/lines.hpp"
#include "store/sqlite.hpp"

namespace quillex::archive::writer {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // Before any read: from the first read on, every read sees the base at one moment.
  virtual store::sqlite::Result<void> begin() = 0;
  // Every line kept whole, no tombstone.
  virtual store::sqlite::Result<model::lines::LineState> whole_lines() = 0;
  // Every card that has a line, sorted by id.
  virtual store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() = 0;
  // The card, value, element and membership lines of these cards.
  virtual store::sqlite::Result<model::lines::LineState> card_lines(
      std::span<const store::StoredCard> cards) = 0;
  // After the last read, on every path; cannot fail.
  virtual void end() = 0;
};

}  // namespace quillex::archive::writer
