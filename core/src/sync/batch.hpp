#pragma once

// The batch text: the one canonical JSON object in which lines and tombstones leave a base (journal
// batches, snapshot parts, archive line parts), plain or raw-deflated.
//
//   {"deviceId":…,"format":"quillex5.collection","state":{…,"tombstones":{…}},"version":1,"writtenAt":…}

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/lines.hpp"

namespace quillex::sync::batch {

// The format of the lines of one collection, and that of the meta journal (the list of collections).
inline constexpr std::string_view kCollectionFormat = "quillex5.collection";
inline constexpr std::string_view kMetaFormat = "quillex5.meta";

// The rank of a table in sending order, kept beside the line state that sorts by it.
using model::lines::table_rank;

// The batch text of the state, or of the part of it that the "table/id" keys name.
std::string json_of(const model::lines::LineState& state, std::optional<std::span<const std::string>> keys,
                    std::string_view format, std::string_view device_id, std::string_view written_at,
                    std::int64_t version);
// The batch text of the whole state.
std::string json(const model::lines::LineState& state, std::string_view format, std::string_view device_id,
                 std::string_view written_at, std::int64_t version);

// The same texts, raw-deflated.
std::string pack_of(const model::lines::LineState& state, std::optional<std::span<const std::string>> keys,
                    std::string_view format, std::string_view device_id, std::string_view written_at,
                    std::int64_t version);
std::string pack(const model::lines::LineState& state, std::string_view format, std::string_view device_id,
                 std::string_view written_at, std::int64_t version);

// Why a batch text was not read: damaged (a zero byte, not UTF-8, not an object, another format, a version
// that is not a whole number, a state that is not one), or of a version above the highest asked.
enum class Refusal { Damaged, Newer };

// The lines and tombstones of a batch text of the format, of a version up to `highest_version`.
std::expected<model::lines::LineState, Refusal> read_json(std::string_view text, std::string_view format,
                                                          std::int64_t highest_version);

}  // namespace quillex::sync::batch
