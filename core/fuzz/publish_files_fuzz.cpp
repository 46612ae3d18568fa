// The readers of a site folder's own files, "sent.json", "trusted.json" and "published.json", which another
// program may have written: they must never crash, and what they read must read back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "publish/note.hpp"
#include "publish/published.hpp"
#include "publish/trust.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "publish files: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillex::publish::note::Note;
  using quillex::publish::trust::Trusted;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Trusted trusted = Trusted::from_bytes(bytes);
  const Trusted again = Trusted::from_bytes(trusted.bytes());
  if (again.certificates != trusted.certificates || again.host_keys != trusted.host_keys) {
    fault("the written trust store reads as another");
  }
  for (const auto& manifest : {std::optional<std::string>(), std::optional<std::string>("m")}) {
    const Note note = Note::from_bytes(bytes, "folder:/w", manifest);
    if (Note::from_bytes(note.bytes(), "folder:/w", manifest).sent() != note.sent()) {
      fault("the written note reads as another");
    }
  }
  using quillex::publish::published::Published;
  if (const auto record = Published::from_bytes(bytes)) {
    if (Published::from_bytes(record->bytes()) != record) fault("the written record reads as another");
  }
  return 0;
}
