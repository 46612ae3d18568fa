// The walk over every line that hands each on as its canonical text. A row of a column table whose members
// all have columns of their own is written straight from its columns, without a JSON value between; a row
// that keeps other members, and a line kept whole, go through the JSON value that `each_line` gives.

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"
#include "store/line_members.hpp"
#include "store/lines.hpp"

namespace quillex::store {

namespace {

// The member when the column holds a text.
void text_of(Members& members, std::string_view key, const sqlite::Value& column) {
  if (const auto* text = sqlite::as_text(column)) members.text(key, *text);
}

// The rank member when the column holds a (finite) real.
void rank_of(Members& members, const sqlite::Value& column) {
  if (auto rank = sqlite::as_real(column)) {
    if (auto number = json::try_number(*rank)) members.value("rank", *number);
  }
}

// Whether the row keeps members without a column of their own (its `extra` column).
bool keeps_extra(const sqlite::Value& extra) { return !sqlite::is_null(extra); }

}  // namespace

sqlite::Result<void> CollectionStore::each_line_text(const LineTextVisit& visit,
                                                     const TombstoneVisit& tombstone) {
  std::string text, id;
  InstantText instants;
  const auto mark = [&](Members& members, const sqlite::Value& at, const sqlite::Value& by) {
    if (auto ms = sqlite::as_integer(at)) members.text("updatedAt", instants.of(*ms));
    if (auto n = sqlite::as_integer(by)) {
      if (auto device = device_id(*n)) members.text("updatedBy", *device);
    }
  };
  // The text of a line made as a JSON value.
  const auto written = [&](const json::Value& line) -> std::string_view {
    text.clear();
    json::write(line, text);
    return text;
  };

  const auto walk = [&]() -> sqlite::Result<void> {
    if (auto read = read_numbers(); !read) return read;
    auto read =
        visit_lines(db_, {}, [&](std::string_view table, std::string_view line_id, json::Value& line) {
          return visit(table, line_id, written(line));
        });
    if (!read) return read;

    // card: n, family, created, trashed, extra, at, by
    read = db_.each_row("SELECT n, family, created, trashed, extra, at, by FROM card", {},
                        [&](sqlite::Row& row) -> sqlite::Result<void> {
                          auto card = uuid_at(row[0]);
                          if (!card) return {};
                          if (keeps_extra(row[4]))
                            return visit(model::tables::cards, *card,
                                         written(card_from_row(std::span(row).subspan(1), &instants)));
                          text.clear();
                          {
                            Members members(text);
                            text_of(members, "createdAt", row[2]);
                            if (auto family = sqlite::as_integer(row[1])) {
                              if (auto family_id = uuid(*family)) members.text("familyId", *family_id);
                            }
                            text_of(members, "trashedAt", row[3]);
                            mark(members, row[5], row[6]);
                          }
                          return visit(model::tables::cards, *card, text);
                        });
    if (!read) return read;

    // val: card, field, v, j, extra, at, by
    read = db_.each_row("SELECT card, field, v, j, extra, at, by FROM val", {},
                        [&](sqlite::Row& row) -> sqlite::Result<void> {
                          auto card = uuid_at(row[0]);
                          auto field = uuid_at(row[1]);
                          if (!card || !field) return {};
                          const std::string_view key = joined(id, *card, *field);
                          if (keeps_extra(row[4]))
                            return visit(
                                model::tables::values, key,
                                written(value_from_row(std::span(row).subspan(2), *card, *field, &instants)));
                          text.clear();
                          {
                            Members members(text);
                            members.text("cardId", *card);
                            members.text("fieldId", *field);
                            mark(members, row[5], row[6]);
                            members.value("value", value_of(row[2], sqlite::as_integer(row[3]) == 1));
                          }
                          return visit(model::tables::values, key, text);
                        });
    if (!read) return read;

    // item: card, field, fp, text, rank, extra, at, by
    read = db_.each_row("SELECT card, field, fp, text, rank, extra, at, by FROM item", {},
                        [&](sqlite::Row& row) -> sqlite::Result<void> {
                          auto card = uuid_at(row[0]);
                          auto field = uuid_at(row[1]);
                          const auto* fp = sqlite::as_text(row[2]);
                          if (!card || !field || fp == nullptr) return {};
                          const std::string_view key = joined(id, *card, *field, *fp);
                          if (keeps_extra(row[5]))
                            return visit(
                                model::tables::items, key,
                                written(item_from_row(std::span(row).subspan(3), *card, *field, &instants)));
                          text.clear();
                          {
                            Members members(text);
                            members.text("cardId", *card);
                            members.text("fieldId", *field);
                            rank_of(members, row[4]);
                            text_of(members, "text", row[3]);
                            mark(members, row[6], row[7]);
                          }
                          return visit(model::tables::items, key, text);
                        });
    if (!read) return read;

    // member: list, card, rank, extra, at, by
    read = db_.each_row("SELECT list, card, rank, extra, at, by FROM member", {},
                        [&](sqlite::Row& row) -> sqlite::Result<void> {
                          auto list = uuid_at(row[0]);
                          auto card = uuid_at(row[1]);
                          if (!list || !card) return {};
                          const std::string_view key = joined(id, *list, *card);
                          if (keeps_extra(row[3]))
                            return visit(
                                model::tables::list_members, key,
                                written(member_from_row(std::span(row).subspan(2), *list, *card, &instants)));
                          text.clear();
                          {
                            Members members(text);
                            members.text("cardId", *card);
                            members.text("listId", *list);
                            rank_of(members, row[2]);
                            mark(members, row[4], row[5]);
                          }
                          return visit(model::tables::list_members, key, text);
                        });
    if (!read) return read;
    return visit_tombstones(db_, {}, tombstone);
  };
  return in_read_transaction(walk);
}

}  // namespace quillex::store
