// What catalogue sources and the phone relay answer, as the connectors read it: a record's JSON form read
// and written back, the JSON answers of the sources and their badges, the relay's codes, free-text dates and
// numbers, barcodes, the retry of a busy answer whatever its Retry-After, and an account link's callback,
// token answers and stored account. Every reading gives a value or a
// trouble, never a crash or a long wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connectors/account.hpp"
#include "connectors/barcode.hpp"
#include "connectors/phone.hpp"
#include "connectors/record.hpp"
#include "connectors/sources.hpp"
#include "connectors/web.hpp"
#include "json/json.hpp"

namespace {

using namespace quillex::connectors;

class Replay final : public web::WebTransport {
 public:
  web::WebResponse answer;
  std::expected<web::WebResponse, web::WebUnreachable> send(const web::WebRequest&) override {
    return answer;
  }
};

// Time that passes only by the waits asked, so that the pacing of many runs never piles up: a wait of more
// than 30 seconds is a fault of the retry.
class VirtualTime final : public web::Pause, public web::Clock {
 public:
  void pause(web::Duration duration) override {
    if (duration > std::chrono::seconds(30)) std::abort();
    now_ += duration;
  }
  std::chrono::steady_clock::time_point now() override { return now_; }

 private:
  std::chrono::steady_clock::time_point now_;
};

// The waits of the pacing, which grow when requests are made faster than their host's interval, never slept.
class NoWait final : public web::Pause {
 public:
  void pause(web::Duration) override {}
};

}  // namespace

// The input: one byte choosing the reader, then its text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      const std::optional<quillex::json::Read> value = quillex::json::parse(text);
      const std::optional<record::Record> read = value ? record::Record::from_json(*value) : std::nullopt;
      if (!read) break;
      const std::optional<quillex::json::Read> again =
          quillex::json::parse(quillex::json::canonical(read->to_json()));
      if (!again || record::Record::from_json(*again) != read) std::abort();
      for (const char* key :
           {"title", "date", "genres", "credits.writer", "images.cover", "tracks", "codes"}) {
        (void)read->datum(key, std::nullopt);
      }
      break;
    }
    case 1:
      (void)phone::codes_of(text);
      break;
    case 2:
      (void)sources::date_of(text);
      (void)sources::leading_number(text);
      (void)sources::json_of(text);
      for (const char* kind : {"author", "series"})
        (void)sources::source("bdgest")->badges_found(kind, text, {});
      for (const char* id : {"openlibrary", "tmdb", "discogs", "bdgest"}) {
        const sources::Source& source = *sources::source(id);
        const sources::Ask ask{.category = "book", .key = "k"};
        (void)source.found(text, {std::string("x")}, ask);
        (void)source.found(text, {barcode::Barcode{"9782203001015", "isbn13"}}, ask);
        (void)source.record(text, ask);
      }
      break;
    case 3:
      if (const auto code = barcode::read(text)) (void)code->ean13();
      break;
    case 5: {
      Replay transport;
      transport.answer = {200, {}, std::string(text)};
      NoWait pause;
      const account::WebAccountStart start{"bdgest", "", "c", "http://127.0.0.1:1/callback", "s", "v"};
      (void)account::finish_with(start, text, 0, transport, pause);
      (void)account::finish_with(start, "?state=s&code=c", 0, transport, pause);
      (void)account::refresh_with("bdgest", text, 0, true, transport, pause);
      (void)account::access_token(text);
      break;
    }
    default: {
      Replay transport;
      transport.answer = {429, {{"Retry-After", std::string(text)}}, {}};
      static VirtualTime time;
      (void)web::fetch(transport, {"https://fuzz.test/", {}, std::nullopt}, 15, time, time);
      break;
    }
  }
  return 0;
}
