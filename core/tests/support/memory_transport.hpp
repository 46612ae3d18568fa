/*
 * Routes a request by its method and path to a handler, which calls the session and turns what it
 * gives, or its error, into a response. Journal answers are canonical JSON, a downloaded image is
 * its raw bytes with a digest header, and a refusal keeps the status and code of the session's
 * error. A path that matches no route answers 404. No handler returns `CloudUnreachable`, so a
 * test of a lost connection needs another transport.
 */
#pragma once

// The account service's journal and image requests answered by the in-memory service, as the application's
// transport would carry them to the real one: what a pass over `CloudTransport` needs, in the contract's
// JSON and with its digests. Snapshots are not served (a snapshot read answers that there is none).

#include <charconv>
#include <string>
#include <string_view>

#include "instant/instant.hpp"
#include "journal/content_digest.hpp"
#include "journal/memory.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "services/services.hpp"

namespace quillex::testing {

class MemoryTransport final : public boundary::CloudTransport {
 public:
  explicit MemoryTransport(journal::memory::MemorySession session) : session_(std::move(session)) {}

  std::expected<boundary::CloudResponse, boundary::CloudUnreachable> send(
      const boundary::CloudRequest& request) override {
    const std::string& path = request.path;
    if (request.method == "GET" && path == "journals") return listing();
    // 9 is the length of "journals/": from "journals/j1?after=5" the handler gets "j1?after=5".
    // The view points into `request.path`, so it must not be kept beyond the call.
    if (path.starts_with("journals/")) return journal(request, std::string_view(path).substr(9));
    // Has to come before the general "images/" route, which would take "missing" for an image name
    // without a size and answer 404.
    if (request.method == "POST" && path == "images/missing") return missing(request.body);
    if (path.starts_with("images/")) return image(request, std::string_view(path).substr(7));
    return status(404);
  }

 private:
  using Answer = std::expected<boundary::CloudResponse, boundary::CloudUnreachable>;

  static Answer status(std::uint16_t code) { return boundary::CloudResponse{code, {}, {}}; }
  static Answer json_answer(json::Value value) {
    return boundary::CloudResponse{200, {{"Content-Type", "application/json"}}, json::canonical(value)};
  }
  // Retry-After is sent only when the error has a value for it; the body has the form
  // {"error":{"code":...}}.
  static Answer refused(const journal::CloudError& error) {
    std::vector<boundary::CloudHeader> headers;
    if (error.retry_after) headers.push_back({"Retry-After", std::to_string(*error.retry_after)});
    return boundary::CloudResponse{
        static_cast<std::uint16_t>(error.status), std::move(headers),
        json::canonical(json::object({{"error", json::object({{"code", error.code}})}}))};
  }
  static Answer digested(std::string body) {
    // Taken before the return, since the body is moved into the response there and could no longer
    // be digested.
    std::string digest = journal::content_digest::header(body);
    return boundary::CloudResponse{200, {{"Content-Digest", std::move(digest)}}, std::move(body)};
  }

  Answer listing() {
    auto states = session_.journals();
    json::Array journals;
    for (const journal::JournalState& state : *states) {
      // `snapshotWanted` is written in any case, as false when the state does not say, while
      // `changedAt` below is left out when unknown.
      json::Object item{{"id", json::Value(state.id)},
                        {"head", json::Value(state.head)},
                        {"epoch", json::Value(state.epoch)},
                        {"trimmedThrough", json::Value(state.trimmed_through)},
                        {"snapshotSeq", json::Value(state.snapshot_seq)},
                        {"closed", json::Value(state.closed)},
                        {"snapshotWanted", json::Value(state.snapshot_wanted.value_or(false))}};
      // Cuts the time to whole seconds: the first 19 characters of "2026-03-01T10:00:00.000Z" and
      // a new "Z" give "2026-03-01T10:00:00Z".
      if (state.changed_at) item.emplace("changedAt", json::Value(state.changed_at->substr(0, 19) + "Z"));
      journals.emplace_back(std::move(item));
    }
    return json_answer(json::object({{"journals", json::Value(std::move(journals))}}));
  }

  // `rest` is the path after "journals/". A GET of "j1?after=5" reads a page and one of
  // "j1/snapshot" answers 204; a POST to "j1/close" closes the journal and one to "j1" appends the
  // request body as a batch.
  Answer journal(const boundary::CloudRequest& request, std::string_view rest) {
    const std::size_t query = rest.find("?after=");
    if (request.method == "GET" && query != std::string_view::npos) {
      std::int64_t after = 0;
      // 7 is the length of "?after=". When no number follows, `from_chars` leaves `after`
      // untouched, so the read starts from 0.
      std::from_chars(rest.data() + query + 7, rest.data() + rest.size(), after);
      auto page = session_.read(rest.substr(0, query), after);
      json::Array batches;
      for (const journal::JournalBatch& batch : page->batches) {
        // A batch is packed bytes, which a JSON string cannot carry as they are, hence the base64.
        batches.emplace_back(json::object({{"seq", batch.seq},
                                           {"deviceId", batch.device_id},
                                           {"data", journal::content_digest::base64(batch.data)}}));
      }
      json::Array voided;
      for (std::int64_t seq : page->voided) voided.emplace_back(seq);
      return json_answer(json::object({{"batches", json::Value(std::move(batches))},
                                       {"void", json::Value(std::move(voided))},
                                       {"head", page->head},
                                       {"epoch", page->epoch},
                                       {"trimmedThrough", page->trimmed_through},
                                       {"snapshotSeq", page->snapshot_seq},
                                       {"closed", page->closed},
                                       {"bytesSinceSnapshot", page->bytes_since_snapshot},
                                       {"snapshotBytes", page->snapshot_bytes},
                                       {"snapshotWanted", page->snapshot_wanted}}));
    }
    if (request.method == "POST" && rest.ends_with("/close")) {
      // 6 is the length of "/close", so "j1/close" closes "j1".
      session_.close(rest.substr(0, rest.size() - 6));
      return status(204);
    }
    if (request.method == "GET" && rest.ends_with("/snapshot")) return status(204);
    // Only a bare journal id is appended to; a POST to "j1/other" still has a slash and falls
    // through to the 404.
    if (request.method == "POST" && rest.find('/') == std::string_view::npos) {
      auto seq = session_.append(rest, request.body);
      if (!seq) return refused(seq.error());
      return json_answer(json::object({{"seq", *seq}}));
    }
    return status(404);
  }

  Answer missing(const std::string& body) {
    auto read = json::decode(body);
    std::vector<std::string> names;
    // A body that does not decode, or whose `images` is not an array, leaves the list of names
    // empty instead of failing the request.
    if (const json::Value* images = read ? read->find("images") : nullptr; images && images->as_array()) {
      for (const json::Value& name : *images->as_array()) names.push_back(*name.as_string());
    }
    auto lacking = session_.missing(names);
    // The sets are walked in order, so each list comes out sorted and without duplicates, and a
    // test can compare it as it stands.
    const auto listed = [](const std::set<std::string>& set) {
      json::Array array;
      for (const std::string& name : set) array.emplace_back(name);
      return json::Value(std::move(array));
    };
    return json_answer(
        json::object({{"large", listed(lacking->large)}, {"thumbnail", listed(lacking->thumbnail)}}));
  }

  Answer image(const boundary::CloudRequest& request, std::string_view rest) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return status(404);
    const std::string_view name = rest.substr(0, slash);
    // Only "large" selects the large size; what else follows the slash reads or writes the
    // thumbnail.
    const images::ImageSize size =
        rest.substr(slash + 1) == "large" ? images::ImageSize::large : images::ImageSize::thumbnail;
    // A PUT stores the body under the name and size; every other method that gets here is answered
    // as a read.
    if (request.method == "PUT") {
      auto put = session_.put(name, size, request.body);
      return put ? status(204) : refused(put.error());
    }
    auto got = session_.get(name, size);
    if (!got) return refused(got.error());
    // The result has two layers: the outer one holds a refusal, handled above, and the inner one
    // is empty when there is no such image. Hence the double dereference below, once both are
    // known to be filled.
    if (!*got) return status(404);
    return digested(std::move(**got));
  }

  // The transport keeps no state besides this session, so what one request stores or closes is
  // seen by later ones through it.
  journal::memory::MemorySession session_;
};

}  // namespace quillex::testing
