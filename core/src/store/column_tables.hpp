#pragma once

// The four column tables of a collection base, each described once: its columns in the order every reader
// selects them, the key columns whose pieces make a line's id, and the member of the line that each column
// holds. The writer of lines into columns, the readers of rows back into lines, the walks that write lines
// as text and the copy's pages all go by these descriptions; the statements they run are made from them
// when the program is compiled, and a description that contradicts itself does not compile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/tables.hpp"

namespace quillex::store::column_tables {

// What a column holds: how a reader turns it into its member, and the writer the member into it.
enum class Holds : std::uint8_t {
  identifier,  // the number of an identifier (the base's `uuid` table); its member is the identifier
  text,        // a text, as its member is
  rank,        // a number kept as a REAL; NULL when the line has none
  value,       // any JSON value as `stored` keeps it; the column after it says whether it is JSON text
  is_json,     // 1 when the value before it is JSON text
  extra,       // the canonical JSON of the members without a column of their own; NULL when none is left
  instant,     // the mark's instant in milliseconds (`updatedAt`)
  device,      // the number of the mark's device (`updatedBy`)
};

// Whether a line may go without the member and still fit the columns (the column then NULL). A member that
// is there must always be of the kind its column holds.
enum class Need : std::uint8_t { required, optional };

struct Column {
  std::string_view name;
  Holds holds;
};

// A member of the line that a column holds.
struct Member {
  std::string_view name;
  std::size_t column;  // its place in the select list
  Need need;
  // Where its head is in the table's `heads`, and how long.
  std::size_t head_at = 0, head_size = 0;
};

inline constexpr std::size_t most_columns = 8;
inline constexpr std::size_t most_members = 6;
inline constexpr std::size_t most_keys = 3;

// A statement's text made when the program is compiled.
class Statement {
 public:
  constexpr Statement() = default;
  constexpr Statement(std::string_view text) { *this += text; }

  constexpr Statement& operator+=(std::string_view piece) {
    for (char c : piece) {
      // Evaluated when the program is compiled, a throw stops the compilation.
      if (size_ == capacity) throw "a statement longer than its room";
      chars_[size_++] = c;
    }
    return *this;
  }
  friend constexpr Statement operator+(Statement statement, std::string_view piece) {
    statement += piece;
    return statement;
  }

  constexpr std::string_view text() const { return {chars_.data(), size_}; }
  constexpr operator std::string_view() const { return text(); }

 private:
  static constexpr std::size_t capacity = 128;
  std::array<char, capacity> chars_{};
  std::size_t size_ = 0;
};

// One column table: the columns, the members they hold and the statements made of them.
struct Table {
  std::string_view lines;  // the table of the lines kept in it ("values")
  std::string_view name;   // the base's table ("val")
  // Every column, in the order that the readers select them: the key columns first, whose pieces joined by
  // "." make the line's id (an identifier, or the text after the key's other pieces).
  std::array<Column, most_columns> columns{};
  std::size_t column_count = 0;
  std::size_t key_count = 0;
  // The members that have a column, in the canonical order of their names: the order in which a line's
  // members are written, and in which a reader that starts from an empty line appends them.
  std::array<Member, most_members> members{};
  std::size_t member_count = 0;
  std::size_t card = 0;   // the column of the number of the card whose line the row is
  std::size_t extra = 0;  // the column of the members without a column of their own

  // Every column: "SELECT card, field, v, j, extra, at, by FROM val".
  Statement select;
  // The columns after the key of the row of one key: "SELECT v, j, extra, at, by FROM val WHERE card = ? AND
  // field = ?".
  Statement by_key;
  // The key columns: "card, field".
  Statement keys;
  // A row, every column bound in order.
  Statement insert;
  // The same in place of the row of the same key.
  Statement replace;
  // The row of one key.
  Statement remove;
  // The number of its rows.
  Statement count;
  // The numbers of the cards that have rows, each once.
  Statement cards;
  // The head of each member, one after another: its name quoted and a colon, as JSON writes it.
  Statement heads;

  constexpr std::string_view column_name(std::size_t column) const { return columns[column].name; }
  constexpr Holds holds(std::size_t column) const { return columns[column].holds; }
  // The member a column holds; `member_count` for a column that holds none.
  constexpr std::size_t member_of(std::size_t column) const {
    for (std::size_t m = 0; m < member_count; ++m) {
      if (members[m].column == column) return m;
    }
    return member_count;
  }
  constexpr std::span<const Member> member_list() const { return {members.data(), member_count}; }
  // `"name":` of a member.
  constexpr std::string_view head(std::size_t member) const {
    return heads.text().substr(members[member].head_at, members[member].head_size);
  }
};

namespace detail {

// Stops the compilation of a description that is wrong.
constexpr void check(bool holds, const char* what) {
  if (!holds) throw what;
}

constexpr std::size_t column_named(std::span<const Column> columns, std::string_view name) {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].name == name) return c;
  }
  throw "a member of a column the table does not have";
}

// A member named with the name of its column.
struct NamedMember {
  std::string_view name;
  std::string_view column;
  Need need = Need::required;
};

// A member's name is printable ASCII without a quote or a backslash: JSON writes it as it is, and its
// canonical order is the order of its bytes.
constexpr bool plain(std::string_view name) {
  for (char c : name) {
    if (c < 0x20 || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

constexpr void check_columns(const Table& t) {
  std::size_t extras = 0, instants = 0, devices = 0;
  for (std::size_t c = 0; c < t.column_count; ++c) {
    const Holds holds = t.holds(c);
    if (c < t.key_count)
      check(holds == Holds::identifier || holds == Holds::text, "a key column holds an identifier or a text");
    if (holds == Holds::value)
      check(c + 1 < t.column_count && t.holds(c + 1) == Holds::is_json, "a value is followed by its `j`");
    if (holds == Holds::is_json) check(c > 0 && t.holds(c - 1) == Holds::value, "a `j` follows its value");
    extras += holds == Holds::extra;
    instants += holds == Holds::instant;
    devices += holds == Holds::device;
    // Every column but the key's, `extra` and `j` holds a member, and no column two.
    std::size_t held = 0;
    for (const Member& member : t.member_list()) held += member.column == c;
    const bool holds_none = c < t.key_count || holds == Holds::extra || holds == Holds::is_json;
    check(held == 1 || (held == 0 && holds_none), "a column that holds a member holds one");
  }
  check(extras == 1 && instants == 1 && devices == 1, "one column of each: extra, at, by");
  check(t.holds(t.card) == Holds::identifier, "the card column holds an identifier");
}

constexpr void check_members(const Table& t) {
  for (std::size_t m = 0; m < t.member_count; ++m) {
    const Member& member = t.members[m];
    check(plain(member.name), "a member's name needs no escape");
    if (m > 0) check(t.members[m - 1].name < member.name, "the members come in canonical order");
    const Holds holds = t.holds(member.column);
    if (member.need == Need::optional)
      check((holds == Holds::text || holds == Holds::rank) && member.column >= t.key_count,
            "only a text or a rank out of the key may be missing");
    if (holds == Holds::rank) check(member.need == Need::optional, "a rank may be missing");
    // The mark of a line is these two members, which `extra` never holds.
    if (holds == Holds::instant) check(member.name == "updatedAt", "the instant column holds `updatedAt`");
    if (holds == Holds::device) check(member.name == "updatedBy", "the device column holds `updatedBy`");
  }
}

// `SELECT a, b FROM t`, `(a, b) VALUES (?, ?)`: the columns from `from` to `to` joined by ", ".
constexpr Statement column_list(const Table& t, std::size_t from, std::size_t to, bool placeholders) {
  Statement list;
  for (std::size_t c = from; c < to; ++c) {
    if (c > from) list += ", ";
    list += placeholders ? std::string_view("?") : t.column_name(c);
  }
  return list;
}

// " WHERE a = ? AND b = ?" over the key columns.
constexpr Statement key_condition(const Table& t) {
  Statement condition(" WHERE ");
  for (std::size_t c = 0; c < t.key_count; ++c) {
    if (c > 0) condition += " AND ";
    condition += t.column_name(c);
    condition += " = ?";
  }
  return condition;
}

constexpr void make_statements(Table& t) {
  t.select = Statement("SELECT ") + column_list(t, 0, t.column_count, false) + " FROM " + t.name;
  t.by_key = Statement("SELECT ") + column_list(t, t.key_count, t.column_count, false) + " FROM " + t.name +
             key_condition(t);
  t.keys = column_list(t, 0, t.key_count, false);
  t.insert = Statement("INSERT INTO ") + t.name + " (" + column_list(t, 0, t.column_count, false) +
             ") VALUES (" + column_list(t, 0, t.column_count, true) + ")";
  t.replace = Statement("INSERT OR REPLACE") + t.insert.text().substr(std::string_view("INSERT").size());
  t.remove = Statement("DELETE FROM ") + t.name + key_condition(t);
  t.count = Statement("SELECT count(*) FROM ") + t.name;
  // A key of the card alone holds each card once.
  const bool one_row_a_card = t.key_count == 1 && t.card == 0;
  t.cards =
      Statement(one_row_a_card ? "SELECT " : "SELECT DISTINCT ") + t.column_name(t.card) + " FROM " + t.name;
  for (std::size_t m = 0; m < t.member_count; ++m) {
    Member& member = t.members[m];
    member.head_at = t.heads.text().size();
    t.heads += "\"";
    t.heads += member.name;
    t.heads += "\":";
    member.head_size = t.heads.text().size() - member.head_at;
  }
}

}  // namespace detail

// A table described: its columns in select order, the first `keys` of them its key, the column of the card,
// and its members by the names of their columns.
constexpr Table describe(std::string_view lines, std::string_view name, std::size_t keys,
                         std::string_view card, std::initializer_list<Column> columns,
                         std::initializer_list<detail::NamedMember> members) {
  detail::check(columns.size() <= most_columns && members.size() <= most_members && keys >= 1 &&
                    keys <= most_keys && keys <= columns.size(),
                "a table within the sizes its readers hold");
  Table t;
  t.lines = lines;
  t.name = name;
  for (const Column& column : columns) t.columns[t.column_count++] = column;
  t.key_count = keys;
  const std::span<const Column> all(t.columns.data(), t.column_count);
  for (const auto& member : members)
    t.members[t.member_count++] = Member{member.name, detail::column_named(all, member.column), member.need};
  t.card = detail::column_named(all, card);
  for (std::size_t c = 0; c < t.column_count; ++c) {
    if (t.holds(c) == Holds::extra) t.extra = c;
  }
  detail::check_columns(t);
  detail::check_members(t);
  detail::make_statements(t);
  return t;
}

inline constexpr Table cards = describe(model::tables::cards, "card", 1, "n",
                                        {{"n", Holds::identifier},
                                         {"family", Holds::identifier},
                                         {"created", Holds::text},
                                         {"trashed", Holds::text},
                                         {"extra", Holds::extra},
                                         {"at", Holds::instant},
                                         {"by", Holds::device}},
                                        {{"createdAt", "created", Need::optional},
                                         {"familyId", "family"},
                                         {"trashedAt", "trashed", Need::optional},
                                         {"updatedAt", "at"},
                                         {"updatedBy", "by"}});

inline constexpr Table values = describe(
    model::tables::values, "val", 2, "card",
    {{"card", Holds::identifier},
     {"field", Holds::identifier},
     {"v", Holds::value},
     {"j", Holds::is_json},
     {"extra", Holds::extra},
     {"at", Holds::instant},
     {"by", Holds::device}},
    {{"cardId", "card"}, {"fieldId", "field"}, {"updatedAt", "at"}, {"updatedBy", "by"}, {"value", "v"}});

inline constexpr Table items = describe(model::tables::items, "item", 3, "card",
                                        {{"card", Holds::identifier},
                                         {"field", Holds::identifier},
                                         {"fp", Holds::text},
                                         {"text", Holds::text},
                                         {"rank", Holds::rank},
                                         {"extra", Holds::extra},
                                         {"at", Holds::instant},
                                         {"by", Holds::device}},
                                        {{"cardId", "card"},
                                         {"fieldId", "field"},
                                         {"rank", "rank", Need::optional},
                                         {"text", "text"},
                                         {"updatedAt", "at"},
                                         {"updatedBy", "by"}});

inline constexpr Table list_members = describe(model::tables::list_members, "member", 2, "card",
                                               {{"list", Holds::identifier},
                                                {"card", Holds::identifier},
                                                {"rank", Holds::rank},
                                                {"extra", Holds::extra},
                                                {"at", Holds::instant},
                                                {"by", Holds::device}},
                                               {{"cardId", "card"},
                                                {"listId", "list"},
                                                {"rank", "rank", Need::optional},
                                                {"updatedAt", "at"},
                                                {"updatedBy", "by"}});

// Every column table, in the order in which the walks over every line read them.
inline constexpr std::array<const Table*, 4> all = {&cards, &values, &items, &list_members};

// The column table of the lines of `lines`; nothing for a table whose lines are all kept whole.
constexpr const Table* of(std::string_view lines) {
  for (const Table* table : all) {
    if (table->lines == lines) return table;
  }
  return nullptr;
}

// `each.template operator()<T>()` for each column table T in the order of `all`, while it answers true;
// whether every one did.
template <class Each>
bool each_table(Each&& each) {
  return each.template operator()<cards>() && each.template operator()<values>() &&
         each.template operator()<items>() && each.template operator()<list_members>();
}

// `with.template operator()<T>()` for the column table T of `lines`, or `otherwise` when there is none.
template <class Answer, class With>
Answer with_table(std::string_view lines, Answer otherwise, With&& with) {
  if (lines == cards.lines) return with.template operator()<cards>();
  if (lines == values.lines) return with.template operator()<values>();
  if (lines == items.lines) return with.template operator()<items>();
  if (lines == list_members.lines) return with.template operator()<list_members>();
  return otherwise;
}

namespace detail {

template <class Each, std::size_t... I>
constexpr bool each_of(Each& each, std::index_sequence<I...>) {
  return (each(std::integral_constant<std::size_t, I>{}) && ...);
}

}  // namespace detail

// `each(std::integral_constant<std::size_t, I>{})` for I from 0 to N - 1 in turn, while it answers true;
// whether every one did. Each call is made for its index when the program is compiled, so that a walk
// over a table's members or columns costs what the same steps written out would.
template <std::size_t N, class Each>
constexpr bool each_index(Each&& each) {
  return detail::each_of(each, std::make_index_sequence<N>{});
}

}  // namespace quillex::store::column_tables
