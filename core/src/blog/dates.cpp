// The day of a post: RFC 822 dates as RSS writes them, taken to the day in UTC.
#include <array>
#include <cctype>
#include <cstdint>

#include "blog/blog.hpp"
#include "instant/instant.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::blog {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The words of a text between runs of Unicode White_Space.
std::vector<std::string_view> date_words(std::string_view text) {
  // The words are views into `text` and live no longer than it does. While `start` is npos no word
  // is open, so a run of several blanks gives no empty words.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform_text::utf8::decode(text, at);
    const bool blank = platform_text::unicode::is_white_space(decoded.scalar);
    if (blank && start != std::string_view::npos) {
      words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = at;
    }
    at += decoded.length;
  }
  // A word that reaches the end of the text has no blank after it to close it, so it is added
  // here.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::optional<std::int64_t> month_number(std::string_view word) {
  static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the three-letter forms are read, in either case: "MAR" is found at index 2 and gives 3,
  // while "June" gives nothing.
  if (word.size() != 3) return std::nullopt;
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t at = 0; at < months.size(); ++at)
    if (months[at] == lower) return static_cast<std::int64_t>(at + 1);
  return std::nullopt;
}

// The word must be four characters long, a leading sign being one of them. "2024" reads, and "24"
// gives nothing.
std::optional<std::int64_t> year_number(std::string_view word) {
  if (word.size() != 4) return std::nullopt;
  const bool signed_year = word[0] == '+' || word[0] == '-';
  for (std::size_t at = signed_year ? 1 : 0; at < 4; ++at)
    if (!is_ascii_digit(word[at])) return std::nullopt;
  return platform_text::parse_i64(word);
}

// Seconds are not kept: zones are whole minutes, so seconds cannot move a time to another day.
struct DayTime {
  std::int64_t hour = 0;
  std::int64_t minute = 0;
};

// Takes hour:minute or hour:minute:second. The seconds have to read as a number but their range is
// not tested, so a leap second such as 23:59:60 passes.
std::optional<DayTime> time_of_day(std::string_view word) {
  std::vector<std::optional<std::int64_t>> pieces;
  for (const std::string_view piece : platform_text::ns_components(word, ":"))
    pieces.push_back(platform_text::parse_i64(piece));
  if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
  for (const auto& piece : pieces)
    if (!piece) return std::nullopt;
  if (*pieces[0] < 0 || *pieces[0] > 23 || *pieces[1] < 0 || *pieces[1] > 59) return std::nullopt;
  return DayTime{*pieces[0], *pieces[1]};
}

}  // namespace

std::optional<long long> zone_minutes(std::string_view zone) {
  if (zone.starts_with('+') || zone.starts_with('-')) {
    if (zone.size() != 5) return std::nullopt;
    for (std::size_t at = 1; at < 5; ++at)
      if (!is_ascii_digit(zone[at])) return std::nullopt;
    // The digits are two of hours and two of minutes: "+0530" gives 0 + 300 + 30 + 0 = 330, and
    // "-0330" gives -210.
    const long long minutes =
        (zone[1] - '0') * 600 + (zone[2] - '0') * 60 + (zone[3] - '0') * 10 + (zone[4] - '0');
    return zone[0] == '-' ? -minutes : minutes;
  }
  struct Named {
    std::string_view name;
    long long minutes;
  };
  static constexpr std::array<Named, 8> american = {{{"est", -300},
                                                     {"edt", -240},
                                                     {"cst", -360},
                                                     {"cdt", -300},
                                                     {"mst", -420},
                                                     {"mdt", -360},
                                                     {"pst", -480},
                                                     {"pdt", -420}}};
  // Names are matched in lower case, and a character that is not a letter refuses the zone. A name
  // of letters outside the table, such as "GMT" or "Z", counts as UTC and gives 0, as does an
  // empty zone.
  std::string lower;
  for (const char c : zone) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const Named& named : american)
    if (named.name == lower) return named.minutes;
  return 0;
}

// "Mon, 01 Jan 2024 00:30:00 +0200" gives "2023-12-31". What stands before the comma is dropped
// unread, so the weekday is not compared with the date.
std::optional<std::string> day_of(std::string_view date) {
  std::string_view rest = trimmed(date);
  if (const std::size_t comma = rest.find(','); comma != std::string_view::npos)
    rest.remove_prefix(comma + 1);
  const std::vector<std::string_view> words = date_words(rest);
  // Day, month, year and time are required. The zone may be absent, which means UTC, and words
  // after it are ignored.
  if (words.size() < 4) return std::nullopt;
  const auto day = platform_text::parse_i64(words[0]);
  const auto month = month_number(words[1]);
  const auto year = year_number(words[2]);
  const auto time = time_of_day(words[3]);
  const auto zone = zone_minutes(words.size() > 4 ? words[4] : "+0000");
  if (!day || !month || !year || !time || !zone) return std::nullopt;
  // The date is turned into a day count and back, and must return unchanged. This refuses days
  // that the month does not have, such as 31 Feb, without a table of month lengths.
  const std::int64_t days = instant::days_from_civil(*year, *month, *day);
  if (instant::civil_from_days(days) != instant::Civil{*year, *month, *day}) return std::nullopt;
  // The zone is east of UTC, so it is subtracted: 00:30 at +0200 is 30 - 120 = -90 minutes, which
  // falls in the day before.
  const std::int64_t minutes = days * 1440 + time->hour * 60 + time->minute - *zone;
  // Division in C++ rounds toward zero, but a time before day 0 belongs to the earlier day. For
  // -90 minutes this gives -((90 + 1439) / 1440) = -1, where plain division would give 0. Exactly
  // -1440 also gives -1.
  const std::int64_t utc_days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  const instant::Civil civil = instant::civil_from_days(utc_days);
  return instant::day_text(civil.year, civil.month, civil.day);
}

}  // namespace quillex::blog
