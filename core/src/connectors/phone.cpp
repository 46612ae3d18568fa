/*
 * Pairs this device with a scanner page through an identifier that carries its own check, asks the
 * relay for scanned codes and makes QR symbols. `web_phone_auth` makes the identifier that goes to
 * both `web_phone` and `phone_codes_with`, and each tests it with `accepted_auth` before building
 * an address. Nothing is kept between calls: the caller holds the identifier and repeats the
 * turns, and duplicate codes are dropped within one answer only.
 */
#include "connectors/phone.hpp"

#include <openssl/evp.h>
#include <qrencode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "connectors/account.hpp"
#include "connectors/catalog.hpp"
#include "connectors/sources.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::phone {

namespace {

// Shared with the scanner page, so that it knows the identifier was made by this program.
constexpr std::string_view kPairing = "qLx5sCaN";
constexpr std::uint32_t kTurnSeconds = 10;
// Counted in bytes: a code of 32 passes, one of 33 is dropped.
constexpr std::size_t kLongestCode = 32;

std::string upper_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 0x3F gives "3F".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

// ASCII only and independent of the locale, unlike `std::isalnum`.
bool is_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A path of the scanner service at `site`, whose own "/" at its end is not doubled.
std::string on_site(std::string_view site, std::string_view path) {
  if (site.ends_with('/')) site.remove_suffix(1);
  return std::string(site) + std::string(path);
}

}  // namespace

std::string phone_check(std::string_view identifier) {
  const std::string text = std::string(identifier) + std::string(kPairing);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
  // MD5 gives 16 bytes, so 32 digits, of which the first five are kept.
  return upper_hex(digest.data(), size).substr(0, 5);
}

std::string web_phone_auth() {
  std::array<std::uint8_t, 16> bytes{};
  account::fill_random(bytes);
  const std::string identifier = upper_hex(bytes.data(), bytes.size());
  return identifier + "_" + phone_check(identifier);
}

// The cut is at the last "_", so an identifier that holds another one fails the test for letters
// and digits. The identifier is hashed as given: changing its case changes the check expected,
// while the check itself may come in either case. Comparing up to both ends refuses a check that
// is too short or too long.
bool accepted_auth(std::string_view auth) {
  const std::size_t cut = auth.rfind('_');
  if (cut == std::string_view::npos || cut == 0) return false;
  const std::string_view identifier = auth.substr(0, cut);
  const std::string_view check = auth.substr(cut + 1);
  if (!std::all_of(identifier.begin(), identifier.end(), is_alphanumeric)) return false;
  const std::string expected = phone_check(identifier);
  return std::equal(check.begin(), check.end(), expected.begin(), expected.end(),
                    [](char a, char b) { return upper(a) == upper(b); });
}

std::optional<WebPhone> web_phone(std::string_view site, std::string_view auth, std::string_view language) {
  if (!accepted_auth(auth)) return std::nullopt;
  std::string page = on_site(site, "/qlx_scan/index.php?auth=") + web::percent_encoded(auth);
  if (!language.empty()) page += "&lang=" + web::percent_encoded(language);
  return WebPhone{std::move(page), 2000, 500};
}

std::expected<std::vector<std::string>, web::WebTrouble> codes_of(std::string_view body) {
  std::expected<json::Read, web::WebTrouble> answer = sources::json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const json::Read* eans = answer->get("eans");
  if (!eans || !eans->as_array()) return std::unexpected(web::WebTrouble::unreadable("no eans"));
  std::vector<std::string> codes;
  for (const json::Read& element : *eans->as_array()) {
    std::string code;
    // A code may come as a number: 9780306406157 becomes the text "9780306406157", without
    // exponent or decimal point.
    if (const std::optional<double> number = element.as_number()) {
      code = json::ecmascript_number(*number);
    } else if (const std::string* text = element.as_string()) {
      code = std::string(platform_text::trim_whitespace(*text));
    } else {
      // An element of another type is passed over without failing the rest.
      continue;
    }
    if (code.empty() || code.size() > kLongestCode ||
        std::find(codes.begin(), codes.end(), code) != codes.end()) {
      continue;
    }
    codes.push_back(std::move(code));
  }
  return codes;
}

// Every failure gives an empty list with its trouble, while success gives no trouble even when the
// list is empty. An identifier that is not accepted is refused before anything is sent.
WebPhoneCodes phone_codes_with(std::string_view site, std::string_view auth, web::WebTransport& transport) {
  if (!accepted_auth(auth)) return {{}, web::WebTrouble::unreadable("not an identifier of the page")};
  web::WebRequest request;
  request.method = "GET";
  request.url = on_site(site, "/qlx_scan/check.php?auth=") + web::percent_encoded(auth);
  request.headers.push_back({"User-Agent", catalog::web_user_agent()});
  request.timeout_seconds = kTurnSeconds;
  std::expected<web::WebResponse, web::WebUnreachable> answer = transport.send(request);
  if (!answer) return {{}, web::WebTrouble{web::WebTrouble::Unreachable{std::move(answer.error().message)}}};
  if (answer->status != 200) return {{}, web::WebTrouble{web::WebTrouble::Failed{answer->status}}};
  std::expected<std::vector<std::string>, web::WebTrouble> codes = codes_of(answer->body);
  if (!codes) return {{}, std::move(codes.error())};
  return {std::move(*codes), std::nullopt};
}

std::optional<WebQr> web_qr(std::string_view text) {
  // `QRcode_encodeString` stops at the first zero byte, so a text that holds one goes with its
  // length through `QRcode_encodeData`. Version 0 lets the library pick the size, and the pointer
  // frees the symbol on every way out.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
      text.find('\0') == std::string_view::npos
          ? QRcode_encodeString(std::string(text).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(text.size()),
                              reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  // A text too long for the largest symbol ends here.
  if (!symbol) return std::nullopt;
  WebQr qr;
  qr.size = static_cast<std::uint32_t>(symbol->width);
  qr.dark.reserve(qr.size * qr.size);
  // Modules come row by row, and the lowest bit of each byte tells whether it is dark. A symbol 21
  // wide gives 441 entries.
  for (std::uint32_t i = 0; i < qr.size * qr.size; ++i) qr.dark.push_back((symbol->data[i] & 1) != 0);
  return qr;
}

}  // namespace quillex::connectors::phone
