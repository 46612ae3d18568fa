/*
 * Turns whatever a piece of work threw into a `Failure`, and from that decides whether a queued
 * write is tried again and which phrase the window shows. A failure carries a base kind, a system
 * code or neither, never both when made here, and the phrase functions look at the base kind
 * first. The day and duration helpers stand apart: they take instants in milliseconds and read no
 * clock, only the device's time zone.
 */
#include "Quillex5/model/window/window_work.hpp"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

Failure failure_of(std::exception_ptr thrown) {
  try {
    // Handlers are tried in order, so the one for `std::system_error` must stand before the one
    // for its base class `std::exception`, or the error code would be lost.
    std::rethrow_exception(thrown);
  } catch (const bridge::BaseProblem& problem) {
    return {problem.message, problem.kind};
  } catch (const std::system_error& error) {
    // The system's words for what it refused ("Read-only file system"), not those of the call that met it.
    return {error.code().message(), std::nullopt, error.code()};
  } catch (const std::exception& error) {
    return {error.what(), std::nullopt};
  } catch (...) {
    return {"unknown failure", std::nullopt};
  }
}

std::optional<Milliseconds> retry_pause(const Failure& failure, int failures) {
  using Case = bridge::BaseProblem::Case;
  if (!failure.base || *failure.base == Case::Refused || *failure.base == Case::Erased) return std::nullopt;
  constexpr Milliseconds first{2'000};
  constexpr Milliseconds most{60'000};
  Milliseconds pause = first;
  // Failures 1, 2 and 5 give 2, 4 and 32 seconds; the sixth reaches 64 and is cut to 60. Stopping
  // at the cap also keeps a long run of failures from overflowing the pause.
  for (int n = 1; n < failures && pause < most; ++n) pause *= 2;
  return std::min(pause, most);
}

bool of_erased_card(const Failure& failure) { return failure.base == bridge::BaseProblem::Case::Erased; }

std::string failure_phrase(const Failure& failure) {
  using Case = bridge::BaseProblem::Case;
  if (!failure.base)
    return failure.system ? system_phrase(*failure.system) : phrases::text("save.cause.other");
  switch (*failure.base) {
    case Case::Busy:
      return phrases::text("save.cause.busy");
    case Case::Full:
      return phrases::text("save.cause.full");
    case Case::Closed:
      return phrases::text("save.cause.closed");
    case Case::ReadOnly:
      return phrases::text("save.cause.readOnly");
    case Case::MaybeWritten:
      return phrases::text("save.cause.maybeWritten");
    case Case::Erased:
      return phrases::text("save.cause.erased");
    case Case::Refused:
      break;
  }
  return phrases::text("save.cause.refused");
}

std::string reading_phrase(const Failure& failure) {
  using Case = bridge::BaseProblem::Case;
  // An empty `base` equals none of these kinds, so a system failure goes on to `failure_phrase`.
  if (failure.base == Case::Refused || failure.base == Case::MaybeWritten || failure.base == Case::Erased)
    return phrases::text("read.cause.damaged");
  return failure_phrase(failure);
}

std::string system_phrase(const std::error_code& error) {
  using std::errc;
  const auto among = [&](std::initializer_list<errc> codes) {
    return std::ranges::any_of(codes, [&](errc code) { return error == code; });
  };
  // `std::errc` has no name for an exhausted quota, so that condition is built from `EDQUOT` and
  // told as a full disk.
  if (among({errc::no_space_on_device}) ||
      error.default_error_condition() == std::error_condition(EDQUOT, std::generic_category()))
    return phrases::text("save.cause.full");
  if (among({errc::permission_denied, errc::operation_not_permitted, errc::read_only_file_system}))
    return phrases::text("system.cause.denied");
  if (among({errc::no_such_file_or_directory, errc::not_a_directory, errc::is_a_directory}))
    return phrases::text("system.cause.missing");
  return phrases::text("system.cause.failed");
}

std::string today_key(std::int64_t now) {
  // Division rounds toward zero, so an instant before 1970 with a part of a second needs one
  // second less: -1 ms belongs to second -1, not 0.
  const std::time_t seconds = static_cast<std::time_t>(now / 1000 - (now % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&seconds, &local);
  char day[32];  // room for any int year, which the compiler cannot rule out
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return day;
}

std::int64_t next_local_midnight(std::int64_t now) {
  constexpr std::int64_t hour = 3'600'000;
  const std::time_t seconds = static_cast<std::time_t>(now / 1000 - (now % 1000 < 0 ? 1 : 0));
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return now + hour;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // This may give day 32, which `mktime` carries into the next month or year.
  ++local.tm_mday;
  // Whether summer time holds at that midnight is the zone's to say, not the present instant's.
  local.tm_isdst = -1;
  const std::time_t next = std::mktime(&local);
  const auto midnight = static_cast<std::int64_t>(next) * 1000;
  // The answer must lie after `now`, so a failed conversion or a midnight not ahead of it falls
  // back to an hour.
  return next == static_cast<std::time_t>(-1) || midnight <= now ? now + hour : midnight;
}

std::string elapsed_text(std::int64_t since, std::int64_t now) {
  const std::int64_t ms = now - since;
  // 1999 gives "1999 ms" and 2000 gives "2.0 s"; a `since` later than `now` gives a negative count
  // of milliseconds.
  if (ms < 2'000) return std::to_string(ms) + " ms";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

}  // namespace quillex::app
