/*
 * Gathers what a report needs on the main thread, computes it in the background, and turns the
 * result into what the pane draws and selects. Requests pass through compute, which cancels the
 * one before and lets start run only while the pane is shown; start takes a snapshot of rows,
 * fields and period, and its last handler puts the result in the members and notifies. Choices of
 * field and period are written to the view settings and read back from there, so no copy is kept
 * here. The report's card lists are positions in cards_, so the two are replaced and dropped
 * together.
 */
#include "Quillex5/model/statistics/source_statistics.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/statistics_formats.hpp"

namespace quillex::app {
namespace {

using Measure = Statistics::Measure;
using model::schema::FieldType;

// The pointer leads into the process-wide list, so callers may keep it; it is null when no base
// role has that id.
const model::roles::Role* catalogue_role(std::string_view id) {
  for (const auto& role : shipped_roles())
    if (role.id == id) return &role;
  return nullptr;
}

bool reads_by_default(Measure measure, const Field& field) {
  // A measure with a role looks at the field's role alone: a field of a fitting type but without
  // that role is not read.
  if (const auto role = Statistics::role(measure)) return field.role && *field.role == *role;
  const auto type = field.kind();
  if (!type) return false;
  if (measure == Measure::Split) return *type == FieldType::Choice;
  const auto types = Statistics::types(measure);
  return std::ranges::find(types, *type) != types.end();
}

// The fill bars: the counted fields' filled cards and their families' cards, added up by label.
std::vector<StatisticsFill> fills_of(const std::vector<Field>& counted,
                                     const core_services::StatisticsAnswer& answer) {
  // Two fields labelled "Author", with 40 and 10 filled cards in families of 50 and 20 cards, give
  // one bar of 50 out of 70. Bars keep the order in which their labels first appear.
  std::vector<StatisticsFill> fills;
  for (const Field& field : counted) {
    auto found =
        std::ranges::find_if(fills, [&](const StatisticsFill& fill) { return fill.label == field.label; });
    if (found == fills.end()) found = fills.insert(fills.end(), StatisticsFill{field.label, 0, 0});
    // A field or family absent from the answer adds nothing, so a bar can stay at 0 of 0.
    if (const auto filled = answer.filled.find(field.id); filled != answer.filled.end())
      found->filled += filled->second;
    if (const auto cards = answer.families.find(field.family_id); cards != answer.families.end())
      found->total += cards->second;
  }
  return fills;
}

std::string quoted_label(std::string_view text) { return phrases::filled("common.quoted", {{"text", text}}); }

// The texts joined as a list of the interface language: "a, b and c".
std::string joined_as_list(const std::vector<std::string>& texts) {
  const std::string last_link = AppLanguage::current() == "fr" ? " et " : " and ";
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The link goes before the last text only, and a single text gets none: with three texts, i =
    // 1 adds ", " and i = 2 adds " and ".
    if (i > 0) out += i + 1 == texts.size() ? last_link : ", ";
    out += texts[i];
  }
  return out;
}

}  // namespace

// Positions {2, 0, 9} over three cards give the third id, then the first: the order is that of the
// positions, not of the cards.
std::vector<std::string> card_ids(const Statistics::CardPositions& positions,
                                  const std::vector<std::string>& cards) {
  std::vector<std::string> ids;
  ids.reserve(positions.size());
  for (const std::uint32_t i : positions)
    if (i < cards.size()) ids.push_back(cards[i]);
  return ids;
}

const std::vector<std::string>& SourceStatistics::report_cards() const {
  // Gives the returned reference something lasting to point to while there is no report.
  static const std::vector<std::string> none;
  return cards_ ? *cards_ : none;
}

bool SourceStatistics::shown() const { return model_.sheets().shown(Sheet::Statistics); }

void SourceStatistics::set_shown(bool shown) {
  if (!model_.rows().source() || shown == this->shown()) return;
  const auto held = model_.hold_parts();
  model_.sheets().show(Sheet::Statistics, shown);
  if (model_.groups().open_group()) model_.groups().open(std::nullopt);
  // The sheet's state has already changed here, so when the pane is being hidden this call only
  // cancels the work under way.
  compute(Milliseconds(0));
}

// Leaves the kept base alone, so a later computation can still use it; collection_closed is what
// drops it. Without a report there is nothing to announce, hence the early return.
void SourceStatistics::forget() {
  waiting_.cancel();
  computing_.cancel();
  model_.sheets().show(Sheet::Statistics, false);
  if (!report_) return;
  report_.reset();
  cards_.reset();
  notices_.note(StatisticsChange::Report);
}

void SourceStatistics::compute(Milliseconds after) {
  // Cancelling comes before the checks, so a call made while the pane is hidden still stops a
  // pending or running computation.
  waiting_.cancel();
  computing_.cancel();
  if (!shown() || !model_.collection().id()) return;
  if (after > Milliseconds(0)) {
    // The model may be gone when the delay ends, so `this` is touched only once the weak pointer
    // has locked.
    waiting_ = model_.context().scheduling.main->after(after, [weak = model_.weak_from_this(), this] {
      if (weak.lock()) start();
    });
  } else {
    start();
  }
}

// Takes the collection's id without a check: compute has made sure there is one, and forget
// cancels a delayed start.
void SourceStatistics::start() {
  const std::string collection = *model_.collection().id();
  const std::string path = model_.context().collection_file(collection);
  // The rows shown share their storage: the work takes their ids off the main thread.
  RowList shown = model_.rows().shown();
  std::map<std::string, std::vector<std::string>> fields;
  for (const Measure measure : Statistics::all_measures) {
    std::vector<std::string> ids;
    for (const Field& field : this->fields(measure)) ids.push_back(field.id);
    // A measure that reads no field is left out of the request altogether.
    if (!ids.empty()) fields.emplace(std::string(measure.name()), std::move(ids));
  }
  const std::vector<Field> counted = model_.rows().source_fields();
  std::vector<std::string> counted_ids;
  for (const Field& field : counted) counted_ids.push_back(field.id);
  const std::string period(this->period().name());
  const std::string today = today_key(model_.context().scheduling.clock->now());
  const Clock* clock = model_.context().scheduling.clock.get();
  // Captured beside the raw pointer to keep the clock alive for as long as the work runs.
  const auto clock_owner = model_.context().scheduling.clock;
  // The kept base goes to this computation alone and comes back with its result: one started while it runs
  // (a cancelled one still ends its read) opens a base of its own, as a store serves one thread at a time.
  auto reader = std::move(reader_);
  auto reader_cards = std::move(reader_cards_);
  auto reader_rows = std::move(reader_rows_);
  computing_ = new_task();
  // The names move into the work, and the ids the report's lists point into come back with it: a copy of a
  // large collection's ids costs tens of milliseconds.
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), computing_,
      [path, shown = std::move(shown), fields = std::move(fields), counted,
       counted_ids = std::move(counted_ids), period, today, clock, clock_owner, reader = std::move(reader),
       reader_cards = std::move(reader_cards), reader_rows = std::move(reader_rows)] {
        return attempt([&] {
          const std::int64_t began = clock_owner->now();
          // There is no kept base on a first run, after a failure, or while another computation
          // holds it; one opened on another path is not reused.
          const bool kept = reader && reader->path() == path;
          auto store = kept ? reader : std::make_shared<core_services::CollectionStore>(path, false);
          // The kept base holds the cards it last read: the same rows, or rows of the same ids in the same
          // order, are asked again without their ids.
          const bool same_cards =
              kept && reader_cards && reader_cards->size() == shown.size() &&
              (reader_rows.same_list(shown) ||
               std::ranges::equal(shown, *reader_cards, {},
                                  [](const auto& row) -> const std::string& { return row.id; }));
          std::optional<core_services::StatisticsAnswer> again;
          if (same_cards) again = store->statistics_again(fields, counted_ids, period, today);
          std::shared_ptr<const std::vector<std::string>> ids = reader_cards;
          // Reached when the cards differ, or when the store gives no answer without their ids.
          // The ids are then sent in full and become the list the report's positions refer to.
          if (!again) {
            auto cards = std::make_shared<std::vector<std::string>>();
            cards->reserve(shown.size());
            for (const auto& row : shown) cards->push_back(row.id);
            again = store->statistics(*cards, fields, counted_ids, period, today);
            ids = std::move(cards);
          }
          // Counted before the initialiser below moves `ids` away: braces evaluate from left to
          // right, so reading the size there would go through an emptied pointer.
          const auto count = static_cast<std::int64_t>(ids->size());
          Computed computed{std::move(again->report),  std::move(ids),       shown, std::move(store),
                            fills_of(counted, *again), clock->now() - began, count};
          return computed;
        });
      },
      [this, collection](Outcome<Computed> outcome) {
        if (!outcome) {
          // The next computation opens the base afresh.
          reader_.reset();
          reader_cards_.reset();
          reader_rows_ = {};
          // An earlier report and its cards stay in place; only the status changes.
          status_ = phrases::filled("stats.failed", {{"error", reading_phrase(outcome.error())}});
          notices_.note(StatisticsChange::Status);
          return;
        }
        // A result for a collection no longer open is dropped, along with the base that came back
        // with it.
        if (model_.collection().id() != collection) return;
        filled_ = std::move(outcome->filled);
        report_ = std::move(outcome->report);
        // Copied before the move on the next line, so both members share one list. When forget
        // lets go of cards_, reader_cards_ still holds the ids for the next computation.
        cards_ = outcome->ids;
        reader_cards_ = std::move(outcome->ids);
        reader_rows_ = std::move(outcome->rows);
        reader_ = std::move(outcome->reader);
        // Grows only when a new report arrives; neither a failure nor forget changes it.
        ++generation_;
        last_compute_ = outcome->milliseconds;
        status_ = phrases::stats_status(outcome->cards, std::to_string(outcome->milliseconds));
        notices_.note({StatisticsChange::Report, StatisticsChange::Status});
      });
}

std::vector<Field> SourceStatistics::fields(Measure measure) const {
  const auto& source = model_.rows().source_fields();
  std::vector<Field> read;
  // Chosen fields come in the source's order, not that of the choice, and several of one family
  // may be read. When none of the chosen ids is in the source, the defaults below apply.
  if (const auto* chosen = model_.rows().view_settings().statistics.get(measure.name())) {
    for (const Field& field : source)
      if (std::ranges::find(*chosen, field.id) != chosen->end()) read.push_back(field);
    if (!read.empty()) return read;
  }
  for (const Field& field : source) {
    if (!reads_by_default(measure, field)) continue;
    // The first fitting field of a family stands for it: fitting fields of families 1, 1 and 2
    // give the first and the third.
    if (std::ranges::any_of(read, [&](const Field& kept) { return kept.family_id == field.family_id; }))
      continue;
    read.push_back(field);
  }
  return read;
}

bool SourceStatistics::has_chosen_fields(Measure measure) const {
  // Tells that a choice is stored, even if its fields are gone from the source and the defaults
  // are being read.
  return model_.rows().view_settings().statistics.contains(measure.name());
}

std::vector<std::string> SourceStatistics::offered_labels(Measure measure) const {
  std::vector<FieldType> accepted = Statistics::types(measure);
  if (const auto role = Statistics::role(measure)) {
    const auto* found = catalogue_role(*role);
    // Without its role in the catalogue, the measure has no accepted types and offers no label.
    accepted = found ? found->types : std::vector<FieldType>{};
  }
  std::vector<std::string> labels;
  for (const Field& field : model_.rows().source_fields()) {
    const auto type = field.kind();
    if (!type || std::ranges::find(accepted, *type) == accepted.end()) continue;
    if (std::ranges::find(labels, field.label) == labels.end()) labels.push_back(field.label);
  }
  return labels;
}

std::vector<std::string> SourceStatistics::field_ids(const std::string& label) const {
  std::vector<std::string> ids;
  std::vector<std::string> families;
  for (const Field& field : model_.rows().source_fields()) {
    if (field.label != label || std::ranges::find(families, field.family_id) != families.end()) continue;
    families.push_back(field.family_id);
    ids.push_back(field.id);
  }
  return ids;
}

std::string SourceStatistics::measure_label(Measure measure) {
  if (measure == Measure::Loan) return phrases::text("stats.loan");
  if (measure == Measure::Split) return phrases::text("stats.split");
  // The role is dereferenced unchecked, so a measure that has none must be answered above this
  // line.
  if (const auto* role = catalogue_role(*Statistics::role(measure))) return role->label;
  return std::string(measure.name());
}

std::optional<std::string> SourceStatistics::caption(const std::vector<Measure>& measures) const {
  std::vector<std::string> read;
  std::vector<std::string> missing;
  for (const Measure measure : measures) {
    const auto reading = fields(measure);
    if (reading.empty())
      missing.push_back(quoted_label(measure_label(measure)));
    else
      read.push_back(quoted_label(reading.front().label));
  }
  const std::string read_text =
      read.empty() ? "" : phrases::filled("stats.readFrom", {{"fields", joined_as_list(read)}});
  const std::string absent_text =
      missing.empty() ? "" : phrases::filled("stats.noField", {{"fields", joined_as_list(missing)}});
  if (!read.empty() && !missing.empty()) return phrases::stats_read_and_no_field(read_text, absent_text);
  if (!read.empty()) return read_text;
  if (!missing.empty()) return absent_text;
  return std::nullopt;
}

SourceStatistics::Period SourceStatistics::period() const {
  const auto& stored = model_.rows().view_settings().period;
  if (!stored) return Period::All;
  // A stored name that is not a known period counts as All, as does no stored period.
  return Period::from_raw(*stored).value_or(Period::All);
}

std::string SourceStatistics::period_name(Period period) {
  switch (period) {
    case Period::All:
      return phrases::text("stats.periodAll");
    case Period::TwelveMonths:
      return phrases::text("stats.periodTwelveMonths");
    case Period::ThisYear:
      return phrases::text("stats.periodThisYear");
    case Period::LastYear:
      return phrases::text("stats.periodLastYear");
  }
  return {};
}

std::string SourceStatistics::count_text() const {
  const auto rows = static_cast<std::int64_t>(model_.rows().shown().size());
  // Until a report exists there is no count for the period, so the text gives the whole list even
  // when a shorter period is chosen.
  if (period() == Period::All || !report_) return phrases::stats_all_of_list(rows);
  return phrases::stats_in_period(report_->count, statistics_formats::format_count(rows));
}

void SourceStatistics::choose_period(Period period) {
  if (model_.views().save_period(std::string(period.name()))) compute(Milliseconds(0));
}

void SourceStatistics::choose_fields(Measure measure, const std::optional<std::string>& label) {
  // No label passes no list at all, whereas a label that matches no field passes an empty one.
  const auto ids = label ? std::optional(field_ids(*label)) : std::nullopt;
  if (model_.views().save_statistics_fields(std::string(measure.name()), ids)) compute(Milliseconds(0));
}

void SourceStatistics::choose_cards(const std::vector<std::string>& cards) {
  // The rows may have changed since the report was computed, so its cards are checked against
  // those shown now.
  std::set<std::string> shown_ids;
  for (const auto& row : model_.rows().shown()) shown_ids.insert(row.id);
  std::vector<std::string> kept;
  for (const auto& card : cards)
    if (shown_ids.contains(card)) kept.push_back(card);
  if (kept.empty()) return;
  const auto held = model_.hold_parts();
  // Hiding the pane also cancels a computation under way; the selection and the reveal follow,
  // once the rows have their place back.
  set_shown(false);
  model_.set_selected_cards(std::set<std::string>(kept.begin(), kept.end()));
  model_.chosen().reveal(kept.front());
  model_.writing().set_status(phrases::multi_chosen(static_cast<std::int64_t>(kept.size())));
}

void SourceStatistics::choose_positions(const Statistics::CardPositions& positions) {
  // Before the first report, or after forget, report_cards is empty: the positions give no ids and
  // the pane stays as it is.
  choose_cards(card_ids(positions, report_cards()));
}

}  // namespace quillex::app
