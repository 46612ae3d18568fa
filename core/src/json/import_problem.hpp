#pragma once

#include <array>
#include <string>
#include <utility>

namespace quillex::import {

// Why an import source, or one of its files, cannot be read: a kind and the text shown for it. The kinds are
// in the order in which they cross the exported interface.
struct ImportProblem {
  enum class Kind {
    NotAnArchive,
    Incomplete,
    DamagedStructure,
    InUse,
    Damaged,
    TooLarge,
    Io,
    TooManyColumns
  };

  Kind kind = Kind::Io;
  // `Io`: the system's own words; `TooManyColumns`: the refusal in the reader's language.
  std::string message;

  static ImportProblem of(Kind kind) { return {kind, {}}; }
  // Reading or writing failed; the text is the message given.
  static ImportProblem io(std::string message) { return {Kind::Io, std::move(message)}; }
  // A table wider than a table can be, refused in the given words.
  static ImportProblem too_many_columns(std::string message) {
    return {Kind::TooManyColumns, std::move(message)};
  }

  // The fixed text of each kind; the message itself for `Io` and `TooManyColumns`.
  std::string text() const {
    static constexpr std::array<const char*, 6> texts{"not a collection of this format",
                                                      "incomplete",
                                                      "damaged structure",
                                                      "in use by its app",
                                                      "damaged file",
                                                      "file too large"};
    if (kind == Kind::Io || kind == Kind::TooManyColumns) return message;
    return texts[static_cast<std::size_t>(kind)];
  }

  bool operator==(const ImportProblem&) const = default;
};

}  // namespace quillex::import
