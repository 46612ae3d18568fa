// Card counts, families, the trash, lists and folders in order, layouts and list contents from the store.

#include "store/lists_queries.hpp"

#include <unordered_set>
#include <utility>

#include "model/tables.hpp"
#include "store/schema_queries.hpp"
#include "store/smart_list_cards.hpp"

namespace quillex::model::lists {

namespace {

using store::sqlite::Row;

// The first column of the statement's one row when it is an integer; 0 otherwise.
Result<std::int64_t> count_of(store::CollectionStore& store, std::string_view sql,
                              std::initializer_list<store::sqlite::Value> params) {
  // The result has two layers: an error when the statement fails, and an empty optional when it
  // gives no row. The first is passed on, the second counts as 0, so a caller can tell a failed
  // read from a count of nothing.
  auto row = store.db().first(sql, params);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return 0;
  return store::sqlite::as_integer((**row)[0]).value_or(0);
}

// The records that read from the lines of the table, by rank then name.
template <class Record>
Result<std::vector<Record>> ordered(store::CollectionStore& store, std::string_view table) {
  auto lines = store.table_lines(table);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<Record> read;
  for (const auto& [id, line] : *lines) {
    // A line that does not read as a record is left out without an error, so one unreadable line
    // does not keep the others from being listed.
    if (auto record = Record::from_line(id, *line)) read.push_back(std::move(*record));
  }
  schema::sort_by_rank_then_name(read, [](const Record& r) { return schema::RankAndName{r.rank, r.name}; });
  return read;
}

// The collection's fields with their parsed schema, by id.
Result<platform_text::KeyedMap<schema::Field>> fields_by_id(store::CollectionStore& store) {
  auto parsed = schema::parsed_fields(store);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  platform_text::KeyedMap<schema::Field> fields;
  for (auto& field : *parsed) {
    // The key is copied out first because the next line moves the field, and its id with it, into
    // the map.
    std::string id = field.id;
    fields.insert(id, std::move(field));
  }
  return fields;
}

}  // namespace

Result<std::int64_t> card_count(store::CollectionStore& store) {
  return count_of(store, "SELECT COUNT(*) FROM card WHERE trashed IS NULL", {});
}

Result<std::int64_t> card_count_of_family(store::CollectionStore& store, std::string_view family_id) {
  auto family = store.known_number(family_id);
  // The card table names families by number, so the text id is translated first. An id without a
  // number gives 0 and no query runs.
  if (!family) return 0;
  return count_of(store, "SELECT COUNT(*) FROM card WHERE family = ? AND trashed IS NULL", {*family});
}

Result<platform_text::KeyedSet<>> families_of(store::CollectionStore& store,
                                              std::span<const std::string> cards) {
  // This must come before the query, which takes its cards from temp.chosen rather than from bound
  // parameters. It overwrites state that belongs to the store, so a caller that relies on its own
  // earlier choice has to make it again afterwards.
  if (auto chosen = store.choose(cards); !chosen) return std::unexpected(std::move(chosen.error()));
  platform_text::KeyedSet<> families;
  auto read = store.db().each_row("SELECT DISTINCT family FROM card WHERE n IN (SELECT n FROM temp.chosen)",
                                  {}, [&](Row& row) -> Result<void> {
                                    auto n = store::sqlite::as_integer(row[0]);
                                    // DISTINCT works on numbers and the answer holds identifiers.
                                    // A family column that is not an integer, or a number the
                                    // store has no identifier for, is skipped.
                                    if (auto id = n ? store.uuid(*n) : std::nullopt) families.insert(*id);
                                    return {};
                                  });
  if (!read) return std::unexpected(std::move(read.error()));
  return families;
}

Result<std::optional<std::string>> family_of(store::CollectionStore& store, std::string_view card) {
  using Answer = std::optional<std::string>;
  auto n = store.known_number(card);
  // An unknown card, a card without a row and a family number without an identifier all end in the
  // same empty answer. Only a failed query is an error.
  if (!n) return Answer();
  auto row = store.db().first("SELECT family FROM card WHERE n = ?", {*n});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return Answer();
  auto family = store::sqlite::as_integer((**row)[0]);
  auto id = family ? store.uuid(*family) : std::nullopt;
  return id ? Answer(std::string(*id)) : Answer();
}

Result<std::vector<std::string>> trashed_cards(store::CollectionStore& store) {
  std::vector<std::string> ids;
  auto read =
      store.db().each_row("SELECT n FROM card WHERE trashed IS NOT NULL", {}, [&](Row& row) -> Result<void> {
        auto n = store::sqlite::as_integer(row[0]);
        // A trashed card whose number has no identifier is missing from the answer, since callers
        // could not name it.
        if (auto id = n ? store.uuid(*n) : std::nullopt) ids.emplace_back(*id);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return ids;
}

Result<std::vector<CardList>> lists(store::CollectionStore& store) {
  return ordered<CardList>(store, model::tables::lists);
}

Result<std::vector<ListFolder>> folders(store::CollectionStore& store) {
  return ordered<ListFolder>(store, model::tables::folders);
}

Result<std::optional<model::layout::CardLayout>> layout(store::CollectionStore& store,
                                                        std::string_view family_id,
                                                        model::layout::Kind kind) {
  using Answer = std::optional<model::layout::CardLayout>;
  // Layouts are stored one line per family and kind, under an id that the kind builds from the
  // family's id.
  auto line = store.line(model::tables::layouts, kind.id(family_id));
  if (!line) return std::unexpected(std::move(line.error()));
  if (!*line) return Answer();
  auto read = model::layout::CardLayout::from_line(**line);
  // A stored layout that cannot be read or drawn is answered like one that was never stored, so
  // callers need a single fallback.
  if (!read || !read->drawable()) return Answer();
  return read;
}

Result<std::vector<std::pair<std::int64_t, std::string>>> live_cards(store::CollectionStore& store) {
  std::vector<std::pair<std::int64_t, std::string>> live;
  auto read = store.db().each_row("SELECT n, family FROM card WHERE trashed IS NULL", {},
                                  [&](Row& row) -> Result<void> {
                                    auto n = store::sqlite::as_integer(row[0]);
                                    auto family = store::sqlite::as_integer(row[1]);
                                    auto id = family ? store.uuid(*family) : std::nullopt;
                                    // Cards whose family does not resolve to an identifier are
                                    // dropped here, while card_count counts them in SQL. With 10
                                    // cards out of the trash and one such family number among
                                    // them, card_count gives 10 and this gives 9 pairs.
                                    if (n && id) live.emplace_back(*n, std::string(*id));
                                    return {};
                                  });
  if (!read) return std::unexpected(std::move(read.error()));
  return live;
}

Result<ListsReading> lists_reading(store::CollectionStore& store) {
  // These are two separate reads, and no transaction is opened here. The caller must hold a read
  // transaction around them, and around the cards_of calls that use the result, for all of them to
  // see the same state of the base.
  auto live = live_cards(store);
  if (!live) return std::unexpected(std::move(live.error()));
  auto fields = fields_by_id(store);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return ListsReading{std::move(*live), std::move(*fields)};
}

Result<std::vector<std::string>> cards_of(store::CollectionStore& store, const CardList& list,
                                          std::string_view today) {
  if (list.kind == ListKind::Simple) {
    auto live = live_cards(store);
    if (!live) return std::unexpected(std::move(live.error()));
    // The field map can stay empty because the overload returns from its simple branch before it
    // looks at the fields.
    return cards_of(store, list, today, ListsReading{std::move(*live), {}});
  }
  // A smart list looks up only the cards its conditions find, in one read of the base with its fields.
  std::vector<std::string> shown;
  // The transaction keeps the fields and the cards tested against them from the same state of the
  // base. The callback returns no value, so the cards leave it through `shown`, and an error from
  // either read comes out as the transaction's own.
  auto read = store.in_read_transaction([&]() -> Result<void> {
    auto fields = fields_by_id(store);
    if (!fields) return std::unexpected(std::move(fields.error()));
    auto found = smart_list_cards(store, list, today, *fields, nullptr);
    if (!found) return std::unexpected(std::move(found.error()));
    shown = std::move(*found);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return shown;
}

Result<table::RowTable> list_row_table(store::CollectionStore& store, const CardList& list,
                                       std::string_view today, std::string_view family_id,
                                       std::span<const schema::Field* const> columns,
                                       schema::RowOptions options, bool general) {
  // These two options are set whatever the caller passed, and before either way of reading, so
  // both ways give rows under the same options. A list shows no trashed cards, hence the first.
  options.trashed = false;
  options.elements_apart = false;
  // A family outside the list gives an empty table before anything is read from the store.
  if (!list.covers(family_id)) return table::RowTable();
  if (list.kind == ListKind::Smart && !general) {
    auto fields = fields_by_id(store);
    if (!fields) return std::unexpected(std::move(fields.error()));
    // Not every smart list can be decided on row values. When `of` gives nothing, control falls
    // through to the general way below.
    if (auto decided = CardsByValues::of(store, list, today, *fields)) {
      // The decision on values picks the cards here, so a card selection left in the options is
      // cleared.
      options.cards.reset();
      // The options are passed without a move because the general way still needs them when this
      // read gives no table.
      auto read = schema::list_row_table(store, family_id, columns, options, *decided);
      if (!read) return std::unexpected(std::move(read.error()));
      // Success has two forms: a table, which is the answer, or an empty optional, which means
      // this way does not apply and the general one takes over.
      if (*read) return std::move(**read);
    }
  }
  auto cards = cards_of(store, list, today);
  if (!cards) return std::unexpected(std::move(cards.error()));
  // The list's cards replace a selection the caller may have put in the options; the two are not
  // intersected.
  options.cards = std::move(*cards);
  return schema::row_table_asked(store, family_id, columns, std::move(options));
}

Result<std::vector<std::string>> cards_of(store::CollectionStore& store, const CardList& list,
                                          std::string_view today, const ListsReading& reading) {
  std::vector<std::string> shown;
  if (list.kind == ListKind::Simple) {
    // A set of the live numbers makes each member's test a single lookup instead of a scan of all
    // live cards.
    std::unordered_set<std::int64_t> live;
    for (const auto& [n, family] : reading.live) live.insert(n);
    auto number = store.known_number(list.id);
    // A list the store has no number for has no members to look up, so it shows nothing.
    if (!number) return shown;
    auto members = store.db().each_row("SELECT card FROM member WHERE list = ? ORDER BY rank", {*number},
                                       [&](Row& row) -> Result<void> {
                                         auto card = store::sqlite::as_integer(row[0]);
                                         // Members stay in the table while their card is in the
                                         // trash, so they are filtered here, and the query's rank
                                         // order is kept. With members 7, 3, 9 by rank and 3 in
                                         // the trash, the list shows 7 then 9.
                                         if (!card || !live.contains(*card)) return {};
                                         if (auto id = store.uuid(*card)) shown.emplace_back(*id);
                                         return {};
                                       });
    if (!members) return std::unexpected(std::move(members.error()));
    return shown;
  }

  // Handing over the live cards already read lets several lists share one reading; the overload
  // without a reading passes null in this place.
  return smart_list_cards(store, list, today, reading.fields, &reading.live);
}

}  // namespace quillex::model::lists
