/*
 * Gives the interface its calls on a CollectionBase: opening and closing, reads, statistics,
 * erasures, writes and undo. A body that can fail hands its arguments to the base and passes the
 * result through crossing::crossed, which yields the value or a BaseProblem. Where the model's
 * type differs from the wire type, a converter goes along as second argument, and each lifts it
 * from one item to a list. Undo steps travel as shared objects, made by one call and given back to
 * collection_base_undo. Neighbouring arguments such as at and by are both plain strings, so the
 * compiler catches no swap.
 */
#include <variant>

#include "base/collection_base.hpp"
#include "boundary/bodies/base_crossing.hpp"
#include "boundary/generated/bodies.hpp"

namespace quillex::boundary::bodies {

using crossing::crossed;
using crossing::each;
using crossing::unordered;

namespace crossing {

// The converters in this namespace can be reached from other source files, unlike those in the
// unnamed namespace below. They take the model's record by value and move its texts out, so
// passing an rvalue copies no text. The fields go by position, so a field added to the wire type
// needs its argument at the same place here.
wire::BaseFamily family(base::model::BaseFamily family) {
  return {std::move(family.id), std::move(family.name),   std::move(family.icon), std::move(family.color),
          family.rank,          std::move(family.display)};
}

wire::BaseField field(base::model::BaseField field) {
  return {std::move(field.id),
          std::move(field.family_id),
          std::move(field.label),
          std::move(field.type_name),
          field.rank,
          std::move(field.role),
          std::move(field.choices),
          std::move(field.trashed_at),
          field.mandatory,
          std::move(field.default_text),
          field.auto_complete,
          field.stars};
}

wire::BaseLine line(base::model::BaseLine line) { return {std::move(line.id), std::move(line.line)}; }

// The cells are moved as a whole, so their order and any empty cells come through as the model
// gave them.
wire::ListRow row(model::table::ListRow row) { return {std::move(row.id), std::move(row.cells)}; }

}  // namespace crossing

namespace {

// Puts a step under shared ownership. It also serves by name as the converter of the bodies that
// return a step alone.
std::shared_ptr<objects::UndoStep> shared_step(store::UndoStep step) {
  return std::make_shared<objects::UndoStep>(std::move(step));
}

wire::TableColumn column(model::table::TableColumn column) {
  return {std::move(column.label), std::move(column.fields)};
}

// Works in two stages: the families and the number of cards go in at once, then the two maps and
// the common fields follow. An entry with key k and three value counts becomes an entry with key k
// and three wire counts.
wire::BaseCardsSummary summary(base::model::BaseCardsSummary summary) {
  auto values = each([](base::model::BaseValueCount count) {
    return wire::BaseValueCount{std::move(count.value), count.cards};
  });
  auto items = each([](base::model::BaseItemCount count) {
    return wire::BaseItemCount{std::move(count.text), count.cards};
  });
  wire::BaseCardsSummary out{std::move(summary.families), summary.count, {}, {}, {}};
  // The pair is bound by value, so the counts moved away belong to a copy made for this turn of
  // the loop, and summary.values keeps its own.
  for (auto [key, counts] : summary.values) out.values.emplace(std::string(key), values(std::move(counts)));
  for (auto [key, counts] : summary.items) out.items.emplace(std::string(key), items(std::move(counts)));
  // The optional may be read only when it holds something; otherwise out.common keeps its empty
  // start.
  if (summary.common) out.common = each(crossing::field)(std::move(*summary.common));
  return out;
}

wire::StatisticsCount bar(model::statistics::StatisticsCount count) {
  return {std::move(count.label), count.count, std::move(count.cards)};
}

wire::StatisticsReport report(model::statistics::StatisticsReport r) {
  namespace ms = model::statistics;
  // Initialised by position: the numbers go straight in, and the nine empty braces keep the places
  // of the eight lists and the best day, which are assigned by name below. A number added to the
  // wire type needs its argument at the same place in this row, or those after it slide into the
  // wrong fields.
  wire::StatisticsReport out{r.count,
                             r.owned,
                             r.wished,
                             r.paid,
                             r.paid_count,
                             r.value,
                             r.value_count,
                             r.worth,
                             r.worth_count,
                             r.gain,
                             r.gain_count,
                             {},
                             {},
                             {},
                             r.series_count,
                             r.whole_series,
                             {},
                             r.people_count,
                             {},
                             {},
                             r.split_others,
                             {},
                             {},
                             {},
                             r.busiest_month,
                             r.busiest_ratio};
  out.months = each([](ms::StatisticsMonth m) {
    return wire::StatisticsMonth{m.year, m.month, m.count, m.paid, std::move(m.cards)};
  })(std::move(r.months));
  out.curve = each([](ms::StatisticsPoint p) {
    return wire::StatisticsPoint{p.year, p.month, p.paid, p.value};
  })(std::move(r.curve));
  out.series = each([](ms::StatisticsSeries s) {
    return wire::StatisticsSeries{std::move(s.name), s.owned, s.highest, std::move(s.missing),
                                  std::move(s.cards)};
  })(std::move(r.series));
  out.people = each(bar)(std::move(r.people));
  out.decades = each(bar)(std::move(r.decades));
  out.split = each(bar)(std::move(r.split));
  out.top = each([](ms::StatisticsValued v) {
    return wire::StatisticsValued{std::move(v.card), std::move(v.title), v.value, v.paid};
  })(std::move(r.top));
  out.loans = each([](ms::StatisticsLoan l) {
    return wire::StatisticsLoan{std::move(l.card), std::move(l.title), std::move(l.borrower),
                                std::move(l.since), l.late};
  })(std::move(r.loans));
  // A report may have no best day; the field then keeps its empty start and nothing is
  // dereferenced.
  if (r.best_day)
    out.best_day =
        wire::StatisticsDay{std::move(r.best_day->date), r.best_day->count, std::move(r.best_day->cards)};
  return out;
}

// Within a result record a step travels as handles::Carried, while a body that returns nothing but
// a step gives the shared pointer itself. Both hold an objects::UndoStep, the type
// collection_base_undo takes.
handles::Carried<objects::UndoStep> carried_step(store::UndoStep step) {
  return handles::Carried<objects::UndoStep>(shared_step(std::move(step)));
}

// Sorts the outcome of an undo into three cases. Written and MaybeWritten carry a step, Lacking
// carries only images. The first two are tried with get_if and the last is taken by std::get, so a
// fourth case added to the model and not handled above would throw std::bad_variant_access instead
// of failing to compile.
wire::Undone undone(base::writes::Undone done) {
  if (auto* written = std::get_if<base::writes::Written>(&done))
    return {wire::Undone::Written{carried_step(std::move(written->inverse)), written->kept, written->wrote}};
  // An uncertain write is not on the failing side of the call: its problem arrives within a
  // successful result, next to the change as canonical text and the step. A caller that checks
  // only for a BaseProblem would miss it.
  if (auto* maybe = std::get_if<base::writes::MaybeWritten>(&done)) {
    return {wire::Undone::MaybeWritten{maybe->change.canonical(), carried_step(std::move(maybe->step)),
                                       problems::lowered(maybe->problem)}};
  }
  return {wire::Undone::Lacking{std::move(std::get<base::writes::Lacking>(done).images)}};
}

// The narrower sibling of undone, used by collection_base_edit_cards: two cases, where Written
// holds the bare step with neither kept nor wrote. MaybeWritten is the same model type in both
// functions, but each fills its own wire type.
wire::Undoable undoable(base::writes::Undoable done) {
  if (auto* maybe = std::get_if<base::writes::MaybeWritten>(&done)) {
    return {wire::Undoable::MaybeWritten{maybe->change.canonical(), carried_step(std::move(maybe->step)),
                                         problems::lowered(maybe->problem)}};
  }
  return {wire::Undoable::Written{carried_step(std::move(std::get<store::UndoStep>(done)))}};
}

}  // namespace

std::expected<std::shared_ptr<objects::CollectionBase>, wire::BaseProblem> collection_base_open(
    std::string path, bool patient) {
  return crossed(objects::CollectionBase::open(std::move(path), patient));
}

void collection_base_close(objects::CollectionBase& self) { self.close(); }

// Gives a failure back to the caller, which collection_base_close cannot do because it returns
// nothing.
std::expected<void, wire::BaseProblem> collection_base_finish(objects::CollectionBase& self) {
  return crossed(self.finish());
}

std::string collection_base_path(objects::CollectionBase& self) { return self.path(); }

// The list of collections.

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_deleted_collections(
    objects::CollectionBase& self) {
  return crossed(self.deleted_collections());
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_erase_trashed_collections(
    objects::CollectionBase& self, std::string before, std::string at, std::string by) {
  return crossed(self.erase_trashed_collections(before, at, by));
}

std::expected<bool, wire::BaseProblem> collection_base_holds_unsent(objects::CollectionBase& self) {
  return crossed(self.holds_unsent());
}

// An empty optional is a success here and means there is no cursor, which differs both from a
// cursor of 0 and from a problem.
std::expected<std::optional<std::int64_t>, wire::BaseProblem> collection_base_journal_cursor(
    objects::CollectionBase& self) {
  return crossed(self.journal_cursor());
}

// false comes back as a value and not as a problem, so a caller has three outcomes to tell apart.
// collection_base_trash_collection answers in the same way.
std::expected<bool, wire::BaseProblem> collection_base_restore_collection(objects::CollectionBase& self,
                                                                          std::string id, std::string at,
                                                                          std::string by) {
  return crossed(self.restore_collection(id, at, by));
}

std::expected<bool, wire::BaseProblem> collection_base_trash_collection(objects::CollectionBase& self,
                                                                        std::string id, std::string at,
                                                                        std::string by) {
  return crossed(self.trash_collection(id, at, by));
}

// Reads.

std::expected<std::string, wire::BaseProblem> collection_base_all_lines(objects::CollectionBase& self) {
  return crossed(self.all_lines());
}

std::expected<std::int64_t, wire::BaseProblem> collection_base_card_count(objects::CollectionBase& self) {
  return crossed(self.card_count());
}

std::expected<std::int64_t, wire::BaseProblem> collection_base_card_count_of_family(
    objects::CollectionBase& self, std::string family) {
  return crossed(self.card_count_of_family(family));
}

// The list arrives as one wire record and is rebuilt as the model's, id first and line second;
// both strings are moved, as the parameter is not used again.
std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_cards_of(
    objects::CollectionBase& self, BaseLine list, std::string today) {
  return crossed(self.cards_of({std::move(list.id), std::move(list.line)}, today));
}

std::expected<BaseCardsSummary, wire::BaseProblem> collection_base_cards_summary(
    objects::CollectionBase& self, std::vector<std::string> cards) {
  return crossed(self.cards_summary(cards), summary);
}

std::expected<std::string, wire::BaseProblem> collection_base_content(objects::CollectionBase& self,
                                                                      std::string card) {
  return crossed(self.content(card));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_examples(
    objects::CollectionBase& self, std::string field, std::uint32_t limit) {
  return crossed(self.examples(field, limit));
}

std::expected<std::vector<BaseFamily>, wire::BaseProblem> collection_base_families(
    objects::CollectionBase& self) {
  return crossed(self.families(), each(crossing::family));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_families_of(
    objects::CollectionBase& self, std::vector<std::string> cards) {
  return crossed(self.families_of(cards));
}

std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_family_of(
    objects::CollectionBase& self, std::string card) {
  return crossed(self.family_of(card));
}

// Rows are converted one at a time here. collection_base_rows and collection_base_list_rows return
// the same type without a converter, because the results of row_table and list_row_table can be
// passed on as they are.
std::expected<ReturnedRows, wire::BaseProblem> collection_base_field_texts(objects::CollectionBase& self,
                                                                           std::string family,
                                                                           std::string field, bool trashed) {
  return crossed(self.field_texts(family, field, trashed), each(crossing::row));
}

std::expected<std::vector<BaseField>, wire::BaseProblem> collection_base_fields(objects::CollectionBase& self,
                                                                                std::string family,
                                                                                bool trashed) {
  return crossed(self.fields(family, trashed), each(crossing::field));
}

std::expected<bool, wire::BaseProblem> collection_base_elements_split_back(objects::CollectionBase& self,
                                                                           std::string field) {
  return crossed(self.elements_split_back(field));
}

std::expected<std::int64_t, wire::BaseProblem> collection_base_filled_count(objects::CollectionBase& self,
                                                                            std::string field) {
  return crossed(self.filled_count(field));
}

std::expected<std::vector<BaseLine>, wire::BaseProblem> collection_base_folders(
    objects::CollectionBase& self) {
  return crossed(self.folders(), each(crossing::line));
}

std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_layout(
    objects::CollectionBase& self, std::string family, std::string kind) {
  return crossed(self.layout(family, kind));
}

std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_line(
    objects::CollectionBase& self, std::string table, std::string id) {
  return crossed(self.line(table, id));
}

// The counts come out in no particular order, as the wire type is an unordered map. Whoever shows
// or compares them must look them up by key or sort them.
std::expected<std::unordered_map<std::string, std::int64_t>, wire::BaseProblem> collection_base_line_counts(
    objects::CollectionBase& self) {
  return crossed(self.line_counts(), [](auto counts) { return unordered(std::move(counts)); });
}

std::expected<std::vector<BaseLine>, wire::BaseProblem> collection_base_lists(objects::CollectionBase& self) {
  return crossed(self.lists(), each(crossing::line));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_recent_images(
    objects::CollectionBase& self, std::uint32_t limit) {
  return crossed(self.recent_images(limit));
}

// cards has three distinct forms that go through unchanged: no list, an empty list and a list with
// entries. An absent entry in columns is passed on as well, not dropped, so the positions of the
// others hold.
std::expected<ReturnedRows, wire::BaseProblem> collection_base_rows(
    objects::CollectionBase& self, std::string family, std::vector<std::optional<std::string>> columns,
    std::optional<std::vector<std::string>> cards, bool trashed) {
  return crossed(self.row_table(family, columns, cards, trashed));
}

std::expected<ReturnedRows, wire::BaseProblem> collection_base_list_rows(
    objects::CollectionBase& self, std::string family, std::vector<std::optional<std::string>> columns,
    BaseLine list, std::string today) {
  return crossed(self.list_row_table(family, columns, {std::move(list.id), std::move(list.line)}, today));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_samples(
    objects::CollectionBase& self, std::string field, std::uint32_t count) {
  return crossed(self.samples(field, count));
}

namespace {

// Both statistics bodies use this, one as the converter itself, the other from a lambda that deals
// with the optional first.
wire::BaseStatistics statistics_out(base::model::BaseStatistics s) {
  return wire::BaseStatistics{report(std::move(s.report)), unordered(std::move(s.filled)),
                              unordered(std::move(s.families))};
}

}  // namespace

std::expected<BaseStatistics, wire::BaseProblem> collection_base_statistics(
    objects::CollectionBase& self, std::vector<std::string> cards,
    std::unordered_map<std::string, std::vector<std::string>> fields, std::vector<std::string> counted,
    std::string period, std::string today) {
  // Move iterators take the lists of strings out of fields without copying them. The keys are
  // const inside an unordered_map, so they are copied even so. fields is left with emptied lists
  // and must not be read after this.
  base::model::FieldsByName by_name(std::make_move_iterator(fields.begin()),
                                    std::make_move_iterator(fields.end()));
  // The order differs from this body's own parameters: period comes before cards and counted.
  // cards is moved because this is its last use.
  return crossed(self.statistics_keeping(by_name, period, std::move(cards), counted, today), statistics_out);
}

// No cards are passed here, unlike in collection_base_statistics, and the caller must be ready for
// an empty answer, which is a success and not a problem.
std::expected<std::optional<BaseStatistics>, wire::BaseProblem> collection_base_statistics_again(
    objects::CollectionBase& self, std::unordered_map<std::string, std::vector<std::string>> fields,
    std::vector<std::string> counted, std::string period, std::string today) {
  base::model::FieldsByName by_name(std::make_move_iterator(fields.begin()),
                                    std::make_move_iterator(fields.end()));
  // The lambda names its return type because its two returns, nullopt and a value, have different
  // types. The empty case is passed on first, since statistics_out needs a value.
  return crossed(self.statistics_again(by_name, period, counted, today),
                 [](std::optional<base::model::BaseStatistics> s) -> std::optional<BaseStatistics> {
                   if (!s) return std::nullopt;
                   return statistics_out(std::move(*s));
                 });
}

std::expected<std::vector<TableColumn>, wire::BaseProblem> collection_base_table_columns(
    objects::CollectionBase& self, std::vector<std::string> families,
    std::vector<std::vector<std::string>> kept, bool single,
    std::unordered_map<std::string, std::string> role_labels) {
  // The method is given an ordered map, so the labels are copied into one that lasts for the call.
  const std::map<std::string, std::string> labels(role_labels.begin(), role_labels.end());
  return crossed(self.table_columns(families, kept, single, labels), each(column));
}

std::expected<std::string, wire::BaseProblem> collection_base_table_lines(objects::CollectionBase& self,
                                                                          std::string table) {
  return crossed(self.table_lines(table));
}

std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_tombstone(
    objects::CollectionBase& self, std::string table, std::string id) {
  return crossed(self.tombstone(table, id));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_trashed_cards(
    objects::CollectionBase& self) {
  return crossed(self.trashed_cards());
}

std::expected<std::vector<BaseField>, wire::BaseProblem> collection_base_trashed_fields(
    objects::CollectionBase& self) {
  return crossed(self.trashed_fields(), each(crossing::field));
}

std::expected<std::string, wire::BaseProblem> collection_base_view_line(objects::CollectionBase& self,
                                                                        std::string settings,
                                                                        std::string element,
                                                                        std::string device, std::string at,
                                                                        std::string by) {
  return crossed(self.view_line(settings, element, device, at, by));
}

std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_view_settings(
    objects::CollectionBase& self, std::string element, std::string device) {
  return crossed(self.view_settings(element, device));
}

// Erasures and the edit of several cards.

std::expected<wire::Undoable, wire::BaseProblem> collection_base_edit_cards(objects::CollectionBase& self,
                                                                            std::string edit,
                                                                            std::vector<std::string> cards,
                                                                            std::string at, std::string by) {
  // There are three outcomes: a BaseProblem on the failing side, and Written or MaybeWritten
  // within the success. The last two both hold a step, so a caller can keep it in either case.
  return crossed(self.edit_cards(edit, cards, at, by), undoable);
}

// The erasure_of bodies return text, whereas the erase bodies return nothing, a count or a list of
// strings. Of the erasure_of bodies only this one may give an empty optional, which is a success
// without text.
std::expected<std::optional<std::string>, wire::BaseProblem> collection_base_erasure_of_added_field(
    objects::CollectionBase& self, std::string field, std::string at, std::string by) {
  return crossed(self.erasure_of_added_field(field, at, by));
}

std::expected<std::string, wire::BaseProblem> collection_base_erasure_of_cards(objects::CollectionBase& self,
                                                                               std::vector<std::string> cards,
                                                                               std::string at,
                                                                               std::string by) {
  return crossed(self.erasure_of_cards(cards, at, by));
}

std::expected<std::string, wire::BaseProblem> collection_base_erasure_of_field(objects::CollectionBase& self,
                                                                               std::string field,
                                                                               std::string at,
                                                                               std::string by) {
  return crossed(self.erasure_of_field(field, at, by));
}

std::expected<std::string, wire::BaseProblem> collection_base_erasure_of_folder(objects::CollectionBase& self,
                                                                                std::string folder,
                                                                                std::string at,
                                                                                std::string by) {
  return crossed(self.erasure_of_folder(folder, at, by));
}

std::expected<std::string, wire::BaseProblem> collection_base_erasure_of_list(objects::CollectionBase& self,
                                                                              std::string list,
                                                                              std::string at,
                                                                              std::string by) {
  return crossed(self.erasure_of_list(list, at, by));
}

std::expected<void, wire::BaseProblem> collection_base_erase_folder(objects::CollectionBase& self,
                                                                    std::string folder, std::string at,
                                                                    std::string by) {
  return crossed(self.erase_folder(folder, at, by));
}

std::expected<void, wire::BaseProblem> collection_base_erase_list(objects::CollectionBase& self,
                                                                  std::string list, std::string at,
                                                                  std::string by) {
  return crossed(self.erase_list(list, at, by));
}

// Answers with a count, while collection_base_erase_trashed_fields answers with strings, as its
// caller passes before instead of a list.
std::expected<std::uint64_t, wire::BaseProblem> collection_base_erase_trashed_cards(
    objects::CollectionBase& self, std::vector<std::string> cards, std::string at, std::string by) {
  return crossed(self.erase_trashed_cards(cards, at, by));
}

std::expected<std::vector<std::string>, wire::BaseProblem> collection_base_erase_trashed_fields(
    objects::CollectionBase& self, std::string before, std::string at, std::string by) {
  return crossed(self.erase_trashed_fields(before, at, by));
}

// Writes and undo.

std::expected<void, wire::BaseProblem> collection_base_put_back(objects::CollectionBase& self,
                                                                objects::HeldDeletions& held) {
  return crossed(self.put_back(held));
}

// Has the same three outcomes as an undo, through the same converter. Here the work is described
// by two texts, back and held, instead of by a step object.
std::expected<Undone, wire::BaseProblem> collection_base_put_back_lines(objects::CollectionBase& self,
                                                                        std::string back, std::string held,
                                                                        bool by_member, std::string at,
                                                                        std::string by) {
  return crossed(self.put_back_lines(back, held, by_member, at, by), undone);
}

std::expected<void, wire::BaseProblem> collection_base_put_lines(objects::CollectionBase& self,
                                                                 std::string lines) {
  return crossed(self.put_lines(lines));
}

// Takes neither at nor by, unlike the writes, and returns the same type of step as the undoable
// ones, so collection_base_undo accepts it too.
std::expected<std::shared_ptr<objects::UndoStep>, wire::BaseProblem> collection_base_step_before(
    objects::CollectionBase& self, std::string change, std::string patch) {
  return crossed(self.step_before(change, patch), shared_step);
}

// The step is lent by reference and stays the caller's object. A Written outcome brings another
// one, the inverse: undoing step A gives step B, and passing B to this body takes that undo back.
std::expected<Undone, wire::BaseProblem> collection_base_undo(
    objects::CollectionBase& self, objects::UndoStep& step, std::string at, std::string by,
    std::optional<handles::Carried<objects::CollectionImages>> images, std::vector<std::string> only_small) {
  // Having no images is allowed and becomes a null pointer. Otherwise the pointer refers to the
  // object carried by images, a parameter that lives until the body returns, so it holds for the
  // whole undo.
  const objects::CollectionImages* folder = images ? &images->get("images") : nullptr;
  return crossed(self.undo(step, at, by, folder, only_small), undone);
}

// The plain writes return no step, so the answer offers nothing to undo with; a step comes from
// the undoable bodies or from collection_base_step_before.
std::expected<void, wire::BaseProblem> collection_base_write(objects::CollectionBase& self,
                                                             std::string change, std::string at,
                                                             std::string by) {
  return crossed(self.write(change, at, by));
}

std::expected<void, wire::BaseProblem> collection_base_write_patched(objects::CollectionBase& self,
                                                                     std::string change, std::string patch,
                                                                     std::string at, std::string by) {
  return crossed(self.write_patched(change, patch, at, by));
}

// Gives either a step or a problem: there is no MaybeWritten here, unlike in
// collection_base_edit_cards. change and patch keep the order they have in
// collection_base_write_patched.
std::expected<std::shared_ptr<objects::UndoStep>, wire::BaseProblem> collection_base_write_patched_undoable(
    objects::CollectionBase& self, std::string change, std::string patch, std::string at, std::string by) {
  return crossed(self.write_patched_undoable(change, patch, at, by), shared_step);
}

// shared_step needs a step to work on, so it runs only when the write succeeded, and a failed
// write returns its problem alone.
std::expected<std::shared_ptr<objects::UndoStep>, wire::BaseProblem> collection_base_write_undoable(
    objects::CollectionBase& self, std::string change, std::string at, std::string by) {
  return crossed(self.write_undoable(change, at, by), shared_step);
}

}  // namespace quillex::boundary::bodies
