/*
 * Puts one collection's store behind an object that is opened, worked on through `locked`, then
 * ended by `close` or `finish`, which take the mutex themselves and empty `store_`. Changes that
 * come as JSON are parsed before the store is reached, so malformed text returns an error with the
 * base untouched. The work itself is done by the store and by the functions of `meta` and
 * `writes`. A base meant for a bulk load starts with `open_to_fill`, receives its lines, and needs
 * `finish` to end the filling.
 */
#include "base/collection_base.hpp"

#include "base/frame.hpp"
#include "base/meta.hpp"

namespace quillex::base {

namespace {

using store::CollectionStore;

}  // namespace

CollectionBase::CollectionBase(std::string path, CollectionStore store)
    : path_(std::move(path)), store_(std::move(store)) {}

// Opens in two steps, the database and then the store that takes it over; a failure of either
// gives no object. `path` is moved only at the end, because the database is opened with it first.
// `opening` decides what happens when there is no file.
BaseResult<std::shared_ptr<CollectionBase>> CollectionBase::opened(std::string path, bool patient,
                                                                   store::sqlite::Database::Opening opening) {
  auto db = store::sqlite::Database::open(path, opening);
  if (!db) return std::unexpected(BaseProblem::from_store_error(db.error()));
  auto store = CollectionStore::open_at(std::move(*db), patient, CollectionStore::Numbers::on_demand);
  if (!store) return std::unexpected(BaseProblem::from_store_error(store.error()));
  return std::shared_ptr<CollectionBase>(new CollectionBase(std::move(path), std::move(*store)));
}

// A missing file is created here, whereas `open_existing` fails on one.
BaseResult<std::shared_ptr<CollectionBase>> CollectionBase::open(std::string path, bool patient) {
  return opened(std::move(path), patient, store::sqlite::Database::Opening::create_when_missing);
}

BaseResult<std::shared_ptr<CollectionBase>> CollectionBase::open_existing(std::string path, bool patient) {
  return opened(std::move(path), patient, store::sqlite::Database::Opening::existing_only);
}

// The store stays in its filling state after this returns, with its writing cache kept, until
// `finish` ends the filling. If the filling cannot begin, the caller gets the error and the opened
// base is released with the local pointer.
BaseResult<std::shared_ptr<CollectionBase>> CollectionBase::open_to_fill(std::string path) {
  auto base = open(std::move(path), true);
  if (!base) return base;
  auto filling = (*base)->locked([](CollectionStore& store) {
    store.keep_writing_cache(true);
    return store.begin_filling();
  });
  if (!filling) return std::unexpected(std::move(filling.error()));
  return base;
}

// Calling this again does nothing, as `store_` is then already empty.
void CollectionBase::close() {
  std::lock_guard lock(mutex_);
  store_.reset();
}

// Closes the base whether it succeeds or fails; a second call, or one after `close`, gets the
// `closed` problem.
BaseResult<void> CollectionBase::finish() {
  std::lock_guard lock(mutex_);
  if (!store_) return std::unexpected(BaseProblem::closed());
  // The filling ends before the checkpoint, so that what ending it writes is part of what the
  // checkpoint carries into the base file. When it fails, no checkpoint is attempted.
  if (auto indexed = store_->end_filling(); !indexed) {
    store_.reset();
    return frame::mapped(std::move(indexed));
  }
  // The checkpoint needs the open database, so its result is held while the store is dropped and
  // returned only after that.
  auto written = store_->db().checkpoint_whole();
  store_.reset();
  return frame::mapped(std::move(written));
}

BaseResult<bool> CollectionBase::holds_unsent() {
  return locked([](CollectionStore& store) { return store.holds_unsent(); });
}

// A base without journal memory is not an error: it gives no cursor.
BaseResult<std::optional<std::int64_t>> CollectionBase::journal_cursor() {
  return locked([](CollectionStore& store) -> store::sqlite::Result<std::optional<std::int64_t>> {
    auto memory = store.journal_memory();
    if (!memory) return std::unexpected(std::move(memory.error()));
    if (!*memory) return std::nullopt;
    return (*memory)->cursor;
  });
}

BaseResult<bool> CollectionBase::trash_collection(std::string_view id, std::string_view at,
                                                  std::string_view by) {
  // `at` is passed twice, first as the moment of the trashing and then as the moment of the write.
  // `restore_collection` passes nothing for the first, which clears the mark, and still gives the
  // second.
  return locked([&](CollectionStore& store) { return meta::set_collection_trashed(store, id, at, at, by); });
}

BaseResult<bool> CollectionBase::restore_collection(std::string_view id, std::string_view at,
                                                    std::string_view by) {
  return locked(
      [&](CollectionStore& store) { return meta::set_collection_trashed(store, id, std::nullopt, at, by); });
}

BaseResult<std::vector<std::string>> CollectionBase::deleted_collections() {
  return locked([](CollectionStore& store) { return store.deleted_collections(); });
}

BaseResult<std::vector<std::string>> CollectionBase::erase_trashed_collections(std::string_view before,
                                                                               std::string_view at,
                                                                               std::string_view by) {
  return locked(
      [&](CollectionStore& store) { return meta::erase_trashed_collections(store, before, at, by); });
}

// The lines are parsed outside `locked`, so the store is not held during that work.
BaseResult<void> CollectionBase::write(std::string_view change, std::string_view at, std::string_view by) {
  auto lines = change_from_json(change);
  if (!lines) return std::unexpected(std::move(lines.error()));
  return locked([&](CollectionStore& store) { return store.write(*lines, at, by); });
}

BaseResult<writes::UndoStep> CollectionBase::write_undoable(std::string_view change, std::string_view at,
                                                            std::string_view by) {
  auto lines = change_from_json(change);
  if (!lines) return std::unexpected(std::move(lines.error()));
  return locked([&](CollectionStore& store) { return store.write_undoable(*lines, at, by); });
}

// The change is parsed before the patch: when both are malformed, the error is the change's. The
// patched writes below keep the same order.
BaseResult<writes::UndoStep> CollectionBase::step_before(std::string_view change, std::string_view patch) {
  auto lines = change_from_json(change);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto keys = writes::patch_from_json(patch);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return locked([&](CollectionStore& store) { return writes::step_before(store, std::move(*lines), *keys); });
}

// The step is already in its typed form, so nothing is parsed here. `images` may be null and is
// handed on as it is.
BaseResult<writes::Undone> CollectionBase::undo(const writes::UndoStep& step, std::string_view at,
                                                std::string_view by, const images::CollectionImages* images,
                                                std::span<const std::string> only_small) {
  return locked(
      [&](CollectionStore& store) { return writes::undo(store, step, at, by, images, only_small); });
}

// Both texts must parse before either is used, so a malformed `held` stops the call even when
// `back` is good.
BaseResult<writes::Undone> CollectionBase::put_back_lines(std::string_view back, std::string_view held,
                                                          bool by_member, std::string_view at,
                                                          std::string_view by) {
  auto lines = change_from_json(back);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto wrote = change_from_json(held);
  if (!wrote) return std::unexpected(std::move(wrote.error()));
  return locked([&](CollectionStore& store) {
    return writes::put_back_lines(store, std::move(*lines), std::move(*wrote), by_member, at, by);
  });
}

BaseResult<void> CollectionBase::write_patched(std::string_view change, std::string_view patch,
                                               std::string_view at, std::string_view by) {
  auto lines = change_from_json(change);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto keys = writes::patch_from_json(patch);
  if (!keys) return std::unexpected(std::move(keys.error()));
  // The lines are moved into the write while the keys are only lent, which is enough because the
  // work ends before this method returns.
  return locked([&](CollectionStore& store) {
    return writes::write_patched_lines(store, std::move(*lines), *keys, at, by);
  });
}

BaseResult<writes::UndoStep> CollectionBase::write_patched_undoable(std::string_view change,
                                                                    std::string_view patch,
                                                                    std::string_view at,
                                                                    std::string_view by) {
  auto lines = change_from_json(change);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto keys = writes::patch_from_json(patch);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return locked([&](CollectionStore& store) {
    return writes::write_patched_lines_undoable(store, std::move(*lines), *keys, at, by);
  });
}

BaseResult<void> CollectionBase::put_lines(std::string_view lines) {
  auto change = change_from_json(lines);
  if (!change) return std::unexpected(std::move(change.error()));
  return put_lines(*change);
}

// Unlike `write`, this takes no moment and no author: the lines go in without either being
// supplied.
BaseResult<void> CollectionBase::put_lines(const quillex::model::lines::LineState& lines) {
  return locked([&](CollectionStore& store) { return writes::put_lines(store, lines); });
}

// Runs `parts` once, inside a single `locked` call, and lends it a `write` that it may call for
// each part. That function refers to the store and to this frame, so it must not be kept after
// `parts` returns. A part that fails is reported only as the result of its own `write`; this
// method returns success all the same, so the callback has to keep the error for its caller.
BaseResult<void> CollectionBase::put_parts(std::optional<std::uint64_t> source_bytes,
                                           const std::function<void(const PartWriter& write)>& parts) {
  return locked([&](CollectionStore& store) -> BaseResult<void> {
    // The caches are bounded only when the size of the source is known, and before the first part
    // is written.
    if (source_bytes) store.bound_filling_caches(*source_bytes);
    store.keep_writing_cache(true);
    // Undoes the settings of the load in its destructor, so they are put back even when `parts`
    // throws.
    struct Releases {
      CollectionStore& store;
      ~Releases() {
        store.keep_writing_cache(false);
        store.db().set_checkpoint_pages(store::sqlite::Database::checkpoint_pages);
      }
    } releases{store};
    // Set once before the first part too, so that the first one is already written under the
    // bound.
    store.db().bound_wal_to_base();
    parts([&](const quillex::model::lines::LineState& part,
              std::vector<quillex::model::lines::TextLine> text_lines,
              const quillex::model::lines::PackedLines* packed) -> BaseResult<void> {
      // The error is converted here because `write` answers the callback directly, with a
      // `BaseResult`.
      auto put = writes::put_lines(store, part, std::move(text_lines), packed);
      if (!put) return std::unexpected(BaseProblem::from_store_error(put.error()));
      // Between parts the WAL is written into the base as the base grows.
      store.db().bound_wal_to_base();
      return {};
    });
    return {};
  });
}

// The keys are copied out before the store is reached, and the copy outlives the work that refers
// to it.
BaseResult<void> CollectionBase::put_back(const pass::HeldDeletions& held) {
  const std::vector<std::string> keys = held.deletions().all_keys.members();
  return locked([&](CollectionStore& store) { return store.put_back(keys); });
}

}  // namespace quillex::base
