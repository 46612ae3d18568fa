/*
 * Gives an archive problem its short text by kind; only `DamagedCards` adds its two counts, and
 * `Io` hands on the message it carries.
 */
#include "archive/problem.hpp"

namespace quillex::archive {

std::string ArchiveProblem::text() const {
  switch (kind) {
    case Kind::NotAnArchive:
      return "not a collection of Quillex";
    case Kind::Incomplete:
      return "incomplete";
    case Kind::NewerVersion:
      return "from a newer version";
    case Kind::DamagedStructure:
      return "damaged structure";
    case Kind::DamagedCards:
      // `lost` 3 and `total` 120 give "3 cards of 120 unreadable".
      return std::to_string(lost) + " cards of " + std::to_string(total) + " unreadable";
    case Kind::WrongCounts:
      return "wrong counts";
    case Kind::TooLargeForFileSystem:
      return "too large for its file system";
    case Kind::NoRoom:
      return "no room";
    case Kind::NotRenamed:
      return "not renamed";
    case Kind::Cancelled:
      return "cancelled";
    case Kind::Damaged:
      return "damaged entry";
    case Kind::TooLarge:
      return "entry too large";
    case Kind::Io:
      // Empty when the problem was made by default or by `of(Kind::Io)`.
      return message;
  }
  // Reached only by a value outside the enumerators; without a `default`, compilers can warn of a
  // new kind lacking its case.
  return message;
}

}  // namespace quillex::archive
