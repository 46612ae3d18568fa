// The application's reader of a list of rows on outside bytes: read in bulk and element by element, the two
// must agree, on the rows read and where they end, or on the refusal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace {

using namespace quillex::bridge;

struct Outcome {
  std::optional<BindingError::Case> refusal;
  std::vector<ListRow> rows;
  std::size_t left = 0;
  bool operator==(const Outcome&) const = default;
};

template <class Read>
Outcome outcome(const std::uint8_t* data, std::size_t size, Read read_rows) {
  Outcome out;
  BufferReader in({data, size});
  try {
    read_rows(in, out.rows);
    out.left = in.remaining();
  } catch (const BindingError& error) {
    out.refusal = error.kind();
    out.rows.clear();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome bulk =
      outcome(data, size, [](BufferReader& in, std::vector<ListRow>& rows) { read(in, rows); });
  const Outcome by_element = outcome(data, size, [](BufferReader& in, std::vector<ListRow>& rows) {
    const std::size_t count = in.count();
    for (std::size_t i = 0; i < count; ++i) read(in, rows.emplace_back());
  });
  if (!(bulk == by_element)) {
    std::fputs("bridge rows: the bulk reader and the element reader disagree\n", stderr);
    std::abort();
  }
  return 0;
}
