#pragma once

#include <optional>
#include <string_view>

namespace quillex::embedded {

// The bytes of a document of the shared/ folder compiled into the core, by its path in that folder
// ("strings/fr.json"); nothing for a name that is not embedded. The bytes live for the whole process.
std::optional<std::string_view> document(std::string_view name);

}  // namespace quillex::embedded
