#include "sync/batch.hpp"

#include <array>
#include <utility>

#include "json/json.hpp"
#include "json/reader.hpp"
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

std::expected<model::lines::LineState, Refusal> read_json(std::string_view text, std::string_view format,
                                                          std::int64_t highest_version) {
  const auto damaged = std::unexpected(Refusal::Damaged);
  if (text.find('\0') != std::string_view::npos) return damaged;
  auto root = quillex::json::decode(text);
  if (!root || !root->is_object()) return damaged;
  auto named = quillex::json::text_at(*root, "format");
  if (!named || *named != format) return damaged;
  const quillex::json::Value* version = root->find("version");
  auto whole = version ? version->as_i64() : std::nullopt;
  if (!whole) return damaged;
  if (*whole > highest_version) return std::unexpected(Refusal::Newer);
  quillex::json::Value* state = root->find("state");
  if (state == nullptr) return damaged;
  auto lines = model::lines::LineState::from_owned(std::move(*state));
  if (!lines) return damaged;
  return std::move(*lines);
}

}  // namespace quillex::sync::batch
