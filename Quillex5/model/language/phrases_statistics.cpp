// The phrase helpers of the statistics pane.

#include <vector>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::phrases {

namespace {

// The key's text with the count written in the locale and the other values in their places.
std::string stats_counted(std::string_view key, std::int64_t count,
                          std::initializer_list<Value> others = {}) {
  // The named local must outlive the call to fill_places, since the first value is made from it.
  const std::string written = number(count);
  // A vector is needed because an initializer_list cannot grow: the count goes in first, then the
  // caller's values are copied behind it. With no others, the vector holds just the count.
  std::vector<Value> values{{"count", written}};
  values.insert(values.end(), others.begin(), others.end());
  // The text is looked up by the key alone, so 1 and 2 give the same sentence with another number
  // in it. The wording of a key used here has to suit every count.
  return fill_places(text(key), values);
}

}  // namespace

// The milliseconds arrive as finished text; the count is the one value written here.
std::string stats_status(std::int64_t count, std::string_view milliseconds) {
  return stats_counted("stats.status", count, {{"milliseconds", milliseconds}});
}
// Neither number passes through stats_counted, so the caller writes both, and they can be given in
// one style.
std::string stats_read_and_no_field(std::string_view read, std::string_view absent) {
  return filled("stats.readAndNoField", {{"read", read}, {"absent", absent}});
}
std::string stats_all_of_list(std::int64_t count) { return stats_counted("stats.allOfList", count); }
// A count of 1200 is grouped as the locale asks, but a total given as "3400" goes in just so. The
// caller should make the total with number too if the two are to match.
std::string stats_in_period(std::int64_t count, std::string_view total) {
  return stats_counted("stats.inPeriod", count, {{"total", total}});
}
std::string stats_owned_and_wishes(std::int64_t count) {
  return stats_counted("stats.ownedAndWishes", count);
}
std::string stats_estimated(std::int64_t count) { return stats_counted("stats.estimated", count); }
std::string stats_paid_over(std::int64_t count) { return stats_counted("stats.paidOver", count); }
// The sign is not looked at: the caller chooses between stats_gain and stats_loss, and a negative
// count would be written as a negative number.
std::string stats_gain(std::int64_t count) { return stats_counted("stats.gain", count); }
std::string stats_loss(std::int64_t count) { return stats_counted("stats.loss", count); }
std::string stats_month_paid(std::int64_t count, std::string_view label, std::string_view paid) {
  return stats_counted("stats.monthPaid", count, {{"label", label}, {"paid", paid}});
}
std::string stats_years_before(std::int64_t count) { return stats_counted("stats.yearsBefore", count); }
std::string stats_row_choose_help(std::int64_t count, std::string_view label) {
  return stats_counted("stats.rowChooseHelp", count, {{"label", label}});
}
std::string stats_remark_day(std::int64_t count, std::string_view day) {
  return stats_counted("stats.remarkDay", count, {{"day", day}});
}
std::string stats_remark_month(std::string_view month, std::string_view ratio) {
  return filled("stats.remarkMonth", {{"month", month}, {"ratio", ratio}});
}
std::string stats_remark_series(std::string_view series, std::string_view missing) {
  return filled("stats.remarkSeries", {{"series", series}, {"missing", missing}});
}
std::string stats_remark_gain(std::string_view title, std::string_view ratio) {
  return filled("stats.remarkGain", {{"title", title}, {"ratio", ratio}});
}
std::string stats_remark_loan(std::string_view borrower, std::string_view title, std::string_view since) {
  return filled("stats.remarkLoan", {{"borrower", borrower}, {"title", title}, {"since", since}});
}
// Same places as stats_remark_loan with a different key. Whether a loan is late is decided by the
// caller, as the since text is not read here.
std::string stats_remark_loan_late(std::string_view borrower, std::string_view title,
                                   std::string_view since) {
  return filled("stats.remarkLoanLate", {{"borrower", borrower}, {"title", title}, {"since", since}});
}
std::string stats_series_count(std::int64_t count, std::string_view whole) {
  return stats_counted("stats.seriesCount", count, {{"whole", whole}});
}
// The numbers are one ready-made string, while the count is written here on its own. Nothing ties
// the two together, so the caller has to keep them consistent.
std::string stats_missing_list_more(std::int64_t count, std::string_view numbers) {
  return stats_counted("stats.missingListMore", count, {{"numbers", numbers}});
}
std::string stats_people_count(std::int64_t count) { return stats_counted("stats.peopleCount", count); }
std::string stats_lent(std::int64_t count) { return stats_counted("stats.lent", count); }
// Two counts meet in this phrase: the lent one is a number written here, the late one comes as
// text.
std::string stats_lent_late(std::int64_t count, std::string_view late) {
  return stats_counted("stats.lentLate", count, {{"late", late}});
}
std::string stats_choose_lent(std::int64_t count) { return stats_counted("stats.chooseLent", count); }
// A filled count above the total would be written as it stands, since no range is checked.
std::string stats_field_filled(std::int64_t count, std::string_view field, std::string_view total) {
  return stats_counted("stats.fieldFilled", count, {{"field", field}, {"total", total}});
}

}  // namespace quillex::app::phrases
