/*
 * Turns request bodies into checked values, or into a 400 refusal that says what is wrong. A body
 * is first parsed to a JSON object, then its members are read one by one under length and form
 * rules, and the first failure ends the reading. The readers for log in, sign up and reset share
 * the rules for named texts and for the device. Nothing is looked up in a store here, so a value
 * that passes is well formed but may still be refused by the service.
 */
#include "request_body.hpp"

#include <algorithm>

#include "images/names.hpp"
#include "journal/integer_rule.hpp"
#include "json/reader.hpp"

namespace quillex::account_service {

Refusal bad_request(std::string message) { return Refusal{400, "bad_request", std::move(message), {}, {}}; }

namespace bodies {

namespace {

// The one JSON object of a body, or the refusal that says why there is none.
Read<json::Read> object_of(std::string_view body) {
  // The size is tested before parsing, so an oversized body costs no parse.
  if (body.size() > kLargestBody) return std::unexpected(bad_request("the body is too large"));
  std::optional<json::Read> read = json::parse(body);
  if (!read) return std::unexpected(bad_request("the body is not JSON"));
  if (!read->as_object()) return std::unexpected(bad_request("the body is not a JSON object"));
  return std::move(*read);
}

// Reads a text whose length lies between the two bounds, both included. A missing member and one
// of another type get the same refusal. Length is counted in characters, not bytes, so a name in a
// non-Latin script has the same room as a Latin one.
Read<std::string> text_member(const json::Read& object, std::string_view name, std::size_t shortest,
                              std::size_t longest) {
  const json::Read* member = object.get(name);
  const std::string* text = member ? member->as_string() : nullptr;
  if (!text) return std::unexpected(bad_request("\"" + std::string(name) + "\" must be a text"));
  const std::size_t length = characters(*text);
  if (length < shortest || length > longest) {
    return std::unexpected(bad_request("\"" + std::string(name) + "\" has the wrong length"));
  }
  return *text;
}

// Counts bytes, unlike text_member: six digits of another script pass the length test there but
// fail here.
bool is_code(std::string_view text) {
  return text.size() == 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_device_id(std::string_view id) {
  // The length is tested before front(), which needs a text that is not empty. A hyphen may stand
  // anywhere but first.
  if (id.size() < 3 || id.size() > 64 || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// A member by the contract's rule for its name.
Read<std::string> named_text(const json::Read& object, std::string_view name) {
  if (name == "email") {
    auto email = text_member(object, name, 3, 254);
    // The error case falls through to the return, so a wrong length keeps its own message. The "@"
    // is looked for only in a text that was read.
    if (email && email->find('@') == std::string::npos) return std::unexpected(bad_request("not an address"));
    return email;
  }
  // These are passwords the user already has. A new one is read with wider bounds in sign_up and
  // reset, so they must not go through this rule.
  if (name == "password" || name == "current") return text_member(object, name, 1, 512);
  if (name == "code") {
    auto code = text_member(object, name, 6, 6);
    if (code && !is_code(*code)) return std::unexpected(bad_request("a code is six digits"));
    return code;
  }
  // A name with no rule of its own gets this general bound, so a new field that needs another form
  // must have its case above.
  return text_member(object, name, 1, 64);
}

Read<Device> device_of(const json::Read& object) {
  const json::Read* member = object.get("device");
  if (!member || !member->as_object()) return std::unexpected(bad_request("\"device\" must be an object"));
  auto id = text_member(*member, "id", 3, 64);
  if (!id) return std::unexpected(id.error());
  if (!is_device_id(*id)) return std::unexpected(bad_request("not a device id"));
  auto name = text_member(*member, "name", 1, 64);
  if (!name) return std::unexpected(name.error());
  auto platform = text_member(*member, "platform", 1, 16);
  if (!platform) return std::unexpected(platform.error());
  constexpr std::string_view kPlatforms[] = {"mac", "ios", "android", "windows", "linux"};
  // The comparison is exact: "mac" is taken, "Mac" is refused.
  if (std::find(std::begin(kPlatforms), std::end(kPlatforms), *platform) == std::end(kPlatforms)) {
    return std::unexpected(bad_request("not a platform"));
  }
  return Device{std::move(*id), std::move(*name), std::move(*platform)};
}

}  // namespace

// Counts the UTF-8 bytes that begin a character, skipping continuation bytes, whose top two bits
// are 10. "é" is 0xC3 0xA9: 0xC3 & 0xC0 is 0xC0 and counts, 0xA9 & 0xC0 is 0x80 and does not,
// which makes one.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The values come back in the order of the names asked for, so callers read them by position and
// must keep both orders in step.
Read<Texts> texts(std::string_view body, std::initializer_list<std::string_view> names) {
  auto object = object_of(body);
  if (!object) return std::unexpected(object.error());
  Texts read;
  for (const std::string_view name : names) {
    auto value = named_text(*object, name);
    if (!value) return std::unexpected(value.error());
    read.values.push_back(std::move(*value));
  }
  return read;
}

Read<Login> login(std::string_view body) {
  auto object = object_of(body);
  if (!object) return std::unexpected(object.error());
  // texts takes the body and parses it again; the object parsed above serves the device and
  // "replacesDevice". Position 0 is the email and 1 the password.
  auto fields = texts(body, {"email", "password"});
  if (!fields) return std::unexpected(fields.error());
  auto device = device_of(*object);
  if (!device) return std::unexpected(device.error());
  Login login{fields->values[0], fields->values[1], std::move(*device), std::nullopt};
  // An absent member and a null one both mean that no device is replaced; any other value must be
  // a text.
  if (const json::Read* replaces = object->get("replacesDevice"); replaces && !replaces->is_null()) {
    if (!replaces->as_string()) return std::unexpected(bad_request("\"replacesDevice\" must be a text"));
    login.replaces = *replaces->as_string();
  }
  return login;
}

Read<SignUp> sign_up(std::string_view body) {
  auto object = object_of(body);
  if (!object) return std::unexpected(object.error());
  auto email = named_text(*object, "email");
  if (!email) return std::unexpected(email.error());
  // A new password's length is the service's own refusal ("password_invalid"), not a malformed body.
  auto password = text_member(*object, "password", 0, 4096);
  if (!password) return std::unexpected(password.error());
  auto lang = text_member(*object, "lang", 2, 5);
  if (!lang) return std::unexpected(lang.error());
  auto device = device_of(*object);
  if (!device) return std::unexpected(device.error());
  const json::Read* consent = object->get("marketingConsent");
  // Tests whether there is a boolean, not whether it is true: false is a valid answer, while
  // leaving the member out is refused.
  if (!consent || !consent->as_bool())
    return std::unexpected(bad_request("\"marketingConsent\" must be true or false"));
  return SignUp{std::move(*email), std::move(*password), std::move(*lang), std::move(*device),
                *consent->as_bool()};
}

Read<Reset> reset(std::string_view body) {
  auto object = object_of(body);
  if (!object) return std::unexpected(object.error());
  auto fields = texts(body, {"email", "code"});
  if (!fields) return std::unexpected(fields.error());
  // As in sign_up, even an empty new password is read here without a refusal, so its length can be
  // judged by the service.
  auto password = text_member(*object, "password", 0, 4096);
  if (!password) return std::unexpected(password.error());
  auto device = device_of(*object);
  if (!device) return std::unexpected(device.error());
  return Reset{fields->values[0], fields->values[1], std::move(*password), std::move(*device)};
}

Read<SnapshotCommit> snapshot_commit(std::string_view body) {
  auto object = object_of(body);
  if (!object) return std::unexpected(object.error());
  SnapshotCommit commit;
  const auto seq = journal::integer_of(object->get("seq"));
  const auto epoch = journal::integer_of(object->get("epoch"));
  const auto parts = journal::integer_of(object->get("parts"));
  // The missing values are tested first, as comparing needs a value to read. All three start from
  // 1, so 0 is refused.
  if (!seq || !epoch || !parts || *seq < 1 || *epoch < 1 || *parts < 1) {
    return std::unexpected(bad_request("\"seq\", \"epoch\" and \"parts\" must be whole numbers from 1"));
  }
  auto digest = text_member(*object, "digest", 1, 128);
  if (!digest) return std::unexpected(digest.error());
  // Without "skipped", or with null, the set stays empty. One bad item refuses the whole commit.
  if (const json::Read* skipped = object->get("skipped"); skipped && !skipped->is_null()) {
    if (!skipped->as_array()) return std::unexpected(bad_request("\"skipped\" must be a list"));
    for (const json::Read& item : *skipped->as_array()) {
      const auto value = journal::integer_of(&item);
      if (!value || *value < 1) return std::unexpected(bad_request("\"skipped\" holds seqs"));
      commit.skipped.insert(*value);
    }
  }
  commit.seq = *seq;
  commit.epoch = *epoch;
  commit.parts = *parts;
  commit.digest = std::move(*digest);
  return commit;
}

Read<std::vector<std::string>> image_names(std::string_view body, std::int64_t most) {
  // A full request of names is larger than an account body: it has a bound of its own.
  if (static_cast<std::int64_t>(body.size()) > most * 80 + 1024) {
    return std::unexpected(bad_request("the body is too large"));
  }
  std::optional<json::Read> object = json::parse(body);
  if (!object || !object->as_object()) return std::unexpected(bad_request("the body is not a JSON object"));
  const json::Read* listed = object->get("images");
  if (!listed || !listed->as_array()) return std::unexpected(bad_request("\"images\" must be a list"));
  // The count is checked before the names, so an overlong list is refused without looking at its
  // items.
  if (static_cast<std::int64_t>(listed->as_array()->size()) > most) {
    return std::unexpected(bad_request("too many names"));
  }
  std::vector<std::string> names;
  for (const json::Read& item : *listed->as_array()) {
    const std::string* name = item.as_string();
    if (!name || !images::is_name(*name)) return std::unexpected(bad_request("not an image name"));
    // Order and repeats are kept as sent; a caller that needs distinct names must see to it.
    names.push_back(*name);
  }
  return names;
}

}  // namespace bodies
}  // namespace quillex::account_service
