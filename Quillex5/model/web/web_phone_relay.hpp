#pragma once

// The phone used as a barcode scanner: the identifier of this computer for the scanner page (made once, kept
// in the user default "webPhoneAuth"), the turns that ask the relay for the codes the phone sent while an
// add-from-the-web sheet is attached, and their delivery to the sheet attached last that still lives. Codes
// that come while no sheet is attached wait in "webPhoneWaiting" (one a line) for the next sheet, even after
// a restart. One relay for the application; its turns follow one another, never two at once. The scanner
// service is the "scannerURL" setting: without one that may be called there is no page, no identifier and no
// turn, and the popover says why.
//
//   relay->attach(state);               // hands over waiting codes, starts the turns
//   relay->page();                      // the page the QR code holds; makes the identifier at first use
//   relay->detach(state.get());         // the turns stop at their next round when no sheet is left
//
// Main thread only; each turn's request runs on the background runner (WebCalls).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_calls.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

class WebAddState;

// The QR code of a text as a grey picture, one byte a pixel (0 black, 255 white), 10 pixels a module with a
// quiet zone of 4 modules: `side` × `side` bytes, row after row. None for a text too long for a QR code.
struct WebQrPicture {
  int side = 0;
  std::vector<unsigned char> pixels;
};
std::optional<WebQrPicture> web_qr_picture(const std::string& text);

class WebPhoneRelay : public std::enable_shared_from_this<WebPhoneRelay> {
 public:
  static constexpr std::string_view auth_key = "webPhoneAuth";
  static constexpr std::string_view waiting_key = "webPhoneWaiting";

  WebPhoneRelay(Scheduling scheduling, std::shared_ptr<core_services::Preferences> defaults,
                std::string language, WebCalls::Transport transport);
  WebPhoneRelay(const WebPhoneRelay&) = delete;
  WebPhoneRelay& operator=(const WebPhoneRelay&) = delete;

  // Told when `trouble` changes.
  [[nodiscard]] Observers::Token observe(std::function<void()> notice) { return changed_.observe(notice); }
  // What went wrong at the last turn; none after a good one.
  const std::optional<bridge::WebTrouble>& trouble() const { return trouble_; }
  bool turning() const { return turning_; }

  void attach(const std::shared_ptr<WebAddState>& state);
  void detach(const WebAddState* state);
  // The sheet attached last that still lives.
  std::shared_ptr<WebAddState> current_sheet() const;
  // What the popover says in place of the page when there is no scanner service: that there is none, or why
  // its setting is refused; none while one is set.
  std::optional<std::string> unavailable() const;
  // The kept identifier with its page and the service's address; none without a service or an identifier,
  // or when the core refuses the identifier.
  struct Kept {
    std::string site;
    std::string auth;
    bridge::WebPhone phone;
  };
  std::optional<Kept> current() const;
  // The page to show: the kept identifier's, else that of a new identifier, kept and turned at once; none
  // without a scanner service.
  std::optional<bridge::WebPhone> page();
  void start();
  // Hands the waiting codes and these to the current sheet, or keeps them all for the next.
  void deliver(const std::vector<std::string>& codes);

 private:
  void turn();
  void turned(const bridge::WebPhone& phone, const bridge::WebPhoneCodes& codes);

  Scheduling scheduling_;
  std::shared_ptr<core_services::Preferences> defaults_;
  std::string language_;
  WebCalls::Transport transport_;
  WebCalls calls_;
  Subscribers<> changed_;
  std::optional<bridge::WebTrouble> trouble_;
  std::vector<std::weak_ptr<WebAddState>> sheets_;
  bool turning_ = false;
};

}  // namespace quillex::app
