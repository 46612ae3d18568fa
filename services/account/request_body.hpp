#pragma once

// The reader of the JSON bodies that clients send to the local account service. Every body is outside
// input: it must be one JSON object of at most `kLargestBody` bytes whose known members have the contract's
// types and lengths; anything else is refused with a `Refusal` ("bad_request", 400) and the request changes
// nothing. Unknown members are ignored, as the contract asks of the service.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::account_service {

// A refusal as the service answers it: the contract's code, its HTTP status, a developer's message in
// English, and the seconds to wait when there is one.
struct Refusal {
  int status = 400;
  std::string code;
  std::string message;
  std::optional<std::int64_t> retry_after;
  // The canonical JSON of the account's devices, carried by a "device_limit" refusal.
  std::optional<std::string> devices;
};

Refusal bad_request(std::string message);

template <class T>
using Read = std::expected<T, Refusal>;

namespace bodies {

inline constexpr std::size_t kLargestBody = 64 * 1024;

struct Device {
  std::string id;
  std::string name;
  std::string platform;
};

struct Login {
  std::string email;
  std::string password;
  Device device;
  std::optional<std::string> replaces;
};

struct SignUp {
  std::string email;
  std::string password;
  std::string lang;
  Device device;
  bool marketing = false;
};

struct Reset {
  std::string email;
  std::string code;
  std::string password;
  Device device;
};

// The bodies made of texts alone: each member named is required.
struct Texts {
  std::vector<std::string> values;
};

struct SnapshotCommit {
  std::int64_t seq = 0;
  std::int64_t epoch = 0;
  std::set<std::int64_t> skipped;
  std::int64_t parts = 0;
  std::string digest;
};

Read<Login> login(std::string_view body);
Read<SignUp> sign_up(std::string_view body);
Read<Reset> reset(std::string_view body);
// The text members named, in that order. Known names get their contract's rule: "email" an address,
// "code" six digits, "password" and "current" a password to check, anything else a non-empty text.
Read<Texts> texts(std::string_view body, std::initializer_list<std::string_view> names);
Read<SnapshotCommit> snapshot_commit(std::string_view body);
// The image names of a request for missing images, at most `most` of them.
Read<std::vector<std::string>> image_names(std::string_view body, std::int64_t most);

// The number of characters (code points) of a UTF-8 text.
std::size_t characters(std::string_view text);

}  // namespace bodies
}  // namespace quillex::account_service
