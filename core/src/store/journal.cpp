// The base's side of a journal: its memory, attaching and detaching, the account's copy, deleted collections.

#include "platform_text/case_and_search.hpp"
#include "platform_text/numbers.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

// One `copy` row for every key the base holds, with no version: the account has never had them. The ids of
// the column tables are built from `uuid` as the line readers build them.
constexpr std::string_view every_key_unsent = R"(
    INSERT OR IGNORE INTO copy (tbl, id) SELECT tbl, id FROM line;
    INSERT OR IGNORE INTO copy (tbl, id) SELECT tbl, id FROM tombstone;
    INSERT OR IGNORE INTO copy (tbl, id) SELECT 'cards', u.uuid FROM card JOIN uuid u ON u.n = card.n;
    INSERT OR IGNORE INTO copy (tbl, id) SELECT 'values', c.uuid || '.' || f.uuid
        FROM val JOIN uuid c ON c.n = val.card JOIN uuid f ON f.n = val.field;
    INSERT OR IGNORE INTO copy (tbl, id) SELECT 'items', c.uuid || '.' || f.uuid || '.' || item.fp
        FROM item JOIN uuid c ON c.n = item.card JOIN uuid f ON f.n = item.field;
    INSERT OR IGNORE INTO copy (tbl, id) SELECT 'listMembers', l.uuid || '.' || c.uuid
        FROM member JOIN uuid l ON l.n = member.list JOIN uuid c ON c.n = member.card;
    )";

// The parentheses around the condition are needed because `rebuild_copy` appends "AND (tbl, id) >
// ...". AND binds tighter than OR, so without them rows with a body would escape the bound and
// come back on every page. Rows without any version, such as the unsent ones, are left out.
constexpr std::string_view rebuild_page =
    "SELECT tbl, id, body, deletedAt, deletedBy, final FROM copy WHERE (body IS NOT NULL OR deletedAt IS NOT "
    "NULL)";
// Bounds how many lines `rebuild_copy` holds in memory at once.
constexpr std::size_t page_size = 1000;

using platform_text::decimal;

// The fallback also replaces NULL and any value that is not an integer.
std::int64_t integer_or(const sqlite::Value& value, std::int64_t fallback) {
  return sqlite::as_integer(value).value_or(fallback);
}

}  // namespace

// Answers nothing when there is no row, or when its id or account is not text. The columns are
// read by position, so the SELECT and the indexes below must change together.
sqlite::Result<std::optional<copy::JournalMemory>> CollectionStore::journal_memory() {
  using Answer = std::optional<copy::JournalMemory>;
  auto row = db_.first(
      "SELECT id, account, epoch, cursor, base, version, skipped, loadingSeq, loadingPart FROM journal LIMIT "
      "1");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->size() != 9) return Answer();
  const auto& columns = **row;
  const auto* id = sqlite::as_text(columns[0]);
  const auto* account = sqlite::as_text(columns[1]);
  if (id == nullptr || account == nullptr) return Answer();
  copy::JournalMemory memory(*id, *account);
  memory.epoch = integer_or(columns[2], 0);
  memory.cursor = integer_or(columns[3], 0);
  memory.base = integer_or(columns[4], 0);
  // A missing version counts as 1, while the other numbers fall back to 0.
  memory.version = integer_or(columns[5], 1);
  if (const auto* skipped = sqlite::as_text(columns[6])) {
    // Pieces that do not parse are passed over: "12,x,15" gives 12 and 15.
    for (auto piece : platform_text::split_omitting(*skipped, U',')) {
      if (auto n = platform_text::parse_i64(piece)) memory.skipped.insert(*n);
    }
  }
  memory.loading_seq = integer_or(columns[7], 0);
  memory.loading_part = integer_or(columns[8], 0);
  return Answer(std::move(memory));
}

// Replaces the row rather than updating it, so the table holds at most one, as the reads with
// LIMIT 1 expect.
sqlite::Result<void> CollectionStore::save_journal_memory(const copy::JournalMemory& memory) {
  if (auto emptied = db_.run("DELETE FROM journal"); !emptied) return emptied;
  std::string skipped;
  // The numbers 3 and 8 are written "3,8"; an empty set gives an empty text, from which
  // `journal_memory` reads no number.
  for (auto n : memory.skipped) {
    if (!skipped.empty()) skipped += ',';
    skipped += decimal(n);
  }
  return db_.run(
      "INSERT INTO journal (id, account, epoch, cursor, base, version, skipped, loadingSeq, loadingPart) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {memory.id, memory.account, memory.epoch, memory.cursor, memory.base, memory.version,
       std::move(skipped), memory.loading_seq, memory.loading_part});
}

// Attaching the same journal for the same account again gives back the stored memory, cursor
// included, and leaves `copy` as it is. Any other pair starts from a fresh memory with every key
// marked unsent.
sqlite::Result<copy::JournalMemory> CollectionStore::attach_journal(std::string_view journal,
                                                                    std::string_view account) {
  auto present = journal_memory();
  if (!present) return std::unexpected(std::move(present.error()));
  if (*present && (*present)->id == journal && (*present)->account == account) return std::move(**present);

  copy::JournalMemory memory{std::string(journal), std::string(account)};
  if (auto read = read_keeps_copy(); !read) return std::unexpected(std::move(read.error()));
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  auto attached = in_one_transaction([&](CollectionStore& store) -> sqlite::Result<void> {
    // The old rows must go before the refill: it uses INSERT OR IGNORE, so a row left behind would
    // keep the version of the former journal.
    if (auto reset = store.db_.execute("DELETE FROM copy"); !reset) return reset;
    if (auto unsent = store.db_.execute(every_key_unsent); !unsent) return unsent;
    return store.save_journal_memory(memory);
  });
  if (!attached) return std::unexpected(std::move(attached.error()));
  // Set only after the transaction has succeeded, so a failed attachment leaves the flag matching
  // the base.
  keeps_copy_ = true;
  return memory;
}

// Forgets the journal and the account's copy together; lines and tombstones stay. Without a
// journal it deletes nothing and succeeds.
sqlite::Result<void> CollectionStore::detach_journal() {
  if (auto read = read_keeps_copy(); !read) return read;
  if (auto read = read_numbers(); !read) return read;
  auto detached = in_one_transaction([](CollectionStore& store) -> sqlite::Result<void> {
    return store.db_.execute("DELETE FROM copy; DELETE FROM journal");
  });
  if (!detached) return detached;
  keeps_copy_ = false;
  return {};
}

// Applies the versions held in `copy` to the base page by page, then marks every key the base now
// holds as unsent. The answer tells whether any page changed something.
sqlite::Result<bool> CollectionStore::rebuild_copy() {
  // The pages and the final reset are separate statements, and only the caller's transaction lets
  // a failure among them undo the whole.
  if (!db_.in_transaction()) return std::unexpected(copy::only_in_transaction("rebuild_copy"));
  const std::string first_page = std::string(rebuild_page) + " ORDER BY tbl, id LIMIT " + decimal(page_size);
  // Pages continue from a key rather than an offset; the comparison uses the same pair as ORDER
  // BY, so no row is skipped or read twice.
  const std::string next_page =
      std::string(rebuild_page) + " AND (tbl, id) > (?, ?) ORDER BY tbl, id LIMIT " + decimal(page_size);

  bool wrote = false;
  std::optional<std::array<sqlite::Value, 2>> after;
  for (;;) {
    model::lines::LineState page;
    // The key of the last row read, readable or not: the next page starts after it. Kept apart from `after`,
    // which the statement reads while it runs.
    std::optional<std::array<sqlite::Value, 2>> last;
    auto read = db_.each_row(
        after ? next_page : first_page,
        after ? std::span<const sqlite::Value>(*after) : std::span<const sqlite::Value>(),
        [&](sqlite::Row& row) -> sqlite::Result<void> {
          const auto* table = sqlite::as_text(row[0]);
          const auto* id = sqlite::as_text(row[1]);
          if (table != nullptr && id != nullptr) {
            copy::LineVersion::of_copy_row(row[2], row[3], row[4], row[5]).put_in(page, *table, *id);
          }
          // The cells are moved out last because `table` and `id` point into them.
          last = std::array<sqlite::Value, 2>{std::move(row[0]), std::move(row[1])};
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
    // Only a page without rows ends the walk: 2,500 rows take four reads, of 1,000, 1,000, 500 and
    // none.
    if (!last) break;
    after = std::move(last);
    // A page whose rows all lacked a readable key has nothing to apply, but later pages may.
    if (page.is_empty()) continue;
    auto applied = apply(page, false);
    if (!applied) return std::unexpected(std::move(applied.error()));
    wrote = wrote || *applied;
  }
  // Waits until the last page is applied, since the walk reads this very table.
  if (auto reset = db_.execute("DELETE FROM copy"); !reset) return std::unexpected(std::move(reset.error()));
  if (auto unsent = db_.execute(every_key_unsent); !unsent) return std::unexpected(std::move(unsent.error()));
  return wrote;
}

// Lists the ids from the tombstones of the 'collections' table; with none, the answer is an empty
// list, not an error.
sqlite::Result<std::vector<std::string>> CollectionStore::deleted_collections() {
  std::vector<std::string> ids;
  auto read = db_.each_row("SELECT id FROM tombstone WHERE tbl = 'collections'", {},
                           [&](sqlite::Row& row) -> sqlite::Result<void> {
                             if (auto* id = std::get_if<std::string>(&row[0])) ids.push_back(std::move(*id));
                             return {};
                           });
  if (!read) return std::unexpected(std::move(read.error()));
  return ids;
}

}  // namespace quillex::store
