#pragma once

#include <array>
#include <string>
#include <utility>

namespace quillex::import {

// Why an import source, or one of its files, cannot be read: a kind and the text shown for it. The kinds are
// in the order in which they cross the exported interface.
struct ImportProblem {
  enum class Kind { NotAnArchive, Incomplete, DamagedStructure, InUse, Damaged, TooLarge, Io };

  Kind kind = Kind::Io;
  // `Io` only: the system's own words.
  std::string message;

  static ImportProblem of(Kind kind) { return {kind, {}}; }
  // Reading or writing failed; the text is the message given.
  static ImportProblem io(std::string message) { return {Kind::Io, std::move(message)}; }

  // The fixed text of each kind; the message itself for `Io`.
  std::string text() const {
    static constexpr std::array<const char*, 6> texts{"not a collection of this format",
                                                      "incomplete",
                                                      "damaged structure",
                                                      "in use by its app",
                                                      "damaged file",
                                                      "file too large"};
    if (kind == Kind::Io) return message;
    return texts[static_cast<std::size_t>(kind)];
  }

  bool operator==(const ImportProblem&) const = default;
};

}  // namespace quillex::import
