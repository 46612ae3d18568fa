// The journal, snapshot, day and image paths of the account service, over the account's journal store.

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include "account_service.hpp"
#include "images/names.hpp"
#include "instant/instant.hpp"
#include "journal/content_digest.hpp"
#include "json/json.hpp"

namespace quillex::account_service {

namespace {

// 8 * 1024 * 1024 bytes. The image PUT compares with ">", so a body of exactly this size is still
// taken.
constexpr std::int64_t kLargestImageBytes = 8388608;

// A 200 whose body is the value's canonical JSON text; the JSON answers of the paths below are
// built through it.
Answer json_of(const json::Value& value) {
  return Answer{200, {}, "application/json", json::canonical(value)};
}

Answer done() { return Answer{204, {}, {}, {}}; }

Answer not_found() { return refused(Refusal{404, "not_found", "no such operation", {}, {}}); }

// The body is moved into the answer first and the digest is then taken from answer.body. Hashing
// the parameter after the move would cover whatever the move left behind, not the bytes sent.
Answer digested(std::string body) {
  Answer answer{200, {}, "application/octet-stream", std::move(body)};
  answer.headers.emplace_back(std::string(journal::content_digest::kHeaderName),
                              journal::content_digest::header(answer.body));
  return answer;
}

// Carries a journal error over to HTTP with its own status, code and retry time. An error without
// a message shows its code as the text instead.
Answer refused_cloud(const journal::CloudError& error) {
  return refused(Refusal{
      static_cast<int>(error.status), error.code, error.message.value_or(error.code), error.retry_after, {}});
}

// Lower case only: "0a" passes with a count of 2, "0A" does not. The count also catches a view
// that substr cut short at the end of its text.
bool is_hex(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// "meta" or a collection's version-4 UUID in lower case.
bool is_journal_id(std::string_view id) {
  if (id == "meta") return true;
  // The length is tested first, so the fixed positions read here and on the next line lie inside
  // the text.
  if (id.size() != 36 || id[8] != '-' || id[13] != '-' || id[18] != '-' || id[23] != '-') return false;
  // Position 14 holds the version digit and position 19 the variant digit, so
  // 00000000-0000-4000-8000-000000000000 passes, while the same text with 7 in place of the 8 is
  // refused.
  if (id[14] != '4' || std::string_view("89ab").find(id[19]) == std::string_view::npos) return false;
  return is_hex(id.substr(0, 8), 8) && is_hex(id.substr(9, 4), 4) && is_hex(id.substr(14, 4), 4) &&
         is_hex(id.substr(19, 4), 4) && is_hex(id.substr(24), 12);
}

// Reads a decimal number of at least "lowest", or nothing. Empty text, a sign, a space or a value
// past 64 bits gives nothing; leading zeros are fine, so "007" reads as 7.
std::optional<std::int64_t> whole(std::string_view text, std::int64_t lowest) {
  std::int64_t value = 0;
  // from_chars would take a leading minus, so the digits are checked beforehand.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest) return std::nullopt;
  return value;
}

// Splits at each slash and keeps empty pieces: "journals/meta/close" gives three parts,
// "journals/" gives two with the last one empty, and an empty path gives one empty part. The
// result therefore has at least one element, which lets callers read parts[0] unchecked. The parts
// are views into the path and must not outlive it.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t slash = path.find('/');
    // With no slash left, the count is npos and substr takes the whole rest, which becomes the
    // last part.
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// A binary body whose Content-Digest matches it.
std::optional<Refusal> digest_refusal(const Asked& asked) {
  const auto header = asked.headers.find("content-digest");
  // The header is compared as text with the one computed here, so a different spelling of the same
  // digest is refused too, as is a request without the header. The key is looked up in lower case.
  if (header == asked.headers.end() || header->second != journal::content_digest::header(asked.body)) {
    return Refusal{400, "digest_mismatch", "the body does not match its Content-Digest", {}, {}};
  }
  return std::nullopt;
}

json::Value snapshot_json(const journal::Snapshot& snapshot) {
  return json::object({{"seq", json::Value(snapshot.seq)},
                       {"epoch", json::Value(snapshot.epoch)},
                       {"parts", json::Value(snapshot.parts)}});
}

// One page of a journal. Batch data is binary and JSON holds text, so it travels as base64; the
// numbers of voided batches go in a list of their own under "void".
json::Value listing_json(const journal::JournalListing& page) {
  json::Array batches;
  for (const journal::JournalBatch& batch : page.batches) {
    batches.push_back(json::object({{"seq", json::Value(batch.seq)},
                                    {"deviceId", json::Value(batch.device_id)},
                                    {"data", json::Value(journal::content_digest::base64(batch.data))}}));
  }
  json::Array voided;
  for (const std::int64_t seq : page.voided) voided.push_back(json::Value(seq));
  return json::object({{"batches", json::Value(std::move(batches))},
                       {"void", json::Value(std::move(voided))},
                       {"head", json::Value(page.head)},
                       {"epoch", json::Value(page.epoch)},
                       {"trimmedThrough", json::Value(page.trimmed_through)},
                       {"snapshotSeq", json::Value(page.snapshot_seq)},
                       {"closed", json::Value(page.closed)},
                       {"bytesSinceSnapshot", json::Value(page.bytes_since_snapshot)},
                       {"snapshotBytes", json::Value(page.snapshot_bytes)},
                       {"snapshotWanted", json::Value(page.snapshot_wanted)}});
}

// Each journal with the time a batch last came into it, written to the second.
json::Value states_json(const std::vector<journal::JournalState>& states,
                        const std::function<std::optional<std::int64_t>(const std::string&)>& changed_at) {
  json::Array journals;
  for (const journal::JournalState& state : states) {
    json::Object item{{"id", json::Value(state.id)},
                      {"head", json::Value(state.head)},
                      {"epoch", json::Value(state.epoch)},
                      {"trimmedThrough", json::Value(state.trimmed_through)},
                      {"snapshotSeq", json::Value(state.snapshot_seq)},
                      {"closed", json::Value(state.closed)},
                      {"snapshotWanted", json::Value(state.snapshot_wanted.value_or(false))}};
    // The kept time is in seconds and is multiplied by 1000 for instant::text. The first 19
    // characters, as in YYYY-MM-DDTHH:MM:SS, drop the fraction and the zone, and "Z" is put back.
    // A journal with no noted time has no "changedAt" at all.
    if (const auto at = changed_at(state.id))
      item.emplace("changedAt", json::Value(instant::text(*at * 1000).substr(0, 19) + "Z"));
    journals.push_back(json::Value(std::move(item)));
  }
  return json::object({{"journals", json::Value(std::move(journals))}});
}

// Calls make with the value only when the operation succeeded, so the lambdas passed below needn't
// handle errors. Operations without a value use the overload that follows.
template <class T, class Make>
Answer answer_of(const journal::CloudResult<T>& result, Make make) {
  if (!result) return refused_cloud(result.error());
  return make(*result);
}

// An operation that answers nothing: 204 once it is done.
Answer answer_of(const journal::CloudResult<void>& result) {
  if (!result) return refused_cloud(result.error());
  return done();
}

}  // namespace

// Runs the request first and records it afterwards, so a refused change is not played again at the
// next start. "at" is the time of the change and may be absent; the request is then still
// recorded, but no change time is noted.
Answer AccountService::journal_route(const Asked& asked, const Caller& caller,
                                     std::optional<std::int64_t> at) {
  Answer answer = journal_answer(asked, caller);
  // A change that took is kept by a store that outlives the process; reads and lookups change nothing kept.
  if (!only_reads(asked) && answer.status < 300) {
    journals_->record(
        JournalChange{caller.account.id, caller.device_id, asked.method, asked.path, asked.body, at});
    // Only a POST to journals/ID, which appends a batch, moves the journal's change time. Closing
    // it or sending a snapshot has more parts in its path and leaves the time alone.
    const std::vector<std::string_view> parts = components(asked.path);
    if (at && asked.method == "POST" && parts.size() == 2 && parts[0] == "journals")
      journals_->note_change(caller.account.id, std::string(parts[1]), *at);
  }
  return answer;
}

// Picks the operation by the number of parts, their words and the method, trying the forms in
// turn; what matches none of them ends in the 404. Input is checked before the session is called,
// and the session's result becomes the answer through answer_of.
Answer AccountService::journal_answer(const Asked& asked, const Caller& caller) {
  const std::vector<std::string_view> parts = components(asked.path);
  const std::string& method = asked.method;
  journal::memory::MemorySession session = journals_->session(caller.account.id, caller.device_id);
  // A device that reads or writes its journals syncs: its stamp moves on at most once an hour.
  StoredAccount account = caller.account;
  // The pointer leads into the local copy of the account, because the caller's is const; changing
  // the device there and putting the copy back stores the stamp. With a stamp of 1000 the next
  // write comes at 4600 or later, which spares the store a write on each request. A replay leaves
  // the stamp alone, since no device is syncing then.
  if (StoredDevice* device = account.device(caller.device_id);
      !replaying_ && device && (!device->last_sync_at || now() - *device->last_sync_at >= 3600)) {
    device->last_sync_at = now();
    accounts_->put_account(account);
  }

  if (parts[0] == "images") {
    if (method == "POST" && parts.size() == 2 && parts[1] == "missing") {
      // At most 1000 names in one question; a longer list is refused as a whole.
      auto names = bodies::image_names(asked.body, 1000);
      if (!names) return refused(names.error());
      return answer_of(session.missing(*names), [](const journal::MissingImages& missing) {
        const auto listed = [](const std::set<std::string>& set) {
          json::Array array;
          for (const std::string& name : set) array.push_back(json::Value(name));
          return json::Value(std::move(array));
        };
        return json_of(
            json::object({{"large", listed(missing.large)}, {"thumbnail", listed(missing.thumbnail)}}));
      });
    }
    // From here an image path must be images/NAME/large or images/NAME/thumbnail. A malformed name
    // gets the same 404 as an unknown path.
    if (parts.size() != 3 || !images::is_name(parts[1]) || (parts[2] != "large" && parts[2] != "thumbnail")) {
      return not_found();
    }
    const images::ImageSize size =
        parts[2] == "large" ? images::ImageSize::large : images::ImageSize::thumbnail;
    if (method == "GET") {
      return answer_of(session.get(parts[1], size), [](const std::optional<std::string>& image) {
        // The session can succeed and still hold no image. That is an empty optional rather than
        // an error, and it is turned into a 404 here.
        return image ? digested(*image) : refused(Refusal{404, "not_found", "no such image", {}, {}});
      });
    }
    if (method == "PUT") {
      // The size is tested before the digest, so an oversized body is turned away without being
      // hashed.
      if (static_cast<std::int64_t>(asked.body.size()) > kLargestImageBytes) {
        return refused(Refusal{413, "batch_too_large", "an image has at most 8 MiB", {}, {}});
      }
      if (auto wrong = digest_refusal(asked)) return refused(*wrong);
      return answer_of(session.put(parts[1], size, asked.body));
    }
    return not_found();
  }

  if (parts[0] != "journals") return not_found();
  if (parts.size() == 1) {
    if (method != "GET") return not_found();
    return answer_of(session.journals(), [&](const auto& states) {
      // The states come from the session, but the change times come from the store, which keeps
      // them apart from the journals; the inner lambda joins the two by journal id.
      return json_of(states_json(states, [&](const std::string& journal) {
        return journals_->changed_at(caller.account.id, journal);
      }));
    });
  }
  // A view into asked.path, good for the length of this request. The check below it covers all the
  // journal operations that follow.
  const std::string_view id = parts[1];
  if (!is_journal_id(id)) return refused(bad_request("not a journal id"));
  if (parts.size() == 2 && method == "GET") {
    // Without "after" the page is read from 0. A value that is present but not a whole number is
    // refused instead of being taken as 0.
    std::int64_t after = 0;
    if (const auto given = asked.query.find("after"); given != asked.query.end()) {
      const auto read = whole(given->second, 0);
      if (!read) return refused(bad_request("\"after\" is a seq"));
      after = *read;
    }
    return answer_of(session.read(id, after), [](const auto& page) { return json_of(listing_json(page)); });
  }
  if (parts.size() == 2 && method == "POST") {
    if (auto wrong = digest_refusal(asked)) return refused(*wrong);
    return answer_of(session.append(id, asked.body), [](std::int64_t seq) {
      return json_of(json::object({{"seq", json::Value(seq)}}));
    });
  }
  if (parts.size() == 3 && parts[2] == "close" && method == "POST") {
    return answer_of(session.close(id));
  }
  if (parts.size() == 3 && parts[2] == "snapshot" && method == "GET") {
    return answer_of(session.snapshot(id), [](const std::optional<journal::Snapshot>& snapshot) {
      // A journal without a snapshot is no error: the answer is 204 with no body, unlike a missing
      // image, which is a 404.
      return snapshot ? json_of(snapshot_json(*snapshot)) : done();
    });
  }
  if (parts.size() == 3 && parts[2] == "snapshots" && method == "POST") {
    auto commit = bodies::snapshot_commit(asked.body);
    if (!commit) return refused(commit.error());
    // Must be spelled exactly as in the images upload below, or the names gathered there are not
    // found and stay in the map.
    const std::string images_key = caller.account.id + "/" + std::string(id) + "/" + caller.device_id + "/" +
                                   std::to_string(commit->seq);
    auto committed = session.commit_snapshot(id, commit->seq, commit->epoch, commit->skipped, commit->parts,
                                             commit->digest);
    // The gathered names go only once the commit took. After a refused commit they stay, so the
    // device can send further lists or commit again.
    if (committed) snapshot_images_.erase(images_key);
    return answer_of(committed);
  }
  if (parts.size() == 4 && parts[2] == "days" && method == "GET") {
    const std::string_view day = parts[3];
    // The length comes first so that the indexes and substr stay in range. Year, month and day are
    // then read at 0, 5 and 8; the year may be 0, month and day start from 1.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-' || !whole(day.substr(0, 4), 0) ||
        !whole(day.substr(5, 2), 1) || !whole(day.substr(8, 2), 1)) {
      return refused(bad_request("a day is written YYYY-MM-DD"));
    }
    return answer_of(session.day(id, day), [](const journal::JournalDay& read) {
      return json_of(
          json::object({{"day", json::Value(read.day)},
                        {"lastSeq", json::Value(read.last_seq)},
                        {"snapshot", read.snapshot ? snapshot_json(*read.snapshot) : json::Value()}}));
    });
  }
  // The form is journals/ID/snapshots/SEQ/parts/INDEX, or "images" in place of "parts". Both
  // numbers are read before the word between them, so a bad number gives a 400 even when that word
  // is unknown.
  if (parts.size() == 6 && parts[2] == "snapshots") {
    const auto seq = whole(parts[3], 1);
    const auto index = whole(parts[5], 0);
    if (!seq || !index) return refused(bad_request("a seq from 1 and an index from 0"));
    if (parts[4] == "parts" && method == "GET") {
      return answer_of(session.snapshot_part(id, *seq, *index),
                       [](const std::string& part) { return digested(part); });
    }
    if (parts[4] == "parts" && method == "PUT") {
      if (auto wrong = digest_refusal(asked)) return refused(*wrong);
      return answer_of(session.put_snapshot_part(id, *seq, *index, asked.body));
    }
    if (parts[4] == "images" && method == "PUT") {
      if (auto wrong = digest_refusal(asked)) return refused(*wrong);
      // The body is raw hashes end to end with no separators, so 96 bytes are three names and 40
      // bytes are refused. An empty body passes and adds no names.
      if (asked.body.size() % 32 != 0) return refused(bad_request("image hashes are 32 bytes each"));
      const std::string images_key =
          caller.account.id + "/" + std::string(id) + "/" + caller.device_id + "/" + std::to_string(*seq);
      // The lists of one snapshot gather here across requests. The map is shared by the whole
      // service, so the key names the account, journal, device and seq to keep uploads apart.
      std::set<std::string>& names = snapshot_images_[images_key];
      // Index 0 starts the set afresh, so names from an earlier attempt at the same seq do not
      // linger. The list with index 0 must therefore be sent first; sent later, it would drop
      // those already gathered.
      if (*index == 0) names.clear();
      for (std::size_t at = 0; at < asked.body.size(); at += 32) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string name;
        for (std::size_t i = at; i < at + 32; ++i) {
          // A plain char may be negative, and shifting it would give a negative index into the
          // digits. As an unsigned byte, 0x3f gives 3 and 15, written "3f", so 32 bytes become a
          // name of 64 characters.
          const auto byte = static_cast<unsigned char>(asked.body[i]);
          name += kDigits[byte >> 4];
          name += kDigits[byte & 15];
        }
        names.insert(std::move(name));
      }
      // Hands over all names gathered so far, not just this request's. After lists of two and one
      // different names, the second call passes three.
      return answer_of(session.put_snapshot_images(id, *seq, names));
    }
  }
  return not_found();
}

}  // namespace quillex::account_service
