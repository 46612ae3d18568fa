#pragma once

// The core's client of the journal and image part of the account service. One call is one request: it never
// retries, waits or splits. Every answer is outside input: a body that does not read as the contract says
// is the error "unexpected", a downloaded body that fails its digest or name check is "damaged", and an
// error answer becomes the service's code, message and Retry-After.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/http.hpp"
#include "images/names.hpp"
#include "journal/storage.hpp"
#include "json/reader.hpp"

namespace quillex::journal::cloud {

class CloudClient {
 public:
  // The limits bound what the client reads: an answer beyond them is "unexpected".
  CloudClient(Transport& transport, JournalLimits limits) : transport_(transport), limits_(limits) {}

  CloudResult<std::vector<JournalState>> list_journals() const;
  CloudResult<JournalListing> read_journal(std::string_view journal, std::int64_t after) const;
  CloudResult<std::int64_t> append_batch(std::string_view journal, std::string_view batch) const;
  CloudResult<void> close_journal(std::string_view journal) const;
  CloudResult<std::optional<Snapshot>> get_snapshot(std::string_view journal) const;
  CloudResult<void> commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                    const std::set<std::int64_t>& skipped, std::int64_t parts,
                                    std::string_view digest) const;
  CloudResult<JournalDay> read_journal_day(std::string_view journal, std::string_view day) const;
  CloudResult<std::string> get_snapshot_part(std::string_view journal, std::int64_t seq,
                                             std::int64_t index) const;
  CloudResult<void> put_snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index,
                                      std::string_view part) const;
  CloudResult<void> put_snapshot_images(std::string_view journal, std::int64_t seq, std::int64_t index,
                                        std::string_view hashes) const;
  CloudResult<MissingImages> find_missing_images(const std::vector<std::string>& names) const;
  CloudResult<std::optional<std::string>> get_image(std::string_view name, images::ImageSize size) const;
  CloudResult<void> put_image(std::string_view name, images::ImageSize size, std::string_view bytes) const;

 private:
  CloudResult<HttpResponse> request(HttpRequest request, std::initializer_list<std::uint16_t> success) const;
  CloudResult<json::Read> json_answer(const HttpResponse& answer) const;

  Transport& transport_;
  JournalLimits limits_;
};

// The most bytes of one size of one image.
inline constexpr std::int64_t kMaxImageBytes = 8388608;

}  // namespace quillex::journal::cloud
