#pragma once

#include <string>
#include <utility>

namespace quillex::import {

// Why an import source, or one of its files, cannot be read: a kind and the text shown for it.
struct ImportProblem {
  // In the order in which they cross the exported interface.
  enum class Kind { NotAnArchive, Incomplete, DamagedStructure, InUse, Damaged, TooLarge, Io };

  Kind kind = Kind::Io;
  // `Io` only: the system's text, or the message given.
  std::string message;

  static ImportProblem of(Kind kind) { return {kind, {}}; }
  // Reading or writing failed; the text is the message given.
  static ImportProblem io(std::string message) { return {Kind::Io, std::move(message)}; }

  // The display text: the message of `Io`, the kind's own words otherwise.
  std::string text() const {
    switch (kind) {
      case Kind::NotAnArchive:
        return "not a collection of this format";
      case Kind::Incomplete:
        return "incomplete";
      case Kind::DamagedStructure:
        return "damaged structure";
      case Kind::InUse:
        return "in use by its app";
      case Kind::Damaged:
        return "damaged file";
      case Kind::TooLarge:
        return "file too large";
      case Kind::Io:
        break;
    }
    return message;
  }

  bool operator==(const ImportProblem&) const = default;
};

}  // namespace quillex::import
