#pragma once

// Why an archive cannot be read or written; each variant with the text the core gives for it.

#include <cstdint>
#include <expected>
#include <string>

namespace quillex::archive {

struct ArchiveProblem {
  // In the order in which they cross the exported interface.
  enum class Kind {
    NotAnArchive,
    Incomplete,
    NewerVersion,
    DamagedStructure,
    DamagedCards,
    WrongCounts,
    TooLargeForFileSystem,
    NoRoom,
    NotRenamed,
    Cancelled,
    Damaged,
    TooLarge,
    Io,
  };

  Kind kind = Kind::Io;
  // `DamagedCards` only.
  std::int64_t lost = 0;
  std::int64_t total = 0;
  // `Io` only: the system's text.
  std::string message;

  static ArchiveProblem of(Kind kind) { return {kind, 0, 0, {}}; }
  static ArchiveProblem io(std::string message) { return {Kind::Io, 0, 0, std::move(message)}; }
  static ArchiveProblem damaged_cards(std::int64_t lost, std::int64_t total) {
    return {Kind::DamagedCards, lost, total, {}};
  }

  std::string text() const;

  bool operator==(const ArchiveProblem&) const = default;
};

// The failure of an operation with a problem of that kind and no details.
inline std::unexpected<ArchiveProblem> problem(ArchiveProblem::Kind kind) {
  return std::unexpected(ArchiveProblem::of(kind));
}

template <class T>
using ArchiveResult = std::expected<T, ArchiveProblem>;

}  // namespace quillex::archive
