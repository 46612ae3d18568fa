#pragma once

// The statistics of the source a window shows: which fields each measure reads, the computation of the
// core's report over the rows shown (off the main thread, the latest request only), and what the pane
// draws from it: the report, the bars of fields to fill in, a generation, the time taken and a status.
//
//   auto& statistics = model.part<SourceStatistics>();
//   statistics.set_shown(true);              // the pane takes the panes' place and computes at once
//   statistics.choose_period(Period::ThisYear);
//   statistics.choose_positions(month.cards);  // leaves the pane for the rows of the month's cards
//
// A computation starts when the pane is shown, when the rows shown change, 0.6 s after the source's content
// was read again (a run of edits computes once) and after a choice of field or period; each cancels the
// one before. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/statistics/shipped_roles.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/values/statistics_values.hpp"
#include "model/roles.hpp"

namespace quillex::app {

namespace Statistics = core_services::Statistics;

// One bar of the card of fields to fill in: the counted fields of one label, over their families.
struct StatisticsFill {
  std::string label;
  std::int64_t filled = 0;
  std::int64_t total = 0;
  bool operator==(const StatisticsFill&) const = default;
};

// The ids at the positions of a report's list in the cards the report was computed over, in order; a
// position beyond them is passed over.
std::vector<std::string> card_ids(const Statistics::CardPositions& positions,
                                  const std::vector<std::string>& cards);

enum class StatisticsChange { Report, Status };
using StatisticsChanges = Changes<StatisticsChange>;

class SourceStatistics final : public NoticedPart<StatisticsChange> {
 public:
  using Measure = Statistics::Measure;
  using Period = Statistics::Period;

  // How long a write waits before the statistics follow it.
  static constexpr Milliseconds kAfterWrite{600};

  explicit SourceStatistics(AppModel& model) : model_(model) {}
  void collection_closed() override {
    forget();
    reader_.reset();
    reader_cards_.reset();
    reader_rows_ = {};
  }
  // A new source forgets the figures; the source read again (a card written) computes them once a run of
  // edits has ended, and the rows worked out again at once.
  void source_read(bool same) override {
    if (same)
      compute(kAfterWrite);
    else
      forget();
  }
  void rows_shown() override { compute(Milliseconds(0)); }

  bool shown() const;
  const std::optional<Statistics::Report>& report() const { return report_; }
  // The cards the report was computed over, in the order of the rows then shown: its lists of cards are
  // positions in them.
  const std::vector<std::string>& report_cards() const;
  const std::vector<StatisticsFill>& filled() const { return filled_; }
  std::int64_t generation() const { return generation_; }
  const std::string& status() const { return status_; }
  std::int64_t last_compute() const { return last_compute_; }

  // Shows or hides the pane in place of the panes; nothing without a source or when already so.
  void set_shown(bool shown);
  // Cancels the computation under way, then, when the pane is shown, starts a new one after `after`.
  void compute(Milliseconds after);
  // Another source is shown: no report and the pane hidden.
  void forget();

  // The fields a measure reads: those chosen in the view settings, else one per family by role or type.
  std::vector<Field> fields(Measure measure) const;
  bool has_chosen_fields(Measure measure) const;
  // The labels of the source's fields whose type the measure accepts, each once, in the fields' order.
  std::vector<std::string> offered_labels(Measure measure) const;
  // The ids of the source's fields with the label, the first of each family.
  std::vector<std::string> field_ids(const std::string& label) const;
  // The measure's name in menus and captions.
  static std::string measure_label(Measure measure);
  // Which fields a card of these measures reads, and which measures read none; none when it has no measures.
  std::optional<std::string> caption(const std::vector<Measure>& measures) const;

  Period period() const;
  static std::string period_name(Period period);
  // "Cards in the list" for all, else the report's count out of the rows shown.
  std::string count_text() const;
  // Saves the choice in the view settings and computes again when they changed.
  void choose_period(Period period);
  // The fields of that label for the measure; none goes back to the role's field.
  void choose_fields(Measure measure, const std::optional<std::string>& label);

  // Chooses those of the cards that are shown and leaves the pane for them; nothing when none is shown.
  void choose_cards(const std::vector<std::string>& cards);
  // The same for the cards at these positions of a list of the report.
  void choose_positions(const Statistics::CardPositions& positions);

 private:
  struct Computed {
    Statistics::Report report;
    // The cards the report was computed over, the rows they were taken from, and the base that read them,
    // which keeps them for the next computation over the same rows.
    std::shared_ptr<const std::vector<std::string>> ids;
    RowList rows;
    std::shared_ptr<core_services::CollectionStore> reader;
    std::vector<StatisticsFill> filled;
    std::int64_t milliseconds = 0;
    std::int64_t cards = 0;
  };
  void start();

  AppModel& model_;
  std::optional<Statistics::Report> report_;
  std::shared_ptr<const std::vector<std::string>> cards_;
  // The collection's base as the computations read it, kept from one to the next while the collection is
  // open: opening it again read every card's id anew, 100 to 170 ms at 300,000 cards, where a base kept
  // reads only the ids made since. It keeps the cards of its last computation, `reader_cards_` taken from
  // `reader_rows_`: the same rows asked again send no id and have none looked up (about 300 ms of 300,000
  // cards' ids crossing and found in its number map).
  std::shared_ptr<core_services::CollectionStore> reader_;
  std::shared_ptr<const std::vector<std::string>> reader_cards_;
  RowList reader_rows_;
  std::vector<StatisticsFill> filled_;
  std::int64_t generation_ = 0;
  std::string status_;
  std::int64_t last_compute_ = 0;
  Delayed waiting_;
  Delayed computing_;
};

}  // namespace quillex::app
