/*
 * Turns a service answer with a refused status into a CloudError, whichever of the two clients
 * received it. Both refusal_of overloads run one template, which parses the body, reads the error
 * object from it, then adds the status and the wait from the answer itself. The JSON side rests on
 * the members helpers, which report an absent or mistyped member as an empty result instead of
 * failing. No state is kept between calls.
 */
#include "services/cloud_error.hpp"

#include <algorithm>
#include <charconv>

namespace quillex::boundary {

namespace {

// Works on ASCII alone, so the result does not depend on the locale and bytes above 127 pass
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

template <class Header>
std::optional<std::string_view> first_header(std::span<const Header> headers, std::string_view name) {
  for (const Header& h : headers) {
    // The view points into the header's own string, so it must not outlive the answer that holds
    // the headers.
    if (same_name(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // A non-blank character exists here, so the backward search cannot fail. For " 30 " first is 1
  // and the last is 2, giving length 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

template <class Answer>
CloudError refusal(const Answer& answer) {
  const std::optional<json::Read> body = json::parse(answer.body);
  std::optional<CloudError> error = body ? read_error_body(*body) : std::nullopt;
  // Reached both when the body is not JSON and when it is JSON without a readable code.
  if (!error) error = CloudError::of(CloudError::unexpected, 0);
  // Set after the body is read, because either way of making the error leaves the status 0.
  error->status = answer.status;
  if (const auto wait = header(answer.headers, "Retry-After"))
    error->retry_after = retry_after_seconds(*wait);
  return std::move(*error);
}

}  // namespace

std::string CloudError::detail() const {
  std::string text = code;
  // Code "unexpected", status 502 and message "down" give "unexpected (HTTP 502), down".
  if (status > 0) text += " (HTTP " + std::to_string(status) + ")";
  if (message) text += ", " + *message;
  return text;
}

std::optional<std::string_view> header(std::span<const CloudHeader> headers, std::string_view name) {
  return first_header(headers, name);
}

std::optional<std::string_view> header(std::span<const WebHeader> headers, std::string_view name) {
  return first_header(headers, name);
}

std::optional<std::int64_t> retry_after_seconds(std::string_view value) {
  value = trimmed(value);
  std::string_view digits = value;
  // Only one sign is taken off, so "+-5" leaves "-5" and fails the digit test below.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // from_chars accepts a leading minus but no plus, so "+30" must reach it as "30".
  if (value.front() == '+') value.remove_prefix(1);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // A digit string too large for 64 bits passes the digit test and is caught here, as with
  // "9223372036854775808".
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

CloudError refusal_of(const CloudResponse& answer) { return refusal(answer); }

CloudError refusal_of(const WebResponse& answer) { return refusal(answer); }

std::optional<CloudError> read_error_body(const json::Read& value) {
  const json::Read* detail = members::present(value, "error");
  if (!detail || !detail->as_object()) return std::nullopt;
  std::optional<std::string> code = members::text(*detail, "code");
  if (!code) return std::nullopt;
  CloudError error = CloudError::of(*code, 0);
  error.message = members::text(*detail, "message");
  if (members::present(*detail, "devices")) error.devices = read_device_list(*detail);
  return error;
}

std::optional<AccountDevice> read_device(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  AccountDevice device;
  auto id = members::text(value, "id");
  auto name = members::text(value, "name");
  auto platform = members::text(value, "platform");
  auto created_at = members::text(value, "createdAt");
  auto current = members::flag(value, "current");
  // These test whether each member was read, not its value: a device whose "current" is false is
  // still accepted.
  if (!id || !name || !platform || !created_at || !current) return std::nullopt;
  // A missing or null "lastSyncAt" passes and leaves the field empty, while a number there rejects
  // the whole device.
  if (!members::optional(value, "lastSyncAt", device.last_sync_at, members::text)) return std::nullopt;
  device.id = std::move(*id);
  device.name = std::move(*name);
  device.platform = std::move(*platform);
  device.created_at = std::move(*created_at);
  device.current = *current;
  return device;
}

std::optional<std::vector<AccountDevice>> read_device_list(const json::Read& value) {
  const json::Read* listed = members::present(value, "devices");
  if (!listed || !listed->as_array()) return std::nullopt;
  std::vector<AccountDevice> devices;
  for (const json::Read& item : *listed->as_array()) {
    auto device = read_device(item);
    // One unreadable device discards the list, so a caller never gets a shortened one. An empty
    // array still gives an empty list, distinct from nothing.
    if (!device) return std::nullopt;
    devices.push_back(std::move(*device));
  }
  return devices;
}

namespace members {

const json::Read* present(const json::Read& object, std::string_view key) {
  const json::Read* found = object.get(key);
  return found && !found->is_null() ? found : nullptr;
}

std::optional<std::string> text(const json::Read& object, std::string_view key) {
  const json::Read* found = present(object, key);
  if (!found || !found->as_string()) return std::nullopt;
  return *found->as_string();
}

std::optional<bool> flag(const json::Read& object, std::string_view key) {
  const json::Read* found = present(object, key);
  return found ? found->as_bool() : std::nullopt;
}

}  // namespace members

}  // namespace quillex::boundary
