#pragma once

// The purge of a collection's image folder: every image file that no stored text of the base names is
// removed, with the temporary files that a killed write left. It reads the base through a read-only
// connection of its own and never writes it. It must run before anything writes into the folder (at launch):
// a write in progress, or an image of a line not yet committed, would be taken for garbage.

#include <optional>
#include <string_view>

#include "images/folder.hpp"

namespace quillex::images::purge {

// What the folder's purge did; nothing, and no file touched, when the base is absent, cannot be read in full
// or holds nothing at all (its images are then the last trace of the collection).
std::optional<folder::ImagesPurged> run(std::string_view base, const folder::ImageFolder& folder);

}  // namespace quillex::images::purge
