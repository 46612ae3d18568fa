#pragma once

// The lines of a new collection made of a Delicious Library 3 library as read: one family per kind of
// medium, the mapped fields that the library fills, one card per medium with its values and list items,
// one simple list per shelf with its members. What does not convert is left out; it never fails.
//
//   auto [model, cards] = lines::lines(library, mapping, images, "fr", std::nullopt, at, by);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "import/image_naming.hpp"
#include "import/reader.hpp"
#include "json/value.hpp"
#include "library3/mapping.hpp"
#include "library3/read.hpp"

namespace quillex::import::delicious::lines {

// The value a field takes from a medium: a text, a number, true, a loan object or a list of texts
// (a "tags" field); nothing when the medium gives none. `images` names the written covers by `pk`.
std::optional<json::Value> value_of(const read::Medium& medium, const mapping::Field& field,
                                    const ImageNames& images, std::optional<std::int64_t> zone);

// The family id of a kind the mapping does not name: "type-" and its letters and digits in lower case.
std::string other_family_id(std::string_view kind);

// Media from which the cards are made in runs at once, a run a processor up to four.
inline constexpr std::size_t media_per_run = 4096;

// `model` holds "families", "fields" and "lists"; `cards` holds "cards", "values", "items" and
// "listMembers". Every line is stamped with `at` and `by`; dates become days at `zone` (seconds east of
// UTC), or in the system's zone without one. The lines are those of one run whatever `run_media`.
SourceLines lines(const read::Read& library, const mapping::Mapping& mapping, const ImageNames& images,
                  std::string_view language, std::optional<std::int64_t> zone, std::string_view at,
                  std::string_view by, std::size_t run_media = media_per_run);

// Media whose cards make one part of the lines given in parts.
inline constexpr std::size_t media_per_part = 256;

// The same lines in parts, each given to `take` as it comes: the cards of `part_media` media at a time with
// their values and items, packed, then the model and the shelves' members, which only every card tells.
// False when `take` refused a part, which ends them; nothing, before any part, when two media would make
// one card, which only the whole lines make once.
std::optional<bool> lines_in_parts(const read::Read& library, const mapping::Mapping& mapping,
                                   const ImageNames& images, std::string_view language,
                                   std::optional<std::int64_t> zone, std::string_view at, std::string_view by,
                                   const std::function<bool(SourceLines&&)>& take,
                                   std::size_t part_media = media_per_part);
// The same, each part's covers named by `names_of` as the part is made: its media's keys in, their covers'
// names out, or none to end the parts there (false).
std::optional<bool> lines_in_parts_as_named(const read::Read& library, const mapping::Mapping& mapping,
                                            const Reader::PartNames& names_of, std::string_view language,
                                            std::optional<std::int64_t> zone, std::string_view at,
                                            std::string_view by,
                                            const std::function<bool(SourceLines&&)>& take,
                                            std::size_t part_media = media_per_part);

}  // namespace quillex::import::delicious::lines
