// The account service's answers as the core's client reads them: whatever the body and headers, every
// reading gives a value or a CloudError, never a crash, and a listing's batches then go through the batch
// reader with its inflate cap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/client.hpp"
#include "sync/batch.hpp"

namespace {

using quillex::journal::cloud::HttpRequest;
using quillex::journal::cloud::HttpResponse;

// Answers every request with the same status, headers and body.
class Replay final : public quillex::boundary::CloudTransport {
 public:
  HttpResponse answer;
  std::expected<HttpResponse, quillex::boundary::CloudUnreachable> send(const HttpRequest&) override {
    return answer;
  }
};

}  // namespace

// The input: one byte for the status, then the header value and the body separated by the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view value = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? rest : rest.substr(split + 1);
  static constexpr std::uint16_t kStatuses[] = {200, 204, 404, 409, 429, 503};
  Replay transport;
  transport.answer.status = kStatuses[data[0] % std::size(kStatuses)];
  transport.answer.headers = {{"Retry-After", std::string(value)},
                              {"Date", std::string(value)},
                              {"Content-Digest", std::string(value)}};
  transport.answer.body = std::string(body);
  quillex::journal::cloud::CloudClient client(transport, quillex::journal::JournalLimits{});

  (void)client.list_journals();
  (void)client.get_snapshot("meta");
  (void)client.read_journal_day("meta", "2026-01-01");
  (void)client.find_missing_images({});
  (void)client.get_snapshot_part("meta", 1, 0);
  (void)client.get_image(std::string(64, 'a'), quillex::images::ImageSize::large);
  (void)client.append_batch("meta", "");
  if (auto page = client.read_journal("meta", 0)) {
    for (const auto& batch : page->batches) {
      (void)quillex::sync::batch::unpack(batch.data, quillex::sync::batch::inflate_limit(4194304),
                                         quillex::sync::batch::kMetaFormat, 1);
    }
  }
  return 0;
}
