#pragma once

// The batch text: the one canonical JSON object in which lines and tombstones leave a base (journal
// batches, snapshot parts, archive line parts), plain or raw-deflated.
//
//   {"deviceId":…,"format":"quillex5.collection","state":{…,"tombstones":{…}},"version":1,"writtenAt":…}

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "json/reader.hpp"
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
// The batch text around a state that `write_state` appends in its canonical JSON form (as
// `LineState::canonical` writes it); `state_bytes`, about what it appends, is room made beforehand.
std::string json_with(const std::function<void(std::string&)>& write_state, std::size_t state_bytes,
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

// The most bytes that inflating one batch or part may give: twice the text budget plus 64 KiB, a negative
// budget counting as none.
std::uint64_t inflate_limit(std::int64_t batch_text_bytes);

// Why a batch cannot be read.
struct Undecodable {};  // does not inflate within the limit, or is not one JSON object
struct Unreadable {};   // an object that is no batch of the expected format
struct Newer {          // a batch of a version above what the reader knows
  std::int64_t version;
};
using BatchFault = std::variant<Undecodable, Unreadable, Newer>;

// The lines of a batch and its version.
struct Unpacked {
  model::lines::LineState state;
  std::int64_t version;
};

// A raw-deflated batch read back, inflating at most `limit` bytes; a version above `max_version` is
// `Newer` whatever the state holds.
std::expected<Unpacked, BatchFault> unpack(std::string_view bytes, std::uint64_t limit,
                                           std::string_view format, std::int64_t max_version);
// The same for a batch text that is not compressed.
std::expected<Unpacked, BatchFault> read_json(std::string_view text, std::string_view format,
                                              std::int64_t max_version);

}  // namespace quillex::sync::batch
