/*
 * Adapts the store's SQLite wrapper to the importer's own problem and value types. Another
 * program's base is first copied by snapshot; open then gives a connection to the copy, on which
 * execute, rows and columns work. Wrapper failures become an ImportProblem through store_error,
 * except a refused copy, which keeps its kind until SnapshotProblem::problem maps it. Parameters
 * go in through bound and cells come out through value_of, so rows hands back values that own
 * their text.
 */
#include "import/sqlite.hpp"

#include "platform_text/case_and_search.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::sqlite {

namespace {

constexpr int snapshot_wait_ms = 30'000;
constexpr int snapshot_attempts = 3;

std::unexpected<ImportProblem> failed_with(const store::sqlite::StoreError& error) {
  return std::unexpected(store_error(error.message));
}

store::sqlite::Value bound(const SqlValue& value) {
  return std::visit(
      [](const auto& held) -> store::sqlite::Value {
        using V = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return store::sqlite::Null{};
        } else {
          return held;
        }
      },
      value);
}

}  // namespace

ImportProblem SnapshotProblem::problem() const {
  switch (kind) {
    case Kind::Busy:
      return ImportProblem::of(ImportProblem::Kind::InUse);
    case Kind::Unreadable:
      return ImportProblem::of(ImportProblem::Kind::DamagedStructure);
    case Kind::Failed:
      // Leaves the switch to return the stored text; snapshot fills message for this kind alone.
      break;
  }
  return store_error(message);
}

std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // Doubling an embedded quote keeps it from ending the identifier early: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

ImportProblem store_error(std::string_view text) { return ImportProblem::io("SQLite: " + std::string(text)); }

std::expected<void, SnapshotProblem> snapshot(const std::filesystem::path& source,
                                              const std::filesystem::path& target) {
  auto made = store::sqlite::copy_base(source.native(), target.native(), snapshot_wait_ms, snapshot_attempts);
  if (made) return {};
  using Refusal = store::sqlite::CopyRefusal::Kind;
  switch (made.error().kind) {
    case Refusal::busy:
      return std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Busy, {}});
    case Refusal::unwritable:
      return std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Failed, std::move(made.error().message)});
    case Refusal::unreadable:
      break;
  }
  return std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Unreadable, {}});
}

// The first accessor that yields a value settles the type; a cell for which none does becomes
// monostate.
SqlValue value_of(const store::sqlite::RowView& row, int column) {
  if (auto integer = row.integer(column)) return *integer;
  if (auto real = row.real(column)) return *real;
  // The cut at the NUL comes before the UTF-8 repair; without a NUL, find gives npos and substr
  // keeps the whole text.
  if (auto text = row.stored_text(column))
    return platform_text::utf8_lossy_text(text->substr(0, text->find('\0')));
  return std::monostate{};
}

std::expected<Database, ImportProblem> open(const std::filesystem::path& path, Database::Opening opening) {
  auto base = Database::open(path.native(), opening);
  if (!base) return failed_with(base.error());
  // SQLite keeps this setting per connection, so it is made at each open, and a base that refuses
  // it is not handed out.
  if (auto done = base->execute("PRAGMA foreign_keys = OFF"); !done) return failed_with(done.error());
  return std::move(*base);
}

std::expected<void, ImportProblem> execute(Database& base, const std::string& statements) {
  if (auto done = base.execute(statements); !done) return failed_with(done.error());
  return {};
}

std::expected<std::vector<std::vector<SqlValue>>, ImportProblem> rows(
    Database& base, const std::string& statement, const std::vector<SqlValue>& parameters) {
  std::vector<store::sqlite::Value> values;
  values.reserve(parameters.size());
  for (const SqlValue& parameter : parameters) values.push_back(bound(parameter));
  std::vector<std::vector<SqlValue>> out;
  auto walked = base.each_row_view(statement, values, [&](const store::sqlite::RowView& row) {
    std::vector<SqlValue>& cells = out.emplace_back();
    for (int column = 0; column < row.size(); ++column) cells.push_back(value_of(row, column));
    return store::sqlite::Result<void>{};
  });
  // A walk that fails part way drops the rows gathered so far: the caller gets the full result or
  // a problem.
  if (!walked) return failed_with(walked.error());
  return out;
}

std::expected<platform_text::KeyedSet<>, ImportProblem> columns(Database& base, std::string_view table) {
  auto found = rows(base, "SELECT name FROM pragma_table_info(?)", {std::string(table)});
  if (!found) return std::unexpected(std::move(found.error()));
  platform_text::KeyedSet<> names;
  for (const auto& row : *found) {
    if (const auto* name = row.empty() ? nullptr : std::get_if<std::string>(&row[0])) {
      names.insert(platform_text::lowercased(*name));
    }
  }
  return names;
}

}  // namespace quillex::import::sqlite
