#pragma once

#include <string>
#include <utility>

namespace quillex::import {

// Why an import failed: a kind and the text shown for it.
struct ImportProblem {
  enum class Kind { Io };

  Kind kind = Kind::Io;
  std::string message;

  // Reading or writing failed; the text is the message given.
  static ImportProblem io(std::string message) { return {Kind::Io, std::move(message)}; }

  const std::string& text() const { return message; }

  bool operator==(const ImportProblem&) const = default;
};

}  // namespace quillex::import
