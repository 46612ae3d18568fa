#pragma once

// How long a trashed field and a trashed collection stay before they go for good on every device, in whole
// seconds: the "timing" of the synchronisation settings the core embeds ("app/sync.json").

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillex::app {

struct TrashDelays {
  std::int64_t field_seconds = 0;
  std::int64_t collection_seconds = 0;

  // Nothing unless "timing" holds both delays as whole numbers from 0 to below 2^63.
  static std::optional<TrashDelays> from_file(std::string_view bytes);
  // The delays of the embedded document, read once at first use; a document without them stops the
  // application.
  static const TrashDelays& embedded();
};

}  // namespace quillex::app
