#pragma once

// The words the older editions named the families of their ready-made models by ("book", "wine" …), with
// the name and icon such a family gets in a new collection.

#include <optional>
#include <string_view>

namespace quillex::import {

struct MaskKind {
  // As the older models wrote it, in French: it names the family in every language but English.
  std::string_view family_name;
  std::string_view icon;
  bool operator==(const MaskKind&) const = default;
};

// The kind whose word is canonically equal to `name` (case and accents count; nothing trimmed).
std::optional<MaskKind> mask_kind(std::string_view name);

}  // namespace quillex::import
