// Lines from outside written into a base: a batch received from the account merged by `apply` (with and
// without the copy), and an archive's or an import's lines written by `put`, as a local change or as the
// account's own. The input is one byte choosing the road, then a line state's JSON; it goes into a small
// base attached to an account that holds cards, values, items, lists and a tombstone of its own. Whatever
// the state holds, the write gives a value or a refusal, and afterwards the base still reads whole
// (`all_lines`), its unsent changes still read (`unsent`), and SQLite finds the file sound.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace {

using quillex::model::lines::LineState;
using quillex::store::CollectionStore;
namespace sqlite = quillex::store::sqlite;
namespace fs = std::filesystem;

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "store_lines: %s %s\n", what, detail.c_str());
  std::abort();
}

constexpr std::string_view held_lines = R"({
  "families": {"f": {"name": "Livres", "rank": 1, "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"}},
  "fields": {"f.1": {"familyId": "f", "label": "Titre", "rank": 1, "type": "text",
                     "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"},
             "f.2": {"familyId": "f", "label": "Mots", "rank": 2, "type": "tags",
                     "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"}},
  "cards": {"c1": {"familyId": "f", "createdAt": "2026-01-01T00:00:00.000Z",
                   "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"},
            "c2": {"familyId": "f", "updatedAt": "2026-01-02T00:00:00.000Z", "updatedBy": "o"}},
  "values": {"c1.f.1": {"cardId": "c1", "fieldId": "f.1", "value": "Un",
                        "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"},
             "c2.f.1": {"cardId": "c2", "fieldId": "f.1", "value": {"deep": [1, 2]},
                        "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"}},
  "items": {"c1.f.2.a": {"cardId": "c1", "fieldId": "f.2", "rank": 1, "text": "a",
                         "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"}},
  "lists": {"l": {"name": "Lus", "updatedAt": "2026-01-01T00:00:00.000Z", "updatedBy": "m"}},
  "listMembers": {"l.c1": {"listId": "l", "cardId": "c1", "updatedAt": "2026-01-01T00:00:00.000Z",
                           "updatedBy": "m"}},
  "tombstones": {"cards/c3": {"deletedAt": "2026-01-01T00:00:00.000Z", "deletedBy": "m"}}})";

// The base every input starts from, made once: sent to the account, then changed locally so that some
// keys are unsent.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("quillex-store-lines-fuzz-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const std::string& seed_base() {
  static const Folder folder;
  static const std::string made = [] {
    const std::string path = (folder.path / "seed.base").string();
    fs::remove(path);
    auto store = CollectionStore::open(path, false);
    auto lines = quillex::json::decode(held_lines);
    auto state = lines ? LineState::from_value(*lines) : std::nullopt;
    if (!store || !state) fault("the seed base was not made");
    if (!store->in_one_transaction([&](CollectionStore& s) { return s.put(*state); }) ||
        !store->attach_journal("j", "account")) {
      fault("the seed base was not written");
    }
    auto unsent = store->unsent();
    if (!unsent || !store->db().execute("DELETE FROM copy")) fault("the seed base was not sent");
    auto change = quillex::json::decode(
        R"({"values": {"c1.f.1": {"cardId": "c1", "fieldId": "f.1", "value": "Deux",
                                  "updatedAt": "2026-01-03T00:00:00.000Z", "updatedBy": "m"}}})");
    if (!store->in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
          if (auto read = s.read_keeps_copy(); !read) return read;
          return s.put(*LineState::from_value(*change));
        }) ||
        !store->db().execute("PRAGMA wal_checkpoint(TRUNCATE)")) {
      fault("the seed base was not changed");
    }
    return path;
  }();
  return made;
}

sqlite::Result<void> write(CollectionStore& store, unsigned road, const LineState& change) {
  using quillex::store::copy::Put;
  return store.in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
    if (auto read = s.read_keeps_copy(); !read) return read;
    if (auto read = s.read_numbers(); !read) return read;
    switch (road) {
      case 0:
      case 1: {
        auto applied = s.apply(change, road == 0);
        if (!applied) return std::unexpected(applied.error());
        return {};
      }
      case 2:
        return s.put(change, Put::local);
      default:
        return s.put(change, Put::received);
    }
  });
}

void check_whole(CollectionStore& store) {
  if (auto all = store.all_lines(); !all) fault("all_lines failed:", all.error().message);
  if (auto unsent = store.unsent(); !unsent) fault("unsent failed:", unsent.error().message);
  auto check = store.db().first("PRAGMA integrity_check");
  const std::string* answer = check && *check && !(*check)->empty() ? sqlite::as_text((**check)[0]) : nullptr;
  if (answer == nullptr || *answer != "ok") fault("the base is not sound:", answer ? *answer : "no answer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto value = quillex::json::decode(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto change = value ? LineState::from_owned(std::move(*value)) : std::nullopt;
  if (!change) return 0;
  const fs::path seed = seed_base();
  const fs::path path = seed.parent_path() / "input.base";
  fs::remove(fs::path(path.string() + "-wal"));
  fs::remove(fs::path(path.string() + "-shm"));
  fs::copy_file(seed, path, fs::copy_options::overwrite_existing);
  auto store = CollectionStore::open(path.string(), false);
  if (!store) fault("the input base did not open:", store.error().message);
  // A fuzz run flushes nothing: what is checked is the file SQLite holds, not what reaches the disk.
  if (!store->db().execute("PRAGMA synchronous = OFF")) fault("synchronous");
  (void)write(*store, data[0] % 4, *change);
  check_whole(*store);
  return 0;
}
