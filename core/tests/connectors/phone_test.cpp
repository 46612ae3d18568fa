/*
 * Checks the link between the application and the scanning page opened on a phone. An identifier
 * with its own check part is made, put into the page's address, drawn as a QR code, and then used
 * to ask for the codes scanned since. The network side runs on scripted answers, so the order in
 * which they are queued is the order of the turns. The QR test goes through an image file and an
 * outside reader, so it needs `zbarimg` installed.
 */
#include "connectors/phone.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "connectors/scripted_transport.hpp"

namespace quillex::connectors::phone {
namespace {

constexpr std::string_view kSite = "https://scan.quillex.app";

TEST(Phone, MakesAndChecksTheDeviceIdentifier) {
  const std::string auth = web_phone_auth();
  // 38 characters are 32 of identifier, an underscore at index 32, and 5 of check from index 33.
  ASSERT_EQ(auth.size(), 38u);
  EXPECT_TRUE(accepted_auth(auth));
  std::string lower = auth;
  // Starting at 33 lowers the check part alone, which is accepted in either case.
  for (std::size_t i = 33; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
  EXPECT_TRUE(accepted_auth(lower));
  std::string wrong = auth;
  // Swapping between '0' and '1' makes sure the last character really changes, whatever it was.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  EXPECT_FALSE(accepted_auth(wrong));
  EXPECT_FALSE(accepted_auth(auth.substr(0, 32)));
  // The check part is right in these three; what counts is the identifier before it. A hyphen or
  // an empty identifier is refused, while a single letter passes, so the length of 32 is not
  // required.
  EXPECT_FALSE(accepted_auth("AB-C_" + phone_check("AB-C")));
  EXPECT_TRUE(accepted_auth("x_" + phone_check("x")));
  EXPECT_FALSE(accepted_auth("_" + phone_check("")));

  const std::optional<WebPhone> page = web_phone(kSite, auth, "fr");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->page.ends_with("/qlx_scan/index.php?auth=" + auth + "&lang=fr"));
  EXPECT_EQ(page->every_ms, 2000u);
  EXPECT_EQ(page->soon_ms, 500u);
  // An empty language leaves the parameter out instead of sending it blank.
  EXPECT_EQ(web_phone(kSite, auth, "")->page.find("&lang="), std::string::npos);
  EXPECT_EQ(web_phone(kSite, wrong, "fr"), std::nullopt);
  EXPECT_EQ(web_phone("https://127.0.0.1:8443/", auth, "")->page,
            "https://127.0.0.1:8443/qlx_scan/index.php?auth=" + auth)
      << "the service's address as the setting gives it, its last \"/\" not doubled";
}

TEST(Phone, ReadsTheCodesOfOneTurn) {
  // The number and the blank-padded text are the same code, kept once; 3 becomes text. The empty
  // text, the object and the 33-character text are skipped without spoiling the rest of the turn.
  EXPECT_EQ(
      codes_of(
          R"({"eans":[9781234567897," 9781234567897 ","",3,{"x":1},"123456789012345678901234567890123"]})"),
      (std::vector<std::string>{"9781234567897", "3"}));
  // An empty list is a normal turn with nothing scanned, whereas an answer without "eans" is
  // unreadable.
  EXPECT_EQ(codes_of(R"({"eans":[]})"), std::vector<std::string>{});
  EXPECT_EQ(codes_of(R"({"codes":[]})").error(), web::WebTrouble::unreadable("no eans"));

  const std::string auth = web_phone_auth();
  testing::ScriptedTransport transport;
  transport.then(200, R"({"eans":["12345670"]})");
  transport.then(404);
  transport.then_unreachable("offline");
  // Each turn sends one request and reports its trouble without a retry, so three turns use up the
  // three answers.
  const WebPhoneCodes first = phone_codes_with(kSite, auth, transport);
  EXPECT_EQ(first.codes, (std::vector<std::string>{"12345670"}));
  EXPECT_EQ(first.trouble, std::nullopt);
  EXPECT_EQ(phone_codes_with(kSite, auth, transport).trouble,
            (web::WebTrouble{web::WebTrouble::Failed{404}}));
  EXPECT_EQ(phone_codes_with(kSite, auth, transport).trouble,
            (web::WebTrouble{web::WebTrouble::Unreachable{"offline"}}));
  ASSERT_EQ(transport.sent.size(), 3u);
  EXPECT_EQ(transport.sent[0].method, "GET");
  EXPECT_EQ(transport.sent[0].timeout_seconds, 10u);
  EXPECT_EQ(transport.sent[0].headers.size(), 1u);
  EXPECT_TRUE(transport.sent[0].url.ends_with("/qlx_scan/check.php?auth=" + auth));
  // A bad identifier is stopped before the transport, so the count of requests stays at three.
  EXPECT_EQ(phone_codes_with(kSite, "bad", transport).trouble,
            web::WebTrouble::unreadable("not an identifier of the page"));
  EXPECT_EQ(transport.sent.size(), 3u);
}

// Draws the symbol with its quiet zone as a grey map, four pixels a module.
void write_pgm(const WebQr& qr, const std::filesystem::path& path) {
  constexpr std::uint32_t kScale = 4;
  constexpr std::uint32_t kQuiet = 4;
  // A symbol of 21 modules gives (21 + 2 * 4) * 4 = 116 pixels a side.
  const std::uint32_t side = (qr.size + 2 * kQuiet) * kScale;
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << side << " " << side << "\n255\n";
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // The cast to a signed type comes before the subtraction, so the quiet zone gives negative
      // rows: pixel 0 is row -4 and pixel 16 is row 0. Unsigned arithmetic would wrap round
      // instead.
      const std::int64_t row = static_cast<std::int64_t>(y / kScale) - kQuiet;
      const std::int64_t column = static_cast<std::int64_t>(x / kScale) - kQuiet;
      const bool inside = row >= 0 && column >= 0 && row < qr.size && column < qr.size;
      // `inside` is tested first, which keeps the index within `dark`, stored row after row. In
      // this format 0 is black and 255 white.
      out.put(inside && qr.dark[row * qr.size + column] ? 0 : static_cast<char>(255));
    }
  }
}

TEST(Phone, DrawsAQrCodeThatAReaderDecodes) {
  const std::string page = web_phone(kSite, web_phone_auth(), "en")->page;
  const std::optional<WebQr> qr = web_qr(page);
  ASSERT_TRUE(qr);
  // 21 modules a side is the smallest standard QR code.
  EXPECT_GE(qr->size, 21u);
  EXPECT_EQ(qr->dark.size(), qr->size * qr->size);
  // 8000 characters exceed what the largest QR code can hold, so there is no symbol to give.
  EXPECT_EQ(web_qr(std::string(8000, 'x')), std::nullopt);

  // The process number keeps test runs going on at the same time from writing the same file.
  const std::filesystem::path image =
      std::filesystem::temp_directory_path() / ("qr-" + std::to_string(getpid()) + ".pgm");
  write_pgm(*qr, image);
  const std::string command = "zbarimg --quiet --raw " + image.string();
  FILE* reader = popen(command.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  std::string decoded;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, reader)) decoded += buffer;
  // `pclose` waits for the reader to end, so the image is removed only after it has been read. A
  // missing `zbarimg` shows here as a non-zero status, since `popen` starts a shell and succeeds
  // anyway.
  EXPECT_EQ(pclose(reader), 0);
  std::filesystem::remove(image);
  EXPECT_EQ(decoded, page + "\n");
}

}  // namespace
}  // namespace quillex::connectors::phone
