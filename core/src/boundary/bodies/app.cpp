/*
 * Opens collection bases in two ways and writes demonstration cards into a database that already
 * exists, handing failures back as the interface's BaseProblem. The opens pass through
 * crossing::crossed. The demo works on the store directly, in a fixed order of database, store and
 * cards, and returns at the first step that fails.
 */
#include "base/collection_base.hpp"
#include "boundary/bodies/base_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/sqlite.hpp"

namespace quillex::boundary::bodies {

namespace {

// Two steps, since the wire form is made from a base problem and not from a store error.
wire::BaseProblem refused(const store::sqlite::StoreError& error) {
  return problems::lowered(base::BaseProblem::from_store_error(error));
}

}  // namespace

std::expected<std::shared_ptr<objects::CollectionBase>, wire::BaseProblem> collection_base_open_existing(
    std::string path, bool patient) {
  // An erased collection must not come back empty: a base that is not there is refused, not made.
  return crossing::crossed(objects::CollectionBase::open_existing(std::move(path), patient));
}

std::expected<std::shared_ptr<objects::CollectionBase>, wire::BaseProblem> collection_base_open_to_fill(
    std::string path) {
  return crossing::crossed(objects::CollectionBase::open_to_fill(std::move(path)));
}

std::expected<void, wire::BaseProblem> write_demo(std::string path, std::uint64_t cards, std::string device,
                                                  std::uint64_t seed, std::vector<std::uint64_t> too_long,
                                                  std::shared_ptr<services::DemoProgress> progress) {
  auto db = store::sqlite::Database::open_existing(path);
  if (!db) return std::unexpected(refused(db.error()));
  auto store = store::CollectionStore::open_at(std::move(*db), true);
  if (!store) return std::unexpected(refused(store.error()));
  // The lambda borrows progress, which this body's parameter keeps alive until the return.
  if (auto written = model::demo::write(*store, cards, device, seed, too_long,
                                        [&](std::uint64_t made) { progress->written(made); });
      !written) {
    return std::unexpected(refused(written.error()));
  }
  return {};
}

}  // namespace quillex::boundary::bodies
