#pragma once

// The draft base: what a card field holds while the user is still typing, kept as the change the field
// would write now, in a SQLite file of its own. If the process is killed, `recover` writes every draft into
// its collection at the next launch, oldest first.
//
//   auto drafts = FieldDrafts::open(data_folder / "drafts.sqlite");
//   drafts->keep(change, at, collection, key);   // at each keystroke's new version
//   drafts->forget(collection, key);              // once the field's change is written
//   drafts->recover(device, bases);               // at launch, before anything else writes

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/problem.hpp"
#include "services/services.hpp"
#include "store/sqlite.hpp"

namespace quillex::base::drafts {

class FieldDrafts {
 public:
  // The draft base at the path, created when missing; a file without the patch column gains it.
  static std::expected<std::shared_ptr<FieldDrafts>, BaseProblem> open(std::string_view path);

  // Keeps the change text as given, replacing the field's previous draft. Refused, with nothing written,
  // when the text is not the lines of a change.
  std::expected<void, BaseProblem> keep(std::string_view change, std::string_view at,
                                        std::string_view collection, std::string_view key);
  // The same with the patch of lines already in the base that the change goes with.
  std::expected<void, BaseProblem> keep_patched(std::string_view change, std::string_view patch,
                                                std::string_view at, std::string_view collection,
                                                std::string_view key);
  // Nothing to forget is no failure.
  std::expected<void, BaseProblem> forget(std::string_view collection, std::string_view key);

  // Writes every draft into its collection's base, marked with the draft's instant and `device`, oldest
  // first, and forgets it: the number written. A draft that does not read, or whose base cannot be opened
  // or written, stays for the next launch; one whose collection is gone is forgotten.
  std::expected<std::uint64_t, BaseProblem> recover(std::string_view device, boundary::DraftBases& bases);

 private:
  explicit FieldDrafts(store::sqlite::Database db) : db_(std::move(db)) {}

  std::mutex lock_;
  store::sqlite::Database db_;
};

}  // namespace quillex::base::drafts
