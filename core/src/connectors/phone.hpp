#pragma once

// A phone used as the barcode scanner: the identifier of this device for the scanner page with its check,
// the page's address with the pace of the turns, one turn of the relay, and the QR code of any text. The
// scanner service's address (`site`, "https://scan.example") is the application's setting; its page and its
// relay are the paths "/qlx_scan/index.php" and "/qlx_scan/check.php" on it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/trouble.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::phone {

struct WebPhone {
  std::string page;
  std::uint32_t every_ms = 0;
  std::uint32_t soon_ms = 0;
  bool operator==(const WebPhone&) const = default;
};

struct WebPhoneCodes {
  std::vector<std::string> codes;
  std::optional<web::WebTrouble> trouble;
};

struct WebQr {
  std::uint32_t size = 0;
  std::vector<bool> dark;
};

// 32 upper-case hexadecimal digits from the system's randomness, "_" and their check.
std::string web_phone_auth();
// The first five upper-case hexadecimal digits of the MD5 of the identifier and the pairing constant.
std::string phone_check(std::string_view identifier);
// Whether the scanner page takes the identifier: letters and digits, "_", then their check in any case.
bool accepted_auth(std::string_view auth);
std::optional<WebPhone> web_phone(std::string_view site, std::string_view auth, std::string_view language);

// The codes of a relay's answer: its "eans", trimmed, non-empty, at most 32 characters, each once.
std::expected<std::vector<std::string>, web::WebTrouble> codes_of(std::string_view body);
// One turn of the relay, sent straight to the transport: no pacing, no retry.
WebPhoneCodes phone_codes_with(std::string_view site, std::string_view auth, web::WebTransport& transport);

// The QR code at the error correction level M in the smallest version that holds the text.
std::optional<WebQr> web_qr(std::string_view text);

}  // namespace quillex::connectors::phone
