#pragma once

// The journal pass brings one base and one journal of the account in step: it reads and merges what other
// devices appended since the base last read the journal, sends the base's unsent lines in batches, and
// writes a snapshot of the base when the journal has grown enough. Everything it keeps lives in the base:
// lines, account copy and journal memory change together in one transaction, so a pass stopped anywhere
// resumes from the saved memory.
//
//   JournalPass pass(storage, device, JournalSettings::embedded(), JournalLimits::embedded());
//   auto report = pass.run("meta", meta_base, account, now, let_go, nullptr, on_stage);

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "journal/errors.hpp"
#include "journal/storage.hpp"
#include "model/lines.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"
#include "store/mass_deletion.hpp"

namespace quillex::journal::pass {

// What a stage of a collection's pass is doing.
struct Sending {
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool operator==(const Sending&) const = default;
};
struct ReceivingCards {
  std::int64_t cards = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool operator==(const ReceivingCards&) const = default;
};
struct CardsHere {
  bool operator==(const CardsHere&) const = default;
};
struct ReceivingImages {
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool operator==(const ReceivingImages&) const = default;
};
using SyncStage = std::variant<Sending, ReceivingCards, CardsHere, ReceivingImages>;
using OnStage = std::function<void(const SyncStage&)>;

template <class T>
using PassResult = std::expected<T, PassError>;

// Handed each window of unsent lines before its batches go: gives back the part of it that may go now
// (the images it cites sent first).
class WindowImages {
 public:
  virtual ~WindowImages() = default;
  virtual PassResult<model::lines::LineState> clear(model::lines::LineState window) = 0;
};

using Keys = platform_text::KeyedSet<platform_text::Bytes>;

// What one journal pass did.
struct JournalReport {
  // The service's clock as the first page read gave it.
  std::optional<std::int64_t> date;
  // The keys of the lines that no batch can carry, in the order first met.
  Keys too_heavy;
  // The cards that received batches touched, once the base had read this journal before.
  Keys changed_cards;
  std::optional<store::mass_deletion::MassDeletion> held;
  std::optional<store::copy::JournalMemory> memory;
  std::int64_t batches_read = 0;
  std::int64_t lines_sent = 0;
  std::int64_t batches_sent = 0;
  bool loaded_snapshot = false;
  bool wrote_snapshot = false;
  bool rebuilt = false;
  bool changed = false;
  bool needs_update = false;
  bool closed = false;

  // The first report with the second added: counts summed, sets joined (first's entries first), flags
  // or-ed; the second's held deletions and memory win when it has them, the first's date when it has one.
  static JournalReport merge(std::optional<JournalReport> first, JournalReport second);
};

// The compressed batches that carry a state, in sending order, and the keys too heavy for any batch.
struct Batches {
  std::vector<std::string> batches;
  std::vector<std::string> too_heavy;
};

class JournalPass {
 public:
  JournalPass(JournalStorage& storage, std::string device, store::mass_deletion::JournalSettings settings,
              JournalLimits limits)
      : storage_(storage), device_(std::move(device)), settings_(settings), limits_(limits) {}

  // The highest batch version this pass reads; 1 unless set.
  std::int64_t reads_version = 1;

  // Passes one journal: guard, read, send, read back, snapshot. `let_go`: the user let this journal's held
  // deletions go.
  PassResult<JournalReport> run(std::string_view journal, store::CollectionStore& base,
                                std::string_view account, std::string_view now, bool let_go,
                                WindowImages* window_hook, const OnStage& on_stage);
  // Reads the journal into the base and sends and writes nothing.
  PassResult<JournalReport> read_only(std::string_view journal, store::CollectionStore& base,
                                      std::string_view account);

  // Cuts the state into batches of at most max_batch_bytes, a batch of a single line at most
  // `max_single_bytes`.
  Batches batches(const model::lines::LineState& state, std::string_view format, std::string_view written_at,
                  std::int64_t version, std::int64_t max_single_bytes) const;

 private:
  // As `batches`, each batch's part of the state put into `parts` too when it is given.
  Batches cut(const model::lines::LineState& state, std::string_view format, std::string_view written_at,
              std::int64_t version, std::int64_t max_single_bytes,
              std::vector<model::lines::LineState>* parts) const;

  struct Reading;
  // What a page's batches ask of the reading: the next page, the page after a snapshot loaded, or no more.
  enum class After { next, reread, stop };

  PassResult<JournalListing> receive(Reading& reading, const OnStage& on_stage);
  // Merges the page's batches after the cursor, each with the memory in one transaction.
  PassResult<After> fold_page(Reading& reading, const JournalListing& page, std::int64_t start,
                              const OnStage& on_stage);
  PassResult<void> send(Reading& reading, std::string_view now, std::int64_t unsent,
                        WindowImages* window_hook, const OnStage& on_stage);
  PassResult<void> start_over(Reading& reading, std::int64_t epoch, std::int64_t loading_seq);
  PassResult<bool> load_snapshot(Reading& reading, const OnStage& on_stage);
  PassResult<void> write_snapshot(Reading& reading, std::string_view now);
  bool wants_snapshot(const JournalListing& page, const store::copy::JournalMemory& memory) const;
  void report_cards(Reading& reading, std::int64_t done, std::int64_t total, const OnStage& on_stage);

  JournalStorage& storage_;
  std::string device_;
  store::mass_deletion::JournalSettings settings_;
  JournalLimits limits_;
};

// The format of a journal's batches: that of the list of collections for "meta", else a collection's.
std::string_view format_of(std::string_view journal);

}  // namespace quillex::journal::pass
