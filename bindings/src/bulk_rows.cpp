// The rows of a table read in bulk: one pass over the bytes, each count loaded in place rather than byte by
// byte through the reader, each text made once in its final place. The values and the failures are those of
// the generated reader: a count that is negative or that more bytes than remain would have to satisfy is
// refused, as is a text that is not UTF-8, and no room is reserved for more elements than the bytes left can
// hold. A row whose counts are all made of ASCII bytes has its texts checked as one stretch of bytes. A long
// list is read in runs of rows, up to four runs at once: a first pass finds where each run begins and checks
// every count against the bytes, then the texts are checked and made run by run, into the rows the
// application let go last when it kept them (kept_rows.hpp).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"
#include "quillex/bridge/kept_rows.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillex::bridge {

namespace {

// What the smallest row takes: the count of its id and the count of its cells.
constexpr std::size_t least_row_size = 8;
constexpr std::size_t count_size = 4;
// Rows read by one thread at a time; a list of one run is read on the calling thread alone.
constexpr std::size_t run_rows = 8'192;
constexpr std::size_t most_threads = 4;

// The processors this process may run on, read once. A process pinned to a few of them (taskset, a
// container's quota) sees all the machine's in std::thread::hardware_concurrency: helpers beyond what it may
// run on only take turns with the thread that waits for them.
std::size_t processors() {
  static const std::size_t count = [] {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
      return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&allowed)));
#endif
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }();
  return count;
}

class Walk {
 public:
  explicit Walk(std::span<const std::uint8_t> bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // Kept inline: the first pass over a long list is little else.
  [[gnu::always_inline]] std::size_t count() {
    if (left() < count_size) overflow();
    const std::size_t value =
        (std::size_t{at_[0]} << 24) | (std::size_t{at_[1]} << 16) | (std::size_t{at_[2]} << 8) | at_[3];
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) overflow();
    count_bits_ |= at_[0] | at_[1] | at_[2] | at_[3];
    at_ += count_size;
    return value;
  }
  std::string_view text() {
    const std::string_view out = unchecked_text();
    if (!is_utf8({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()})) {
      throw BindingError(BindingError::Case::invalidText);
    }
    return out;
  }
  // A text whose bytes were checked with others around them.
  std::string_view unchecked_text() {
    const std::size_t length = count();
    if (left() < length) overflow();
    const std::string_view out(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return out;
  }
  // Passes over a text, its bytes left unchecked.
  void skip_text() {
    const std::size_t length = count();
    if (left() < length) overflow();
    at_ += length;
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  const std::uint8_t* at() const { return at_; }
  // A walk over the bytes not yet read, its counts not yet seen.
  Walk rest() const { return Walk({at_, left()}); }
  // Whether a byte of a count read so far has its high bit set.
  bool counts_past_ascii() const { return (count_bits_ & 0x80) != 0; }

 private:
  [[noreturn]] static void overflow() { throw BindingError(BindingError::Case::bufferOverflow); }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::uint8_t count_bits_ = 0;
};

// Where the row at the walk ends when its texts can be checked all at once, else none. When no byte of the
// row's counts has its high bit set, every text lies between ASCII bytes or the row's ends, and UTF-8 never
// uses an ASCII byte inside a sequence: the row's bytes are well-formed exactly when each of its texts is.
// A count that goes past the bytes gives none too, so that the row's texts are checked in their order before
// the count is refused.
const std::uint8_t* end_of_plain_row(const Walk& walk) {
  Walk ahead = walk.rest();
  try {
    ahead.skip_text();
    for (std::size_t cells = ahead.count(); cells > 0; --cells) ahead.skip_text();
  } catch (const BindingError&) {
    return nullptr;
  }
  return ahead.counts_past_ascii() ? nullptr : ahead.at();
}

// Reads the row into `row`, a row read before or a new one: its id and cells take the room they have.
void read_row(Walk& walk, ListRow& row) {
  if (const std::uint8_t* end = end_of_plain_row(walk)) {
    const std::uint8_t* start = walk.at();
    if (!is_utf8({start, end})) throw BindingError(BindingError::Case::invalidText);
    row.id = walk.unchecked_text();
    // Every count was checked against the bytes: the cells are as many as said.
    row.cells.resize(walk.count());
    for (std::string& cell : row.cells) cell = walk.unchecked_text();
    return;
  }
  row.id = walk.text();
  const std::size_t cells = walk.count();
  // A count is trusted only as far as the bytes left could hold its cells.
  row.cells.reserve(std::min(cells, walk.left() / count_size));
  for (std::size_t c = 0; c < cells; ++c) {
    if (c < row.cells.size())
      row.cells[c] = walk.text();
    else
      row.cells.emplace_back(walk.text());
  }
  row.cells.resize(cells);
}

// Where each run of rows begins, and the bytes left after the last row.
struct Runs {
  std::vector<const std::uint8_t*> starts;
  std::size_t left = 0;
};

// None when a count goes past the bytes, which the reading row by row then refuses where it meets it, after
// any text before it that is not UTF-8.
std::optional<Runs> runs_of(std::span<const std::uint8_t> bytes, std::size_t count) {
  Runs runs;
  Walk walk(bytes);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      if (i % run_rows == 0) runs.starts.push_back(walk.at());
      walk.skip_text();
      for (std::size_t cells = walk.count(); cells > 0; --cells) walk.skip_text();
    }
  } catch (const BindingError&) {
    return std::nullopt;
  }
  runs.left = walk.left();
  return runs;
}

// Reads the runs into their rows, each thread taking the next run; the first failure met (a text that is not
// UTF-8) stops the runs not yet taken and is thrown. When the system gives no thread, the calling thread
// reads the rest.
void read_runs(std::span<const std::uint8_t> bytes, const Runs& runs, std::vector<ListRow>& values) {
  const std::uint8_t* end = bytes.data() + bytes.size();
  std::atomic<std::size_t> next = 0;
  std::mutex mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t r = next++; r < runs.starts.size(); r = next++) {
      Walk walk({runs.starts[r], end});
      const std::size_t last = std::min(values.size(), (r + 1) * run_rows);
      try {
        for (std::size_t i = r * run_rows; i < last; ++i) read_row(walk, values[i]);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        next = runs.starts.size();
      }
    }
  };
  const std::size_t threads = std::min({most_threads, runs.starts.size(), processors()});
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

struct Kept {
  std::mutex mutex;
  std::vector<ListRow> rows;
  std::uint64_t mark = 0;
};

Kept& kept() {
  // Never destroyed: rows may be kept or taken back while the program's statics go.
  static Kept* const kept = new Kept;
  return *kept;
}

// The rows kept, taken out for a list of `count` rows; none when none are kept, or when they are more than
// twice as many: the rows past the list's would be freed by the read, which they would hold back.
std::vector<ListRow> take_kept(std::size_t count) {
  Kept& held = kept();
  const std::lock_guard lock(held.mutex);
  if (held.rows.size() > 2 * count) return {};
  return std::exchange(held.rows, {});
}

}  // namespace

std::uint64_t keep_rows(std::vector<ListRow> rows, std::vector<ListRow>& replaced) {
  Kept& held = kept();
  const std::lock_guard lock(held.mutex);
  replaced = std::exchange(held.rows, std::move(rows));
  return ++held.mark;
}

std::vector<ListRow> take_kept_rows(std::uint64_t mark) {
  Kept& held = kept();
  const std::lock_guard lock(held.mutex);
  if (held.mark != mark) return {};
  return std::exchange(held.rows, {});
}

void read(BufferReader& in, std::vector<ListRow>& values) {
  const std::size_t count = in.count();
  values.clear();
  const std::span<const std::uint8_t> bytes = in.rest();
  if (count > run_rows) {
    if (const auto runs = runs_of(bytes, count)) {
      // Every count fits the bytes: the rows are as many as said, read into rows kept when there are.
      if (std::vector<ListRow> reused = take_kept(count); !reused.empty()) values = std::move(reused);
      values.resize(count);
      read_runs(bytes, *runs, values);
      in.take(bytes.size() - runs->left);
      return;
    }
  }
  Walk walk(bytes);
  values.reserve(std::min(count, bytes.size() / least_row_size));
  for (std::size_t i = 0; i < count; ++i) read_row(walk, values.emplace_back());
  in.take(bytes.size() - walk.left());
}

}  // namespace quillex::bridge
