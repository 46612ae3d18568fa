#include "sync/batch.hpp"

#include <array>
#include <utility>

#include "json/json.hpp"
#include "sync/codec.hpp"

namespace quillex::sync::batch {

std::string json_of(const model::lines::LineState& state, std::optional<std::span<const std::string>> keys,
                    std::string_view format, std::string_view device_id, std::string_view written_at,
                    std::int64_t version) {
  std::string out;
  out += "{\"deviceId\":";
  quillex::json::write_canonical_text(device_id, out);
  out += ",\"format\":";
  quillex::json::write_canonical_text(format, out);
  out += ",\"state\":";
  state.write_canonical(keys, out);
  out += ",\"version\":";
  quillex::json::write(quillex::json::number(static_cast<double>(version)), out);
  out += ",\"writtenAt\":";
  quillex::json::write_canonical_text(written_at, out);
  out.push_back('}');
  return out;
}

std::string json(const model::lines::LineState& state, std::string_view format, std::string_view device_id,
                 std::string_view written_at, std::int64_t version) {
  return json_of(state, std::nullopt, format, device_id, written_at, version);
}

std::string pack_of(const model::lines::LineState& state, std::optional<std::span<const std::string>> keys,
                    std::string_view format, std::string_view device_id, std::string_view written_at,
                    std::int64_t version) {
  return codec::encode(json_of(state, keys, format, device_id, written_at, version));
}

std::string pack(const model::lines::LineState& state, std::string_view format, std::string_view device_id,
                 std::string_view written_at, std::int64_t version) {
  return pack_of(state, std::nullopt, format, device_id, written_at, version);
}

}  // namespace quillex::sync::batch
