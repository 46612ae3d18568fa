/*
 * Turns the rows of a store's snapshot into one `Read`. `Read::of` opens the snapshot and hands it
 * to a `Reading`, whose `run` looks up the entity numbers and then fills `out_` step by step: the
 * media, then their synopses and loans, then the shelves. The later steps find a medium through
 * the index that the first one leaves in `media_at_`. A failed query ends the whole reading as
 * `DamagedStructure`, while loans and shelf members that lead to no medium are noted in `refusals`
 * and the reading goes on.
 */
#include "library3/read.hpp"

#include <cmath>
#include <future>
#include <unordered_map>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::import::delicious::read {

namespace {

using sqlite::identifier;
using Rows = std::vector<std::vector<SqlValue>>;

const std::int64_t* integer(const SqlValue& value) { return std::get_if<std::int64_t>(&value); }
const std::string* text(const SqlValue& value) { return std::get_if<std::string>(&value); }

std::string trimmed_text(const SqlValue& value) {
  const std::string* said = text(value);
  return said ? std::string(platform_text::trim_whitespace(*said)) : std::string();
}

// Falls back from both names to one of them, then to the third value as stored, then to "?", so
// that `Loan::borrower` is not empty. " Ann " with NULL gives "Ann"; "Ann" with "Lee" gives "Ann
// Lee".
std::string borrower_of(const SqlValue& first, const SqlValue& last, const SqlValue& name) {
  const std::string first_name = trimmed_text(first);
  const std::string last_name = trimmed_text(last);
  if (!first_name.empty()) return last_name.empty() ? first_name : first_name + " " + last_name;
  if (!last_name.empty()) return last_name;
  if (const std::string* whole = text(name); whole && !whole->empty()) return *whole;
  return "?";
}

// One reading of one store. It holds references to the connection, the path and the mapping, which
// must outlive it, and `run` may be called once, as it moves the result out.
class Reading {
 public:
  Reading(sqlite::Database& base, const std::filesystem::path& path, const mapping::Mapping& mapping)
      : base_(base), path_(path), mapping_(mapping) {}

  std::expected<Read, ImportProblem> run() {
    auto entities = rows("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY");
    if (!entities) return fail(entities.error());
    for (const auto& row : *entities) {
      if (row.size() >= 2 && integer(row[0]) && text(row[1]))
        entities_.insert(*text(row[1]), *integer(row[0]));
    }
    const std::int64_t* physical = entities_.get("PhysicalMedium");
    if (!physical) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
    // `media` has to run first: the others look up their medium in `media_at_` and write through
    // pointers into `out_.media`, which must not grow once they start. The steps share one
    // signature for this loop, so some ignore the number they are given.
    for (auto step : {&Reading::media, &Reading::synopses, &Reading::loans, &Reading::shelves}) {
      if (auto done = (this->*step)(*physical); !done) return fail(done.error());
    }
    return std::move(out_);
  }

 private:
  using Step = std::expected<void, ImportProblem>;

  static std::unexpected<ImportProblem> fail(const ImportProblem&) {
    return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  }

  std::expected<Rows, ImportProblem> rows(const std::string& statement) const {
    return sqlite::rows(base_, statement);
  }

  // Names only columns the store has, since a missing one would fail the whole query. The first
  // six columns have fixed places that `media_part` counts on, so a missing optional one is
  // replaced by NULL, not left out.
  Step media(std::int64_t physical) {
    auto present = columns(base_, "ZABSTRACTMEDIUM");
    if (!present) return std::unexpected(present.error());
    std::vector<std::string> value_columns;
    for (const mapping::Field& field : mapping_.fields) {
      if (field.from.starts_with('Z') && present->contains(field.from)) value_columns.push_back(field.from);
    }
    std::string query = "SELECT Z_PK, Z_ENT, ZTYPE";
    for (const char* optional : {"ZCREATIONDATE", "ZCOVERIMAGEDATAHOLDER", "ZUSERSYNOPSIS"}) {
      query += ", ";
      query += present->contains(optional) ? optional : "NULL";
    }
    for (const std::string& column : value_columns) query += ", " + identifier(column);
    query += " FROM ZABSTRACTMEDIUM WHERE Z_ENT IN (" + std::to_string(physical);
    if (const std::int64_t* wished = entities_.get("WishlistMedium")) query += ", " + std::to_string(*wished);
    query += ")";
    auto parts = media_parts(query, physical, value_columns);
    if (!parts) return std::unexpected(parts.error());
    for (MediaPart& part : *parts) {
      for (std::size_t keyless = 0; keyless < part.keyless; ++keyless)
        out_.refusals.push_back("ZABSTRACTMEDIUM: an item without a key");
      for (const auto& [pk, synopsis] : part.user_synopses) user_synopses_[pk] = synopsis;
      for (Medium& medium : part.media) {
        // Taken before the push, while the size is still the new medium's index. For a key met
        // twice the first medium stays the one found.
        media_at_.emplace(medium.pk, out_.media.size());
        out_.media.push_back(std::move(medium));
      }
    }
    return {};
  }

  // The media of some rows of the media's query, in their order, and what they say beside them.
  struct MediaPart {
    std::vector<Medium> media;
    std::vector<std::pair<std::int64_t, std::int64_t>> user_synopses;
    // Rows without a whole-number key, which make no medium.
    std::size_t keyless = 0;
  };

  // Static and without access to the members, because two of these may run at once on two threads;
  // `media` merges what they return.
  static MediaPart media_part(Rows found, std::int64_t physical,
                              const std::vector<std::string>& value_columns) {
    MediaPart part;
    part.media.reserve(found.size());
    for (auto& row : found) {
      const std::int64_t* pk = integer(row[0]);
      if (!pk) {
        ++part.keyless;
        continue;
      }
      Medium medium;
      medium.pk = *pk;
      medium.wishlist = !(integer(row[1]) && *integer(row[1]) == physical);
      if (text(row[2])) medium.type = *text(row[2]);
      medium.created = number(row[3]);
      if (integer(row[4])) medium.cover = *integer(row[4]);
      if (integer(row[5])) part.user_synopses.emplace_back(*pk, *integer(row[5]));
      for (std::size_t i = 0; i < value_columns.size(); ++i) {
        // Six fixed columns come first, so the value of `value_columns[0]` is in `row[6]`. The
        // cell is moved out, which is why the rows are taken by value.
        medium.values.insert(value_columns[i], std::move(row[6 + i]));
      }
      part.media.push_back(std::move(medium));
    }
    return part;
  }

  // The media of `query` in the order of their keys, read and made in two halves of the keys side by side,
  // the upper one on a second connection to the same copy: the media are most of a store's rows. The halves
  // put together are what one read in key order makes: only whole-number keys make media, and the upper
  // half also takes every row whose key is none or not a number, which makes none.
  std::expected<std::vector<MediaPart>, ImportProblem> media_parts(
      const std::string& query, std::int64_t physical, const std::vector<std::string>& value_columns) const {
    const auto part_of = [&](sqlite::Database& base,
                             const std::string& which) -> std::expected<MediaPart, ImportProblem> {
      auto found = sqlite::rows(base, query + which + " ORDER BY Z_PK");
      if (!found) return std::unexpected(found.error());
      return media_part(std::move(*found), physical, value_columns);
    };
    std::vector<MediaPart> parts;
    auto bounds = rows("SELECT min(Z_PK), max(Z_PK) FROM ZABSTRACTMEDIUM");
    if (!bounds) return std::unexpected(bounds.error());
    const std::int64_t* low = bounds->empty() ? nullptr : integer(bounds->front()[0]);
    const std::int64_t* high = bounds->empty() ? nullptr : integer(bounds->front()[1]);
    // Also covers bounds that are no whole numbers: an empty table gives NULLs, and a text key
    // sorts after all numbers in SQLite. Keys 1 to 2000 span 1999 and are read at once; keys 1 to
    // 2001 are split.
    if (!low || !high || *high - *low < least_split_keys) {
      auto whole = part_of(base_, "");
      if (!whole) return std::unexpected(whole.error());
      parts.push_back(std::move(*whole));
      return parts;
    }
    // With keys 1 to 5000 the middle is 1 + 4999 / 2 = 2500: the lower half reads 1 to 2500, the
    // upper one 2501 to 5000.
    const std::string middle = std::to_string(*low + (*high - *low) / 2);
    // The task captures locals by reference, so it must end before this function does;
    // `upper.get()` waits for it before the error of either half is returned.
    auto upper = std::async(std::launch::async, [&]() -> std::expected<MediaPart, ImportProblem> {
      auto other = sqlite::open(path_, sqlite::Database::Opening::read_only);
      if (!other) return std::unexpected(other.error());
      // For a NULL key the comparison gives NULL, and a plain `Z_PK > middle` would lose the row;
      // `IS NOT TRUE` keeps it, so that it is counted as keyless.
      return part_of(*other, " AND (Z_PK <= " + middle + ") IS NOT TRUE");
    });
    auto lower = part_of(base_, " AND Z_PK <= " + middle);
    auto higher = upper.get();
    if (!lower) return std::unexpected(lower.error());
    if (!higher) return std::unexpected(higher.error());
    parts.push_back(std::move(*lower));
    parts.push_back(std::move(*higher));
    return parts;
  }

  // Null for a key that is no whole number or belongs to no medium read. The pointer leads into
  // `out_.media` and holds until that vector grows.
  Medium* medium(const SqlValue& key) {
    const std::int64_t* pk = integer(key);
    const auto at = pk ? media_at_.find(*pk) : media_at_.end();
    return at == media_at_.end() ? nullptr : &out_.media[at->second];
  }

  Step synopses(std::int64_t) {
    auto present = columns(base_, "ZABSTRACTSYNOPSIS");
    if (!present) return std::unexpected(present.error());
    if (present->empty()) return {};
    auto found = rows(
        "SELECT Z_PK, Z_ENT, ZCONCEPTUALMEDIUM, ZHTMLSTRING FROM ZABSTRACTSYNOPSIS ORDER BY ZORDER, Z_PK");
    if (!found) return std::unexpected(found.error());
    const std::int64_t* synopsis = entities_.get("Synopsis");
    std::unordered_map<std::int64_t, std::string> html;
    for (auto& row : *found) {
      const std::int64_t* pk = integer(row[0]);
      const std::string* said = text(row[3]);
      if (!pk || !said) continue;
      const std::int64_t* entity = integer(row[1]);
      // With both numbers known they must agree; with just one of them missing the row does not
      // count as a synopsis, with both missing it does.
      const bool of_synopsis = entity && synopsis ? *entity == *synopsis : !entity && !synopsis;
      if (Medium* owner = medium(row[2]); owner && of_synopsis) owner->synopses.push_back(*said);
      // Kept whatever the row's entity, since a medium's user synopsis is found by key alone.
      html.emplace(*pk, *said);
    }
    for (const auto& [pk, synopsis_pk] : user_synopses_) {
      if (const auto kept = html.find(synopsis_pk); kept != html.end()) {
        // `at` finds the key, as `media` notes a user synopsis just for rows it also made into
        // media. A reference to a synopsis without text leaves the field unset.
        out_.media[media_at_.at(pk)].user_synopsis = kept->second;
      }
    }
    return {};
  }

  // The left join keeps a loan whose borrower has no row; its NULLs become "?" in `borrower_of`.
  // Of several loans of one medium the last one read stays.
  Step loans(std::int64_t) {
    auto loans = columns(base_, "ZLOAN");
    auto people = columns(base_, "ZSHELF");
    if (!loans) return std::unexpected(loans.error());
    if (!people) return std::unexpected(people.error());
    if (loans->empty()) return {};
    // Without the table of people every borrower is unknown; the loans are still read.
    auto found =
        rows(people->empty() ? "SELECT l.ZPHYSICALMEDIUM, l.ZDUEDATE, NULL, NULL, NULL FROM ZLOAN l"
                             : "SELECT l.ZPHYSICALMEDIUM, l.ZDUEDATE, s.ZFIRSTNAME, s.ZLASTNAME, s.ZNAME "
                               "FROM ZLOAN l LEFT JOIN ZSHELF s ON s.Z_PK = l.ZBORROWER");
    if (!found) return std::unexpected(found.error());
    for (const auto& row : *found) {
      Medium* lent = medium(row[0]);
      if (!lent) {
        out_.refusals.push_back("ZLOAN: item " + described(row[0]) + " not found");
        continue;
      }
      lent->loan = Loan{borrower_of(row[2], row[3], row[4]), number(row[1])};
    }
    return {};
  }

  Step shelves(std::int64_t) {
    const std::int64_t* yours = entities_.get("YourShelf");
    if (!yours) return {};
    auto present = columns(base_, "ZSHELF");
    if (!present) return std::unexpected(present.error());
    if (present->empty()) return {};
    auto found = rows("SELECT Z_PK, ZNAME FROM ZSHELF WHERE Z_ENT = " + std::to_string(*yours) +
                      " AND ZPREDICATESTRING IS NULL ORDER BY ZORDER, Z_PK");
    if (!found) return std::unexpected(found.error());
    std::unordered_map<std::int64_t, std::size_t> shelf_at;
    for (const auto& row : *found) {
      const std::int64_t* pk = integer(row[0]);
      if (!pk) continue;
      shelf_at.emplace(*pk, out_.shelves.size());
      out_.shelves.push_back({*pk, text(row[1]) ? *text(row[1]) : std::string(), {}});
    }
    // Core Data writes entity numbers into the names of its join tables, so they are found by
    // their ending. Without the escape the underscore would stand for any character.
    auto tables = rows(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z\\_%INCLUDEDSHELVES' ESCAPE "
        "'\\'");
    if (!tables) return std::unexpected(tables.error());
    for (const auto& table_row : *tables) {
      const std::string* table = text(table_row[0]);
      if (!table) continue;
      auto names = columns(base_, *table);
      if (!names) return std::unexpected(names.error());
      // These point into `names`, which lives through this round of the loop. The columns too are
      // told by their endings, as in "Z_1INCLUDEDMEDIA", and the first match of each counts.
      const std::string* media_column = nullptr;
      const std::string* shelf_column = nullptr;
      for (const std::string& name : names->members()) {
        if (!media_column && platform_text::has_suffix(name, "INCLUDEDMEDIA")) media_column = &name;
        if (!shelf_column && platform_text::has_suffix(name, "INCLUDEDSHELVES")) shelf_column = &name;
      }
      if (!media_column || !shelf_column) continue;
      auto members = rows("SELECT " + identifier(*shelf_column) + ", " + identifier(*media_column) +
                          " FROM " + identifier(*table) + " ORDER BY " + identifier(*media_column));
      if (!members) return std::unexpected(members.error());
      for (const auto& row : *members) {
        const std::int64_t* shelf = integer(row[0]);
        const auto at = shelf ? shelf_at.find(*shelf) : shelf_at.end();
        // No refusal here: the table may also list shelves left out above, such as those with a
        // predicate.
        if (at == shelf_at.end()) continue;
        if (!medium(row[1])) {
          out_.refusals.push_back(*table + ": item " + described(row[1]) + " on shelf " +
                                  std::to_string(*shelf) + " not found");
          continue;
        }
        // `medium` found this key, so it is a whole number and the pointer is not null. Within one
        // table the members come by ascending key, not in an order of the shelf's own.
        out_.shelves[at->second].members.push_back(*integer(row[1]));
      }
    }
    return {};
  }

  static std::string described(const SqlValue& key) {
    if (const std::int64_t* pk = integer(key)) return std::to_string(*pk);
    if (const std::string* said = text(key)) return "\"" + *said + "\"";
    return "?";
  }

  // Fewer keys than this are read on one connection: a second would cost more than it saves.
  static constexpr std::int64_t least_split_keys = 2000;

  sqlite::Database& base_;
  const std::filesystem::path& path_;
  const mapping::Mapping& mapping_;
  platform_text::KeyedMap<std::int64_t> entities_;
  std::unordered_map<std::int64_t, std::size_t> media_at_;
  std::unordered_map<std::int64_t, std::int64_t> user_synopses_;
  Read out_;
};

}  // namespace

std::optional<double> number(const SqlValue& value) {
  if (const std::int64_t* whole = integer(value)) return static_cast<double>(*whole);
  if (const double* real = std::get_if<double>(&value); real && std::isfinite(*real)) return *real;
  return std::nullopt;
}

std::expected<platform_text::KeyedSet<>, ImportProblem> columns(sqlite::Database& base,
                                                                std::string_view table) {
  auto found = sqlite::rows(base, "SELECT name FROM pragma_table_info(?)", {std::string(table)});
  if (!found) return std::unexpected(std::move(found.error()));
  platform_text::KeyedSet<> names;
  for (const auto& row : *found) {
    if (const std::string* name = row.empty() ? nullptr : text(row[0])) names.insert(*name);
  }
  return names;
}

std::expected<Read, ImportProblem> Read::of(const std::filesystem::path& snapshot,
                                            const mapping::Mapping& mapping) {
  auto base = sqlite::open(snapshot, sqlite::Database::Opening::read_only);
  if (!base) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  return Reading(*base, snapshot, mapping).run();
}

}  // namespace quillex::import::delicious::read
