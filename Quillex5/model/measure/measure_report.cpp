// The report's lines and file.
#include "Quillex5/model/measure/measure_report.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/disk.hpp"

namespace quillex::app::measure {

namespace {

// Sorts the caller's vector in place, so `step_line` can print the tries in order afterwards. The
// index is size / 2: {42, 40, 44} gives 42 and {10, 20, 30, 40} gives 30. The vector must hold at
// least one value.
std::int64_t upper_median(std::vector<std::int64_t>& sorted) {
  std::ranges::sort(sorted);
  return sorted[sorted.size() / 2];
}

// The space after OK makes both verdicts three characters wide, so the labels line up.
std::string verdict(bool passed) { return passed ? "OK " : "NON"; }

constexpr const char* kCardPaneSubject = "fiches posées, barres qui prennent de la place";

}  // namespace

std::string step_line(const std::string& label, std::vector<std::int64_t> times, std::int64_t limit,
                      std::vector<std::int64_t> computed) {
  const std::int64_t median = upper_median(times);
  std::string line = verdict(median <= limit) + " " + label + " : médiane " + std::to_string(median) + " ms";
  if (!computed.empty()) line += ", dont calcul " + std::to_string(upper_median(computed)) + " ms";
  line += " (";
  for (std::size_t i = 0; i < times.size(); ++i) line += (i ? ", " : "") + std::to_string(times[i]);
  return line + " ms ; seuil " + std::to_string(limit) + " ms)";
}

std::string gallery_line(const std::string& name, const std::vector<std::int64_t>& gaps) {
  constexpr std::int64_t limit = 100;
  // `std::ranges::max` needs an element, so an empty list counts as a longest stall of 0. A gap of
  // exactly 100 ms neither fails the line nor counts as over.
  const std::int64_t longest = gaps.empty() ? 0 : std::ranges::max(gaps);
  const auto over = std::ranges::count_if(gaps, [](std::int64_t gap) { return gap > limit; });
  return verdict(longest <= limit) + " " + name + ", 60 couvertures : plus long blocage " +
         std::to_string(longest) + " ms, " + std::to_string(over) + " de plus de 100 ms (seuil 100 ms)";
}

std::string card_pane_line(std::int64_t tries, std::int64_t refused, double largest_share) {
  constexpr std::int64_t threshold = 30;
  // Truncated to a whole percent before the comparison: a share of 0.305 becomes 30 and stays
  // within the threshold.
  const auto percent = static_cast<std::int64_t>(std::trunc(largest_share * 100));
  // Refused heights may equal the tries but not outnumber them: 14 and 14 can pass, 13 tries and
  // 15 refusals cannot.
  const bool passed = percent <= threshold && tries >= 1 && tries >= refused;
  return verdict(passed) + " " + kCardPaneSubject + ", " + std::to_string(tries) + " essais, " +
         std::to_string(refused) + " hauteurs refusées : fil de la fenêtre occupé au plus " +
         std::to_string(percent) + " % (seuil " + std::to_string(threshold) + " %)";
}

std::string card_pane_refusal(const std::string& reason) {
  return std::string("NON ") + kCardPaneSubject + " : " + reason;
}

void MeasureReport::write(const std::optional<std::string>& marker) const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  // The marker goes into the text and not into `lines_`, so the next write leaves it out.
  if (marker) text += *marker + "\n";
  (void)archive::disk::write_for_good(path_, text);
}

void MeasureReport::record(const std::string& label, std::vector<std::int64_t> times, std::int64_t limit,
                           std::vector<std::int64_t> computed) {
  add(step_line(label, std::move(times), limit, std::move(computed)));
  write(kUnderWay);
}

}  // namespace quillex::app::measure
