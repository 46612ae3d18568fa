/*
 * Brings one journal of the service and its local base into step. A run first folds what the
 * service holds into the base, then packs the base's unsent lines and appends them, then reads the
 * journal again so that its own batches take the same way back, and last may write a snapshot.
 * `Reading` carries the state these steps share, and its memory is what decides where each reading
 * goes on. Every move of that memory is saved in the transaction of the work it stands for before
 * the copy held here is replaced, so an interrupted run is taken up from the last saved step.
 */
#include "journal/pass.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <unordered_map>

#include "journal/content_digest.hpp"
#include "journal/images.hpp"
#include "store/lists_queries.hpp"
#include "sync/batch.hpp"

namespace quillex::journal::pass {

using model::lines::LineState;
using store::copy::JournalMemory;

// A batch this run appended, kept until it is read back: its bytes and the part of the state it carries.
struct SentBatch {
  // Compared with what the service serves under the same seq; any difference makes `fold_page`
  // unpack the served bytes instead.
  std::string bytes;
  // Moved out when the batch is read back, which is why the entry is erased at that moment.
  LineState state;
  // The base's data version when its lines were read, when they are the base's lines as read.
  std::optional<std::int64_t> read_at;
};

// What one run works on: the journal, its base, the memory as last saved and the report so far; and the
// batches it sent, so that reading one back whose bytes are those sent folds the lines it packed instead
// of inflating and parsing them again.
struct JournalPass::Reading {
  // A view only: the caller's string must outlive the run.
  std::string_view journal;
  store::CollectionStore& base;
  // Replaced only after the transaction that saved the same value has succeeded, so it never runs
  // ahead of the base.
  JournalMemory memory;
  JournalReport report;
  // Keyed by the seq that `append` returned.
  std::unordered_map<std::int64_t, SentBatch> sent = {};
  // Only grows: lines read back are not taken off, so the limit holds for the run as a whole.
  std::size_t sent_lines = 0;
  // Whether nothing this run wrote since it read the unsent lines changed a line or tombstone of the base.
  bool lines_as_read = true;
};

namespace {

// Counted within one `receive`: the ninth request to start over ends it as unreadable.
constexpr int kMostStartOvers = 8;
// The version of the batches a pass sends.
constexpr std::int64_t kSentVersion = 1;
// The most lines of sent batches kept for their reading back; the batches past them are read as they come.
constexpr std::size_t kMostSentLinesKept = 500'000;

// Whether every line of the part is the very line the whole holds under its key, and every tombstone the
// same.
bool shared_with(const LineState& part, const LineState& whole) {
  // Checked in one direction only. Lines that the whole holds and the part lacks make no
  // difference, so a window from which lines were merely taken out still counts as shared.
  for (const auto& [table, lines] : part.tables) {
    for (const auto& [id, line] : lines) {
      if (whole.line(table, id) != line) return false;
    }
  }
  for (const auto& [key, tombstone] : part.tombstones) {
    const auto* held = whole.tombstones.get(key);
    if (!held || !(*held == tombstone)) return false;
  }
  return true;
}

// The lines of the state that the keys name, shared with it.
LineState part_of(const LineState& state, std::span<const std::string> keys) {
  // A key may bring a tombstone, a line, both or neither. One that does not split into table and
  // id can bring only its tombstone.
  LineState part;
  for (const std::string& key : keys) {
    if (const auto* tombstone = state.tombstones.get(key)) part.tombstones.insert(key, *tombstone);
    const auto parts = LineState::split(key);
    if (!parts) continue;
    if (auto line = state.line(parts->table, parts->id))
      part.put_line(parts->table, parts->id, std::move(line));
  }
  return part;
}

// The answer to damaged snapshot parts, to damaged batches that no snapshot covers and to a
// service that keeps sending the base back to the start.
PassError unreadable() { return CloudError::of("journal_unreadable", 500); }

// Saves the memory, with the work that goes with it, in one transaction.
template <class Work>
PassResult<void> saved_with(store::CollectionStore& base, const JournalMemory& memory, Work&& work) {
  // The work runs first and its error returns before the memory is saved, so a cursor cannot move
  // past lines that were not applied.
  auto done = base.in_one_transaction([&](store::CollectionStore& store) -> store::sqlite::Result<void> {
    if (auto worked = work(store); !worked) return std::unexpected(std::move(worked.error()));
    return store.save_journal_memory(memory);
  });
  if (!done) return std::unexpected(PassError(std::move(done.error())));
  return {};
}

// For steps that move the memory alone: passing a voided batch, taking on an epoch, forgetting a
// snapshot half loaded.
PassResult<void> save(store::CollectionStore& base, const JournalMemory& memory) {
  return saved_with(base, memory, [](store::CollectionStore&) -> store::sqlite::Result<void> { return {}; });
}

void join(Keys& into, const Keys& from) {
  for (const std::string& key : from) into.insert(key);
}

}  // namespace

// Packing and unpacking both ask here, so the two sides agree on the format of a journal.
std::string_view format_of(std::string_view journal) {
  return journal == "meta" ? sync::batch::kMetaFormat : sync::batch::kCollectionFormat;
}

// Folds the reports of two runs into one, the first being the earlier. Counts add up (3 batches
// read and then 2 give 5), key sets join and a flag set by either stays set.
JournalReport JournalReport::merge(std::optional<JournalReport> first, JournalReport second) {
  if (!first) return second;
  JournalReport merged = std::move(*first);
  merged.batches_read += second.batches_read;
  merged.lines_sent += second.lines_sent;
  merged.batches_sent += second.batches_sent;
  join(merged.too_heavy, second.too_heavy);
  join(merged.changed_cards, second.changed_cards);
  merged.loaded_snapshot |= second.loaded_snapshot;
  merged.wrote_snapshot |= second.wrote_snapshot;
  merged.rebuilt |= second.rebuilt;
  merged.changed |= second.changed;
  merged.needs_update |= second.needs_update;
  merged.closed |= second.closed;
  // The date is the one field where the earlier report wins; for the held deletion and the memory
  // the later one does, as it tells where the base stands now.
  if (!merged.date) merged.date = second.date;
  if (second.held) merged.held = std::move(second.held);
  if (second.memory) merged.memory = std::move(second.memory);
  return merged;
}

// The same cutting as for sending, for callers that need the bytes but not the lines behind each
// batch.
Batches JournalPass::batches(const LineState& state, std::string_view format, std::string_view written_at,
                             std::int64_t version, std::int64_t max_single_bytes) const {
  return cut(state, format, written_at, version, max_single_bytes, nullptr);
}

// Packs the state as one batch and, while the result is too large, splits its keys into runs and
// packs each again. When `parts` is given it receives one state per batch in the same order, so
// one index serves both lists; keys that are too heavy appear in neither.
Batches JournalPass::cut(const LineState& state, std::string_view format, std::string_view written_at,
                         std::int64_t version, std::int64_t max_single_bytes,
                         std::vector<LineState>* parts) const {
  Batches out;
  const std::vector<std::string> keys = state.ordered_keys();
  const auto keep = [&](std::string packed, std::span<const std::string> run, bool whole) {
    out.batches.push_back(std::move(packed));
    if (parts) parts->push_back(whole ? state : part_of(state, run));
  };
  // Takes itself as `self`, since a lambda cannot name itself. Only the first call is whole: it
  // packs without a key list and can keep the state as it is instead of picking lines out of it.
  const auto cut = [&](auto& self, std::span<const std::string> run, bool whole) -> void {
    std::string packed = sync::batch::pack_of(state, whole ? std::nullopt : std::optional(run), format,
                                              device_, written_at, version);
    const auto size = static_cast<std::int64_t>(packed.size());
    // A run of one key cannot be cut further, so it is measured against its own limit and reported
    // when it exceeds it. An empty state still yields one batch, which `write_snapshot` relies on.
    if (run.size() <= 1) {
      if (run.empty() || size <= max_single_bytes) {
        keep(std::move(packed), run, whole);
      } else {
        out.too_heavy.push_back(run.front());
      }
      return;
    }
    if (size <= limits_.max_batch_bytes) {
      keep(std::move(packed), run, whole);
      return;
    }
    // Aims at 80 percent of the limit, so that a piece somewhat larger than the average still
    // fits. With a limit of 1,000,000 and a size of 2,500,000 the share is 800,000 and 3.125
    // rounds up to 4 pieces; 10 keys then go in runs of 3, 3, 3 and 1. At least two pieces make
    // every run shorter than the one it came from, so the recursion ends.
    const double share = static_cast<double>(limits_.max_batch_bytes) * 0.8;
    const auto pieces = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(static_cast<double>(size) / share)), 2, run.size());
    const std::size_t chunk = (run.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < run.size(); at += chunk) {
      self(self, run.subspan(at, std::min(chunk, run.size() - at)), false);
    }
  };
  cut(cut, keys, true);
  return out;
}

void JournalPass::report_cards(Reading& reading, std::int64_t done, std::int64_t total,
                               const OnStage& on_stage) {
  // Returns before the count, so a run without a listener does not pay for the query. A count that
  // fails is shown as 0 and does not stop the pass.
  if (!on_stage) return;
  const auto cards = model::lists::card_count(reading.base);
  on_stage(ReceivingCards{cards ? *cards : 0, done, total});
}

// Rebuilds the base and replaces its memory with a fresh one that keeps only the id and the
// account. A `loading_seq` of 0 means reading from the beginning; any other value opens the
// loading of that snapshot.
PassResult<void> JournalPass::start_over(Reading& reading, std::int64_t epoch, std::int64_t loading_seq) {
  // Worked out before the memory is replaced: a base at cursor 40 sent back to 0 counts as
  // rebuilt, while one that restarts to load a snapshot does not by that alone.
  const bool rebuilt = reading.report.rebuilt || (reading.memory.cursor > 0 && loading_seq == 0);
  JournalMemory fresh(reading.memory.id, reading.memory.account);
  fresh.epoch = epoch;
  fresh.loading_seq = loading_seq;
  bool changed = false;
  auto done =
      saved_with(reading.base, fresh, [&](store::CollectionStore& store) -> store::sqlite::Result<void> {
        auto rebuild = store.rebuild_copy();
        if (!rebuild) return std::unexpected(std::move(rebuild.error()));
        changed = *rebuild;
        return {};
      });
  if (!done) return done;
  reading.lines_as_read = false;
  reading.report.rebuilt = rebuilt;
  reading.report.changed |= changed;
  reading.memory = std::move(fresh);
  return {};
}

// Merges the latest snapshot part by part, saving the number of parts done with each, so an
// interrupted load resumes at the next part. Gives true once the snapshot is in and false when a
// part needs a newer version of the program.
PassResult<bool> JournalPass::load_snapshot(Reading& reading, const OnStage& on_stage) {
  auto latest = storage_.snapshot(reading.journal);
  if (!latest) return std::unexpected(PassError(std::move(latest.error())));
  // A snapshot must lie ahead of the cursor: at cursor 40, one taken at 30 would only lead the
  // base back, so it is refused.
  if (!*latest || (*latest)->seq <= reading.memory.cursor) {
    return std::unexpected(PassError(CloudError::of("snapshot_missing", 500)));
  }
  const Snapshot snapshot = **latest;
  // Parts of two snapshots must not mix, so a load begun on another one starts afresh. A first
  // load comes this way too, its `loading_seq` still being 0.
  if (reading.memory.loading_seq != snapshot.seq) {
    if (auto restarted = start_over(reading, reading.memory.epoch, snapshot.seq); !restarted) {
      return std::unexpected(std::move(restarted.error()));
    }
  }
  if (reading.memory.loading_part >= snapshot.parts) return true;
  while (reading.memory.loading_part < snapshot.parts) {
    report_cards(reading, reading.memory.loading_part, snapshot.parts, on_stage);
    auto part = storage_.snapshot_part(reading.journal, snapshot.seq, reading.memory.loading_part);
    if (!part) return std::unexpected(PassError(std::move(part.error())));
    auto read = sync::batch::unpack(*part, sync::batch::inflate_limit(settings_.batch_text_bytes),
                                    format_of(reading.journal), reads_version);
    if (!read) {
      if (!std::holds_alternative<sync::batch::Newer>(read.error())) return std::unexpected(unreadable());
      // Parts merged so far stay, along with their count, so a later run can go on from this part
      // while the snapshot is still the latest.
      reading.report.needs_update = true;
      return false;
    }
    JournalMemory next = reading.memory;
    ++next.loading_part;
    next.version = read->version;
    const bool last = next.loading_part == snapshot.parts;
    // The last part turns the load into a position. For a snapshot at seq 30 in 3 parts, the
    // memory says part 2 of 30 after two of them; after the third, cursor and base are 30 and both
    // loading fields 0. Skipped seqs up to 30 are dropped, as the base no longer depends on those
    // batches.
    if (last) {
      next.cursor = next.base = snapshot.seq;
      next.skipped.erase(next.skipped.begin(), next.skipped.upper_bound(snapshot.seq));
      next.loading_seq = next.loading_part = 0;
    }
    auto merged =
        saved_with(reading.base, next, [&](store::CollectionStore& store) -> store::sqlite::Result<void> {
          auto applied = store.apply(read->state, true);
          if (!applied) return std::unexpected(std::move(applied.error()));
          return {};
        });
    if (!merged) return std::unexpected(std::move(merged.error()));
    reading.memory = std::move(next);
    reading.report.changed = true;
    reading.lines_as_read = false;
    if (last) reading.report.loaded_snapshot = true;
    // Needed because `loading_part` is 0 again by now: the loop condition would hold and the load
    // would begin anew.
    if (last) break;
  }
  return true;
}

// Uploads the base's copy as numbered parts, then the image names, then commits them all under the
// current cursor. The cursor must stand at the journal's head, which `wants_snapshot` has checked.
PassResult<void> JournalPass::write_snapshot(Reading& reading, std::string_view now) {
  const std::int64_t seq = reading.memory.cursor;
  const std::string_view format = format_of(reading.journal);
  std::int64_t index = 0;
  std::string digests;
  std::set<std::string> names;
  const auto send_parts = [&](const LineState& part) -> PassResult<void> {
    Batches cut = batches(part, format, now, reading.memory.version, limits_.max_batch_bytes);
    // Unlike in `send`, a line that is too heavy fails the whole snapshot: left out, it would be
    // missing from every base loaded from it.
    if (!cut.too_heavy.empty()) return std::unexpected(PassError(CloudError::of("batch_too_large", 413)));
    for (const std::string& batch : cut.batches) {
      if (auto put = storage_.put_snapshot_part(reading.journal, seq, index, batch); !put) {
        return std::unexpected(PassError(std::move(put.error())));
      }
      // Raw digests are joined in part order, 32 bytes each, and the commit carries the digest of
      // the joined string; 3 parts make 96 bytes. A part changed, dropped or moved gives another
      // result.
      const auto digest = content_digest::sha256(batch);
      digests.append(reinterpret_cast<const char*>(digest.data()), digest.size());
      ++index;
    }
    return {};
  };
  store::copy::CopyPartCursor cursor;
  // Reads the copy in pieces, so a large collection is not held in memory at once. The floor of 0
  // keeps a negative setting from turning into a huge unsigned budget.
  for (;;) {
    auto part = reading.base.next_copy_part(
        cursor, static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.batch_text_bytes, 0)));
    if (!part) return std::unexpected(PassError(std::move(part.error())));
    if (!*part) break;
    names.merge(images::mentioned(**part));
    if (auto sent = send_parts(**part); !sent) return sent;
  }
  // An empty copy is still sent as one empty part, since a reader moves its cursor only on merging
  // a last part.
  if (index == 0) {
    if (auto sent = send_parts(LineState()); !sent) return sent;
  }
  if (reading.journal != "meta") {
    if (auto put = storage_.put_snapshot_images(reading.journal, seq, names); !put) {
      return std::unexpected(PassError(std::move(put.error())));
    }
  }
  auto committed =
      storage_.commit_snapshot(reading.journal, seq, reading.memory.epoch, reading.memory.skipped, index,
                               content_digest::sha256_base64(digests));
  if (!committed) return std::unexpected(PassError(std::move(committed.error())));
  return {};
}

// Folds the page's batches in order, each in its own transaction, so a failure keeps those before
// it. `next` means the page is used up, `reread` that a snapshot was loaded and the page is out of
// date, `stop` that a newer version is needed.
PassResult<JournalPass::After> JournalPass::fold_page(Reading& reading, const JournalListing& page,
                                                      std::int64_t start, const OnStage& on_stage) {
  for (const JournalBatch& batch : page.batches) {
    if (batch.seq <= reading.memory.cursor) continue;
    // The cursor passes a void batch, but its seq is remembered: `receive` would otherwise take it
    // for a batch whose lines were folded and later lost, and start over.
    if (page.voided.contains(batch.seq)) {
      JournalMemory passed = reading.memory;
      passed.cursor = batch.seq;
      passed.skipped.insert(batch.seq);
      if (auto saved = save(reading.base, passed); !saved) return std::unexpected(std::move(saved.error()));
      reading.memory = std::move(passed);
      continue;
    }
    // A batch this run sent and that no write has touched since: its lines are what the base holds.
    std::optional<std::int64_t> sent_read_at;
    auto read = [&]() -> std::expected<sync::batch::Unpacked, sync::batch::BatchFault> {
      const auto sent = reading.sent.find(batch.seq);
      if (sent != reading.sent.end() && sent->second.bytes == batch.data && batch.device_id == device_ &&
          reads_version >= kSentVersion) {
        // Without `read_at` the kept lines still spare the unpacking, but they are merged as those
        // of any other batch.
        if (reading.lines_as_read) sent_read_at = sent->second.read_at;
        sync::batch::Unpacked packed{std::move(sent->second.state), kSentVersion};
        reading.sent.erase(sent);
        return packed;
      }
      return sync::batch::unpack(batch.data, sync::batch::inflate_limit(settings_.batch_text_bytes),
                                 format_of(reading.journal), reads_version);
    }();
    if (!read) {
      if (std::holds_alternative<sync::batch::Newer>(read.error())) {
        reading.report.needs_update = true;
        return After::stop;
      }
      // A damaged batch is fatal only when no snapshot covers it. With the latest snapshot at 50,
      // batch 42 leads to loading that snapshot, while batch 51 ends the pass.
      if (batch.seq > page.snapshot_seq) return std::unexpected(unreadable());
      auto go_on = load_snapshot(reading, on_stage);
      if (!go_on) return std::unexpected(std::move(go_on.error()));
      return *go_on ? After::reread : After::stop;
    }
    JournalMemory next = reading.memory;
    // The version never goes down, so an older batch read later does not lower it.
    next.version = std::max(next.version, read->version);
    next.cursor = batch.seq;
    bool changed = false;
    auto merged =
        saved_with(reading.base, next, [&](store::CollectionStore& store) -> store::sqlite::Result<void> {
          // Under the write lock: no other connection has committed since the lines were read.
          bool as_read = false;
          if (sent_read_at) {
            if (auto refreshed = store.read_numbers(); !refreshed) return refreshed;
            as_read = store.data_version() == sent_read_at;
          }
          auto applied = store.apply(read->state, true, as_read);
          if (!applied) return std::unexpected(std::move(applied.error()));
          changed = *applied;
          return {};
        });
    if (!merged) return std::unexpected(std::move(merged.error()));
    reading.memory = std::move(next);
    reading.report.changed |= changed;
    if (changed) reading.lines_as_read = false;
    ++reading.report.batches_read;
    // Cards are gathered only when the base had already read something before this `receive`; in a
    // first reading nearly everything would count as changed.
    if (changed && start > 0) join(reading.report.changed_cards, read->state.touched_cards());
    // Progress counts from where the reading began: start 40, head 100 and cursor 55 show 15 of
    // 60. The clamp gives 0 when a start over has put the cursor before the start.
    const std::int64_t total = std::max<std::int64_t>(page.head - start, 0);
    report_cards(reading, std::clamp<std::int64_t>(reading.memory.cursor - start, 0, total), total, on_stage);
  }
  return After::next;
}

// Reads pages and folds them until the cursor reaches the head, loading a snapshot or starting
// over where the page calls for it. Returns the last page, whose head, sizes and closed flag `run`
// goes by.
PassResult<JournalListing> JournalPass::receive(Reading& reading, const OnStage& on_stage) {
  const std::int64_t start = reading.memory.cursor;
  const auto read_after = [&](std::int64_t after) -> PassResult<JournalListing> {
    auto page = storage_.read(reading.journal, after);
    if (!page) return std::unexpected(PassError(std::move(page.error())));
    return std::move(*page);
  };
  auto first = read_after(start);
  if (!first) return first;
  JournalListing page = std::move(*first);
  if (page.date && !reading.report.date) reading.report.date = page.date;
  // The total is 0 when the batches after the cursor have been trimmed: a snapshot comes first
  // then, and a count of batches would mislead.
  if (on_stage && page.head > start) {
    report_cards(reading, 0, start < page.trimmed_through ? 0 : page.head - start, on_stage);
  }
  // A service whose answers keep sending the base back to the start (an epoch that changes at every page)
  // cannot be read; the pass stops rather than go round for ever.
  int start_overs = 0;
  const auto start_again = [&](std::int64_t epoch) -> PassResult<void> {
    if (++start_overs > kMostStartOvers) return std::unexpected(unreadable());
    if (reading.memory.base == 0 && reading.memory.cursor == 0) {
      // Nothing read yet: the base only takes the service's epoch.
      JournalMemory adopted = reading.memory;
      adopted.epoch = epoch;
      if (auto saved = save(reading.base, adopted); !saved) return saved;
      reading.memory = std::move(adopted);
      return {};
    }
    return start_over(reading, epoch, 0);
  };
  // Asks from the cursor as it now stands, so it must follow any step that moved the memory.
  const auto reread = [&]() -> PassResult<void> {
    auto next = read_after(reading.memory.cursor);
    if (!next) return std::unexpected(std::move(next.error()));
    page = std::move(*next);
    return {};
  };
  for (;;) {
    JournalMemory& memory = reading.memory;
    const bool behind = page.head < memory.cursor;
    // Looks for batches folded earlier that have become void since. With base 30 and cursor 50, a
    // void 42 that was not skipped means starting over; a void 20 lies under the loaded snapshot
    // and a void 60 is still to come, so neither matters.
    const bool lost_batch = std::any_of(page.voided.begin(), page.voided.end(), [&](std::int64_t v) {
      return v <= memory.cursor && v > memory.base && !memory.skipped.contains(v);
    });
    if (page.epoch != memory.epoch || behind || lost_batch) {
      if (auto over = start_again(page.epoch); !over) return std::unexpected(std::move(over.error()));
      if (auto next = reread(); !next) return std::unexpected(std::move(next.error()));
      continue;
    }
    // The service has no snapshot any more, so the load begun earlier cannot be finished; once it
    // is forgotten the batches are read instead.
    if (memory.loading_seq > 0 && page.snapshot_seq == 0) {
      JournalMemory forgotten = memory;
      forgotten.loading_seq = forgotten.loading_part = 0;
      if (auto saved = save(reading.base, forgotten); !saved)
        return std::unexpected(std::move(saved.error()));
      memory = std::move(forgotten);
    }
    // Three cases need a snapshot: a load to finish, batches no longer served (cursor 10 with
    // trimming through 30 leaves 11 to 30 out of reach), and a base that has read nothing while a
    // snapshot exists.
    if (memory.loading_seq > 0 || memory.cursor < page.trimmed_through ||
        (memory.cursor == 0 && page.snapshot_seq > 0)) {
      auto go_on = load_snapshot(reading, on_stage);
      if (!go_on) return std::unexpected(std::move(go_on.error()));
      if (!*go_on) return page;
      if (auto next = reread(); !next) return std::unexpected(std::move(next.error()));
      continue;
    }
    const std::int64_t before = memory.cursor;
    auto after = fold_page(reading, page, start, on_stage);
    if (!after) return std::unexpected(std::move(after.error()));
    if (*after == After::stop) return page;
    // A page that brought the cursor no further ends the reading, whatever the service says of its head.
    if (*after == After::next && (reading.memory.cursor >= page.head || reading.memory.cursor == before))
      return page;
    if (auto next = reread(); !next) return std::unexpected(std::move(next.error()));
  }
}

// Walks the unsent lines window by window and appends them as batches. The batches come back
// through the second `receive` in `run`, which folds them and moves the cursor past them.
PassResult<void> JournalPass::send(Reading& reading, std::string_view now, std::int64_t unsent,
                                   WindowImages* window_hook, const OnStage& on_stage) {
  if (on_stage) on_stage(Sending{0, unsent});
  // What was written before is in the lines read from here on.
  reading.lines_as_read = true;
  // With a limit of 1,000,000 a single line may take 950,000 bytes. That is stricter than the full
  // limit `write_snapshot` applies, which leaves a line near the edge some room there.
  const auto max_single =
      static_cast<std::int64_t>(std::floor(0.95 * static_cast<double>(limits_.max_batch_bytes)));
  const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.batch_text_bytes, 0));
  store::copy::UnsentCursor cursor;
  std::int64_t examined = 0;
  for (;;) {
    auto page = reading.base.next_unsent(cursor, budget);
    if (!page) return std::unexpected(PassError(std::move(page.error())));
    if (!*page) return {};
    for (const std::string& key : (*page)->too_heavy) reading.report.too_heavy.insert(key);
    LineState window = std::move((*page)->state);
    std::optional<std::int64_t> read_at = reading.base.data_version();
    if (window_hook) {
      // Kept for comparison, since the hook takes the window over and may hand back other lines.
      const LineState as_read = window;
      auto cleared = window_hook->clear(std::move(window));
      if (!cleared) return std::unexpected(std::move(cleared.error()));
      window = std::move(*cleared);
      // A line the hook replaced is no longer the one the base holds, so these batches must go
      // through the full merge when they are read back.
      if (!shared_with(window, as_read)) read_at.reset();
    }
    if (window.line_count() > 0) {
      // Decided once per window, so the total can pass the limit by part of a window: at 499,999
      // lines the whole next one is still kept.
      const bool keeping = reading.sent_lines < kMostSentLinesKept;
      std::vector<LineState> parts;
      Batches packed =
          cut(window, format_of(reading.journal), now, kSentVersion, max_single, keeping ? &parts : nullptr);
      for (const std::string& key : packed.too_heavy) reading.report.too_heavy.insert(key);
      reading.report.lines_sent += static_cast<std::int64_t>(window.line_count() - packed.too_heavy.size());
      for (std::size_t b = 0; b < packed.batches.size(); ++b) {
        auto appended = storage_.append(reading.journal, packed.batches[b]);
        // Batches appended before the failure stay with the service and are folded by a later
        // reading.
        if (!appended) return std::unexpected(PassError(std::move(appended.error())));
        ++reading.report.batches_sent;
        if (!keeping) continue;
        reading.sent_lines += parts[b].line_count();
        reading.sent.insert_or_assign(*appended,
                                      SentBatch{std::move(packed.batches[b]), std::move(parts[b]), read_at});
      }
    }
    examined += (*page)->examined;
    // Follows the lines examined and not those sent, so a window the hook emptied can still move
    // the progress on.
    if (on_stage) on_stage(Sending{examined, unsent});
  }
}

// Asks for a snapshot only when the base stands exactly at the head and something was added since
// the last one; a request from the service overrides the thresholds but not these two conditions.
bool JournalPass::wants_snapshot(const JournalListing& page, const JournalMemory& memory) const {
  if (memory.cursor != page.head || page.bytes_since_snapshot <= 0) return false;
  if (page.snapshot_wanted) return true;
  if (page.snapshot_seq == 0) return page.bytes_since_snapshot >= settings_.snapshot_after_bytes;
  // With a share of 0.5 and a snapshot of 2,000,000 bytes, a new one is due from 1,000,000 bytes
  // of later batches.
  return static_cast<double>(page.bytes_since_snapshot) >=
         settings_.snapshot_after_share * static_cast<double>(page.snapshot_bytes);
}

// Success does not mean everything was sent: a held deletion, a needed update and a closed journal
// all return early as flags in the report, and only faults come back as errors.
PassResult<JournalReport> JournalPass::run(std::string_view journal, store::CollectionStore& base,
                                           std::string_view account, std::string_view now, bool let_go,
                                           WindowImages* window_hook, const OnStage& on_stage) {
  auto attached = base.attach_journal(journal, account);
  if (!attached) return std::unexpected(PassError(std::move(attached.error())));
  Reading reading{journal, base, std::move(*attached), {}};
  // Moves the report out, so it may be called only on the way out of the run.
  const auto finished = [&reading]() {
    reading.report.memory = reading.memory;
    return std::move(reading.report);
  };

  // Comes before any exchange with the service, so a held run neither reads nor sends. It is
  // skipped when the caller lets the deletions go, and while the memory's epoch is still 0.
  if (!let_go && reading.memory.epoch != 0) {
    auto held = store::mass_deletion::MassDeletion::check(base, settings_);
    if (!held) return std::unexpected(PassError(std::move(held.error())));
    if (*held) {
      reading.report.held = std::move(**held);
      return finished();
    }
  }

  auto page = receive(reading, on_stage);
  if (!page) return std::unexpected(std::move(page.error()));
  if (reading.report.needs_update) return finished();
  if (on_stage && (reading.report.batches_read > 0 || reading.report.loaded_snapshot)) on_stage(CardsHere{});
  if (page->closed) {
    reading.report.closed = true;
    return finished();
  }

  // Counted after the first `receive`, as folding can change which rows are left to send.
  auto unsent = base.copy_row_count();
  if (!unsent) return std::unexpected(PassError(std::move(unsent.error())));
  if (*unsent > 0) {
    if (auto sent = send(reading, now, *unsent, window_hook, on_stage); !sent) {
      // A journal closed between the reading and an append is an outcome to report, not a failure;
      // the reading below still follows.
      if (!sent.error().is_cloud("journal_closed")) return std::unexpected(std::move(sent.error()));
      reading.report.closed = true;
    }
  }
  // Brings the cursor over the batches just sent, without which `wants_snapshot` would find it
  // short of the head. It reports no stages, the cards having been shown already.
  if (reading.report.batches_sent > 0 || reading.report.closed) {
    page = receive(reading, nullptr);
    if (!page) return std::unexpected(std::move(page.error()));
    if (reading.report.needs_update || reading.report.closed || page->closed) {
      reading.report.closed |= page->closed;
      return finished();
    }
  }

  if (wants_snapshot(*page, reading.memory)) {
    auto written = write_snapshot(reading, now);
    if (written) {
      reading.report.wrote_snapshot = true;
    } else if (!written.error().is_cloud("snapshot_stale")) {
      return std::unexpected(std::move(written.error()));
    }
  }
  return finished();
}

// Only the service is left untouched: batches and snapshots are still folded into the base and the
// memory saved. Held deletions are not checked, since nothing is sent.
PassResult<JournalReport> JournalPass::read_only(std::string_view journal, store::CollectionStore& base,
                                                 std::string_view account) {
  auto attached = base.attach_journal(journal, account);
  if (!attached) return std::unexpected(PassError(std::move(attached.error())));
  Reading reading{journal, base, std::move(*attached), {}};
  auto page = receive(reading, nullptr);
  if (!page) return std::unexpected(std::move(page.error()));
  reading.report.memory = reading.memory;
  return std::move(reading.report);
}

}  // namespace quillex::journal::pass
