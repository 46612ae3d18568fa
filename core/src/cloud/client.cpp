/*
 * Turns each call into one HTTP request and its answer into a typed result or a `CloudError`.
 * Calls pass through `request`, which sorts out transport failures and unwanted statuses. Answers
 * with JSON then go through `json_answer` and the reading helpers at the top, while downloaded
 * bytes go through `digested`. The client changes no state of its own between calls, so the order
 * of calls matters only to the service.
 */
#include "cloud/client.hpp"

#include <algorithm>

#include "instant/instant.hpp"
#include "journal/content_digest.hpp"
#include "journal/integer_rule.hpp"
#include "json/json.hpp"

namespace quillex::journal::cloud {

namespace {

constexpr std::string_view kOctets = "application/octet-stream";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kJpeg = "image/jpeg";

// Both errors carry 200 because they are raised only after `request` has accepted the answer's
// status: the service reported success, but its content cannot be used.
CloudError unexpected() { return CloudError::of("unexpected", 200); }
CloudError damaged() { return CloudError::of("damaged", 200); }

// The digest is computed over `body`, so the caller must send exactly these bytes as the request's
// body.
std::vector<HttpHeader> digest_headers(std::string_view media_type, std::string_view body) {
  return {{"Content-Type", std::string(media_type)},
          {std::string(content_digest::kHeaderName), content_digest::header(body)}};
}

std::vector<HttpHeader> json_headers() { return {{"Content-Type", std::string(kJson)}}; }

std::string journal_path(std::string_view journal) { return "journals/" + std::string(journal); }

std::string image_path(std::string_view name, images::ImageSize size) {
  return "images/" + std::string(name) + "/" + std::string(images::size_word(size));
}

// The rules by which the members of an answer are read; each fails with nothing.
std::optional<bool> flag_of(const json::Read* value) { return value ? value->as_bool() : std::nullopt; }

// The pointer leads into the parsed answer, so callers copy the text while that answer still
// lives.
const std::string* text_of(const json::Read* value) { return value ? value->as_string() : nullptr; }

// An absent or null member means no names and gives an empty set. Anything else that is not an
// array of strings gives nothing, which the caller reports as an error. Repeated names collapse
// into one.
std::optional<std::set<std::string>> names_of(const json::Read* value) {
  std::set<std::string> names;
  if (!value || value->is_null()) return names;
  const json::Read::Array* items = value->as_array();
  if (!items) return std::nullopt;
  for (const json::Read& item : *items) {
    if (!item.as_string()) return std::nullopt;
    names.insert(*item.as_string());
  }
  return names;
}

// An instant to the second ("2026-11-03T08:00:00Z") as a 24-character instant; nothing for anything else.
std::optional<std::string> changed_at_of(const json::Read* value) {
  const std::string* text = text_of(value);
  if (!text || text->size() != 20 || text->back() != 'Z') return std::nullopt;
  // The first 19 characters drop the "Z", and ".000Z" makes them 24: "2026-11-03T08:00:00Z"
  // becomes "2026-11-03T08:00:00.000Z". Parsing that refuses a text that merely has the right
  // length and last letter.
  const auto ms = instant::milliseconds(text->substr(0, 19) + ".000Z");
  if (!ms) return std::nullopt;
  return instant::text(*ms);
}

// Serves both the snapshot call and the snapshot inside a journal day, so the two accept the same
// form. One unreadable number refuses the whole snapshot.
std::optional<Snapshot> snapshot_of(const json::Read& value) {
  const auto seq = integer_of(value.get("seq"));
  const auto epoch = integer_of(value.get("epoch"));
  const auto parts = integer_of(value.get("parts"));
  if (!seq || !epoch || !parts) return std::nullopt;
  return Snapshot{*seq, *epoch, *parts};
}

// The members that a journal's state and a page of it share; false when one does not read.
template <class Record>
bool read_position(const json::Read& value, Record& into) {
  // Every member is read before the first is stored, so `into` is unchanged when this returns
  // false.
  const auto head = integer_of(value.get("head"));
  const auto epoch = integer_of(value.get("epoch"));
  const auto trimmed_through = integer_of(value.get("trimmedThrough"));
  const auto snapshot_seq = integer_of(value.get("snapshotSeq"));
  const auto closed = flag_of(value.get("closed"));
  if (!head || !epoch || !trimmed_through || !snapshot_seq || !closed) return false;
  into.head = *head;
  into.epoch = *epoch;
  into.trimmed_through = *trimmed_through;
  into.snapshot_seq = *snapshot_seq;
  into.closed = *closed;
  return true;
}

std::optional<JournalState> state_of(const json::Read& value) {
  JournalState state;
  const std::string* id = text_of(value.get("id"));
  if (!id || !read_position(value, state)) return std::nullopt;
  // An absent or null flag leaves the field empty, which differs from false. A value of another
  // type refuses the whole state.
  if (const json::Read* wanted = value.get("snapshotWanted"); wanted && !wanted->is_null()) {
    state.snapshot_wanted = wanted->as_bool();
    if (!state.snapshot_wanted) return std::nullopt;
  }
  state.id = *id;
  // Unlike the members above, an unreadable time does not refuse the state; the field just stays
  // empty.
  state.changed_at = changed_at_of(value.get("changedAt"));
  return state;
}

std::optional<JournalListing> listing_of(const json::Read& value) {
  JournalListing listing;
  const json::Read* batches = value.get("batches");
  const json::Read* voided = value.get("void");
  // Both arrays must be there even when they have no elements, so a missing one is not mistaken
  // for an empty page.
  if (!batches || !batches->as_array() || !voided || !voided->as_array()) return std::nullopt;
  for (const json::Read& item : *batches->as_array()) {
    const auto seq = integer_of(item.get("seq"));
    const std::string* device = text_of(item.get("deviceId"));
    const std::string* data = text_of(item.get("data"));
    if (!seq || !device || !data) return std::nullopt;
    // Batches travel as base64 text inside the JSON, and the listing holds the decoded bytes. One
    // batch that does not decode refuses the whole page, so no caller sees a page with a silent
    // gap.
    std::optional<std::string> bytes = content_digest::base64_decode(*data);
    if (!bytes) return std::nullopt;
    listing.batches.push_back({*seq, *device, std::move(*bytes)});
  }
  for (const json::Read& item : *voided->as_array()) {
    const auto seq = integer_of(&item);
    if (!seq) return std::nullopt;
    listing.voided.insert(*seq);
  }
  const auto since = integer_of(value.get("bytesSinceSnapshot"));
  const auto snapshot_bytes = integer_of(value.get("snapshotBytes"));
  // The shared members are read last, into a listing that already has its batches; on failure the
  // whole local listing is dropped.
  if (!since || !snapshot_bytes || !read_position(value, listing)) return std::nullopt;
  listing.bytes_since_snapshot = *since;
  listing.snapshot_bytes = *snapshot_bytes;
  // More lenient than in a journal's state: an absent, null or non-boolean flag counts as false
  // here, because an empty optional does not equal true.
  listing.snapshot_wanted = flag_of(value.get("snapshotWanted")) == true;
  return listing;
}

// A downloaded body checked against its digest header, byte for byte.
CloudResult<std::string> digested(HttpResponse answer) {
  // A missing digest header counts as damage too. The comparison is between header texts: the one
  // received and the one that `content_digest::header` makes from the body, so a digest written in
  // another form fails as well.
  const auto digest = header(answer.headers, content_digest::kHeaderName);
  if (!digest || *digest != content_digest::header(answer.body)) return std::unexpected(damaged());
  return std::move(answer.body);
}

}  // namespace

// Has three outcomes: the answer, when its status is in `success`; a "network" error with status
// 0, when the transport got no answer; or the service's refusal for any other status. Each caller
// therefore lists every status it handles itself, and a 2xx status that is not listed is also an
// error.
CloudResult<HttpResponse> CloudClient::request(HttpRequest request,
                                               std::initializer_list<std::uint16_t> success) const {
  auto answer = transport_.send(request);
  if (!answer) {
    CloudError error = CloudError::of("network", 0);
    // The transport's own message is kept, as the code "network" alone does not tell what went
    // wrong.
    error.message = std::move(answer.error().message);
    return std::unexpected(std::move(error));
  }
  if (std::find(success.begin(), success.end(), answer->status) == success.end()) {
    return std::unexpected(boundary::refusal_of(*answer));
  }
  return std::move(*answer);
}

CloudResult<json::Read> CloudClient::json_answer(const HttpResponse& answer) const {
  // A legitimate answer is within a few pages of batches; anything far beyond is not read at all.
  if (static_cast<std::int64_t>(answer.body.size()) > 64 * limits_.max_batch_bytes + (1 << 20)) {
    return std::unexpected(unexpected());
  }
  std::optional<json::Read> read = json::parse(answer.body);
  if (!read) return std::unexpected(unexpected());
  return std::move(*read);
}

CloudResult<std::vector<JournalState>> CloudClient::list_journals() const {
  auto answer = request({"GET", "journals", {}, {}}, {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  const json::Read* journals = body->get("journals");
  if (!journals || !journals->as_array()) return std::unexpected(unexpected());
  std::vector<JournalState> states;
  for (const json::Read& item : *journals->as_array()) {
    std::optional<JournalState> state = state_of(item);
    // One unreadable state fails the whole list, so a caller never takes a shortened list for the
    // full one.
    if (!state) return std::unexpected(unexpected());
    states.push_back(std::move(*state));
  }
  return states;
}

CloudResult<JournalListing> CloudClient::read_journal(std::string_view journal, std::int64_t after) const {
  auto answer = request({"GET", journal_path(journal) + "?after=" + std::to_string(after), {}, {}}, {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  std::optional<JournalListing> listing = listing_of(*body);
  if (!listing) return std::unexpected(unexpected());
  // The answer's time comes from its header, not from the JSON. A missing header does not fail the
  // read.
  if (const auto date = header(answer->headers, "Date")) listing->date = http_date(*date);
  return std::move(*listing);
}

// The batch goes out as raw bytes, not as the base64 in which `read_journal` gets it back. The
// result is the sequence number from the answer. An "unexpected" error comes after status 200, so
// it does not mean that the service refused the batch.
CloudResult<std::int64_t> CloudClient::append_batch(std::string_view journal, std::string_view batch) const {
  auto answer =
      request({"POST", journal_path(journal), digest_headers(kOctets, batch), std::string(batch)}, {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  const auto seq = integer_of(body->get("seq"));
  if (!seq) return std::unexpected(unexpected());
  return *seq;
}

CloudResult<void> CloudClient::close_journal(std::string_view journal) const {
  // The request has no body, and 204 is the only success, so there is no answer to parse.
  auto answer = request({"POST", journal_path(journal) + "/close", {}, {}}, {204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

CloudResult<std::optional<Snapshot>> CloudClient::get_snapshot(std::string_view journal) const {
  auto answer = request({"GET", journal_path(journal) + "/snapshot", {}, {}}, {200, 204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // No snapshot is a success with an empty optional, distinct from an error. This must come before
  // the parsing, since a 204 has no body and would end as "unexpected".
  if (answer->status == 204) return std::optional<Snapshot>();
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  std::optional<Snapshot> snapshot = snapshot_of(*body);
  if (!snapshot) return std::unexpected(unexpected());
  return snapshot;
}

CloudResult<void> CloudClient::commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                               const std::set<std::int64_t>& skipped, std::int64_t parts,
                                               std::string_view digest) const {
  json::Object members;
  json::Array skipped_seqs;
  // The set yields its numbers in ascending order without repeats, so the array does not depend on
  // how the caller collected them. The numbers pass through `double`, which is exact for integers
  // up to 2^53.
  for (const std::int64_t v : skipped) skipped_seqs.push_back(json::number(static_cast<double>(v)));
  // This digest is a member that the caller supplies, unlike the header that uploads of bytes get:
  // `json_headers` adds no digest of the request itself.
  members.emplace("digest", json::Value(std::string(digest)));
  members.emplace("epoch", json::number(static_cast<double>(epoch)));
  members.emplace("parts", json::number(static_cast<double>(parts)));
  members.emplace("seq", json::number(static_cast<double>(seq)));
  members.emplace("skipped", json::Value(std::move(skipped_seqs)));
  auto answer = request({"POST", journal_path(journal) + "/snapshots", json_headers(),
                         json::canonical(json::Value(std::move(members)))},
                        {204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

CloudResult<JournalDay> CloudClient::read_journal_day(std::string_view journal, std::string_view day) const {
  auto answer = request({"GET", journal_path(journal) + "/days/" + std::string(day), {}, {}}, {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  const std::string* day_text = text_of(body->get("day"));
  const auto last_seq = integer_of(body->get("lastSeq"));
  if (!day_text || !last_seq) return std::unexpected(unexpected());
  JournalDay read{*day_text, *last_seq, std::nullopt};
  // A day without a snapshot, absent or null, is a valid answer. One that is present but
  // unreadable fails the call, so it cannot pass for a day that has none.
  if (const json::Read* snapshot = body->get("snapshot"); snapshot && !snapshot->is_null()) {
    read.snapshot = snapshot_of(*snapshot);
    if (!read.snapshot) return std::unexpected(unexpected());
  }
  return read;
}

CloudResult<std::string> CloudClient::get_snapshot_part(std::string_view journal, std::int64_t seq,
                                                        std::int64_t index) const {
  auto answer = request(
      {"GET",
       journal_path(journal) + "/snapshots/" + std::to_string(seq) + "/parts/" + std::to_string(index),
       {},
       {}},
      {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Checked before the digest, so a part that is too large is "unexpected" and is never hashed. A
  // part of exactly `max_batch_bytes` passes.
  if (static_cast<std::int64_t>(answer->body.size()) > limits_.max_batch_bytes)
    return std::unexpected(unexpected());
  return digested(std::move(*answer));
}

CloudResult<void> CloudClient::put_snapshot_part(std::string_view journal, std::int64_t seq,
                                                 std::int64_t index, std::string_view part) const {
  // Uses the same path as `get_snapshot_part`, so the same `seq` and `index` name the part in both
  // directions.
  auto answer = request(
      {"PUT", journal_path(journal) + "/snapshots/" + std::to_string(seq) + "/parts/" + std::to_string(index),
       digest_headers(kOctets, part), std::string(part)},
      {204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

CloudResult<void> CloudClient::put_snapshot_images(std::string_view journal, std::int64_t seq,
                                                   std::int64_t index, std::string_view hashes) const {
  // The path differs from a part's only in "images" for "parts", so the same `seq` and `index` can
  // be used for both without a clash. The hashes are sent as raw bytes with their digest.
  auto answer = request(
      {"PUT",
       journal_path(journal) + "/snapshots/" + std::to_string(seq) + "/images/" + std::to_string(index),
       digest_headers(kOctets, hashes), std::string(hashes)},
      {204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

CloudResult<MissingImages> CloudClient::find_missing_images(const std::vector<std::string>& names) const {
  json::Array listed;
  // Names are sent in the caller's order, repeats included; the answer's names come back as sets.
  for (const std::string& name : names) listed.emplace_back(name);
  json::Object members;
  members.emplace("images", json::Value(std::move(listed)));
  auto answer = request(
      {"POST", "images/missing", json_headers(), json::canonical(json::Value(std::move(members)))}, {200});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto body = json_answer(*answer);
  if (!body) return std::unexpected(std::move(body.error()));
  // The two sizes are told apart because an image can lack one and have the other. A size left out
  // of the answer means that none is missing in it.
  auto large = names_of(body->get("large"));
  auto thumbnail = names_of(body->get("thumbnail"));
  if (!large || !thumbnail) return std::unexpected(unexpected());
  return MissingImages{std::move(*large), std::move(*thumbnail)};
}

CloudResult<std::optional<std::string>> CloudClient::get_image(std::string_view name,
                                                               images::ImageSize size) const {
  // 404 is listed as a success so that an image the service does not have comes back as an empty
  // optional and not as an error.
  auto answer = request({"GET", image_path(name, size), {}, {}}, {200, 404});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Comes before the checks below, because the body of a 404 is not an image and would fail them.
  if (answer->status == 404) return std::optional<std::string>();
  if (static_cast<std::int64_t>(answer->body.size()) > kMaxImageBytes) return std::unexpected(unexpected());
  auto body = digested(std::move(*answer));
  if (!body) return std::unexpected(std::move(body.error()));
  // A large image's name follows from its bytes, so a body that passes its digest but belongs to
  // another name is still "damaged". For other sizes the name cannot be compared this way, and the
  // digest is the only check of content.
  if (size == images::ImageSize::large && images::name_of(*body) != name) return std::unexpected(damaged());
  return std::optional<std::string>(std::move(*body));
}

CloudResult<void> CloudClient::put_image(std::string_view name, images::ImageSize size,
                                         std::string_view bytes) const {
  auto answer =
      request({"PUT", image_path(name, size), digest_headers(kJpeg, bytes), std::string(bytes)}, {204});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

}  // namespace quillex::journal::cloud
