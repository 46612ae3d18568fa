#pragma once

// The measurement run's report, "measure.txt" in the data folder: its lines, each step's line judged by the
// median of its tries against the step's limit, and the file rewritten whole after each step, ending with a
// line saying what is still under way until the last write. Its texts are French and never translated: the
// report is read by the people who compare runs, whatever the interface language.
//
//   MeasureReport report(data_folder + "/measure.txt", {header});
//   report.write("… en cours : la démonstration");
//   report.record("trier sur la 1re colonne", {42, 40, 44}, 100, {12, 11, 13});   // "OK  trier …"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillex::app::measure {

// The marker after a recorded step.
inline constexpr const char* kUnderWay = "… en cours";

// The line of a timed step: "OK " when its median (the upper middle for an even count) is at most `limit`,
// else "NON"; the computed part when `computed` is not empty; every time, sorted. `times` is never empty.
std::string step_line(const std::string& label, std::vector<std::int64_t> times, std::int64_t limit,
                      std::vector<std::int64_t> computed);
// The line of a gallery pass from the main thread's gaps: its longest stall and the stalls over 100 ms.
std::string gallery_line(const std::string& name, const std::vector<std::int64_t>& gaps);
// The line of the card pane check: tries, refused heights and the largest share (0 to 1) of main-thread
// time spent while the window was left alone.
std::string card_pane_line(std::int64_t tries, std::int64_t refused, double largest_share);
// The line of a card pane check that could not run, for that reason.
std::string card_pane_refusal(const std::string& reason);

class MeasureReport {
 public:
  MeasureReport(std::string path, std::vector<std::string> lines)
      : path_(std::move(path)), lines_(std::move(lines)) {}

  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& path() const { return path_; }
  void add(std::string line) { lines_.push_back(std::move(line)); }
  // Writes the lines, then the marker when given, each ended by a line feed, replacing the file whole; a
  // failure is ignored and the next write tries again.
  void write(const std::optional<std::string>& marker) const;
  // Adds the step's line and writes the report with the marker of a step done.
  void record(const std::string& label, std::vector<std::int64_t> times, std::int64_t limit,
              std::vector<std::int64_t> computed = {});

 private:
  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace quillex::app::measure
