/*
 * Writes a LineState as one canonical JSON object and reads it back, plain or raw-deflated. On the
 * way out every writer ends in json_with, which lays the fixed members around the state, and the
 * pack functions hand that text to codec::encode. On the way in, unpack and read_json differ only
 * in how they get the parsed object; read_object does the checks for both. A failure before there
 * is an object is Undecodable, a later one Unreadable or Newer.
 */
#include "sync/batch.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "sync/codec.hpp"

namespace quillex::sync::batch {

// The members are written by hand in sorted name order, which keeps the object canonical, so a new
// member must go in at its sorted place.
std::string json_with(const std::function<void(std::string&)>& write_state, std::size_t state_bytes,
                      std::string_view format, std::string_view device_id, std::string_view written_at,
                      std::int64_t version) {
  std::string out;
  // The 64 covers 56 bytes of names and punctuation, 6 quotes around the three texts and a version
  // of up to two digits; escapes or a longer version may make the string grow.
  out.reserve(state_bytes + format.size() + device_id.size() + written_at.size() + 64);
  out += "{\"deviceId\":";
  quillex::json::write_canonical_text(device_id, out);
  out += ",\"format\":";
  quillex::json::write_canonical_text(format, out);
  out += ",\"state\":";
  write_state(out);
  out += ",\"version\":";
  quillex::json::write(quillex::json::number(static_cast<double>(version)), out);
  out += ",\"writtenAt\":";
  quillex::json::write_canonical_text(written_at, out);
  out.push_back('}');
  return out;
}

std::string json_of(const model::lines::LineState& state, std::optional<std::span<const std::string>> keys,
                    std::string_view format, std::string_view device_id, std::string_view written_at,
                    std::int64_t version) {
  // The 0 sets no room aside for the state, so the string grows as write_canonical appends.
  return json_with([&](std::string& out) { state.write_canonical(keys, out); }, 0, format, device_id,
                   written_at, version);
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

std::uint64_t inflate_limit(std::int64_t batch_text_bytes) {
  constexpr std::uint64_t slack = 65536;
  const std::uint64_t budget = batch_text_bytes < 0 ? 0 : static_cast<std::uint64_t>(batch_text_bytes);
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Tested before the sum, which could wrap for budgets near the int64 maximum. A budget of
  // 1,000,000 gives 2,065,536, a negative one 65,536.
  if (budget > (most - slack) / 2) return most;
  return 2 * budget + slack;
}

namespace {

std::expected<Unpacked, BatchFault> read_object(quillex::json::Read object, std::string_view format,
                                                std::int64_t max_version) {
  const quillex::json::Read* written_format = object.get("format");
  if (!written_format || !written_format->as_string() || *written_format->as_string() != format) {
    return std::unexpected(Unreadable{});
  }
  const quillex::json::Read* version_member = object.get("version");
  const std::optional<double> version = version_member ? version_member->as_number() : std::nullopt;
  // 9.2e18 lies below 2^63, so the cast to int64 is defined. 0, 1.5 and NaN stop here, NaN because
  // it differs from itself.
  if (!version || *version < 1 || *version > 9.2e18 || std::trunc(*version) != *version) {
    return std::unexpected(Unreadable{});
  }
  const auto whole = static_cast<std::int64_t>(*version);
  // Decided before the state is looked at, so a newer version whose state has another shape is
  // still reported as Newer.
  if (whole > max_version) return std::unexpected(Newer{whole});
  std::optional<quillex::json::Read> state = std::move(object).take("state");
  if (!state || !state->as_object()) return std::unexpected(Unreadable{});
  std::optional<model::lines::LineState> lines =
      model::lines::LineState::from_owned(std::move(*state).into_value());
  if (!lines) return std::unexpected(Unreadable{});
  return Unpacked{std::move(*lines), whole};
}

}  // namespace

std::expected<Unpacked, BatchFault> unpack(std::string_view bytes, std::uint64_t limit,
                                           std::string_view format, std::int64_t max_version) {
  std::optional<quillex::json::Read> object = codec::decode(bytes, limit);
  if (!object) return std::unexpected(Undecodable{});
  return read_object(std::move(*object), format, max_version);
}

std::expected<Unpacked, BatchFault> read_json(std::string_view text, std::string_view format,
                                              std::int64_t max_version) {
  std::optional<quillex::json::Read> object = codec::checked(text);
  if (!object) return std::unexpected(Undecodable{});
  return read_object(std::move(*object), format, max_version);
}

}  // namespace quillex::sync::batch
