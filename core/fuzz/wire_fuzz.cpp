// The core's reader of the interface's wire form on outside bytes: the first byte chooses a type, the rest
// is read as one top-level value of it. A read either fails with an argument's refusal or gives a value that
// writes back to exactly the bytes it was read from (maps aside, whose entries have no order).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/frame.hpp"
#include "boundary/generated/wire_types.hpp"

namespace {

using namespace quillex::boundary;

template <class T>
void read_and_write_back(const std::uint8_t* data, std::size_t size) {
  CallStatus status{0, {0, 0, nullptr}};
  frame::call<void>(&status, [&] {
    frame::OwnedBuffer owned(frame::lower_text({reinterpret_cast<const char*>(data), size}));
    const T value = frame::lift<T>("value", owned);
    ByteBuffer written = frame::lower(value);
    const bool same = written.length == size && (size == 0 || std::memcmp(written.data, data, size) == 0);
    wire::release(written);
    if (!same) {
      std::fputs("wire round trip: the value does not write back to its bytes\n", stderr);
      std::abort();
    }
  });
  if (status.code == 1 || (status.code == 2 && std::strncmp(reinterpret_cast<const char*>(status.error.data),
                                                            "Failed to convert arg 'value':\n", 31) != 0)) {
    std::fputs("wire reader: a failure other than the argument's refusal\n", stderr);
    std::abort();
  }
  wire::release(status.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* rest = data + 1;
  const std::size_t left = size - 1;
  switch (data[0] % 8) {
    case 0:
      read_and_write_back<std::vector<wire::ListRow>>(rest, left);
      break;
    case 1:
      read_and_write_back<wire::SyncEvent>(rest, left);
      break;
    case 2:
      read_and_write_back<wire::PublishProblem>(rest, left);
      break;
    case 3:
      read_and_write_back<wire::CloudResponse>(rest, left);
      break;
    case 4:
      read_and_write_back<wire::ArchiveProblem>(rest, left);
      break;
    case 5:
      read_and_write_back<wire::WebRequest>(rest, left);
      break;
    case 6:
      read_and_write_back<std::optional<wire::ArchiveVolume>>(rest, left);
      break;
    case 7:
      read_and_write_back<std::string>(rest, left);
      break;
  }
  return 0;
}
