/*
 * Polls the scanner service for codes and passes them to the newest living sheet, or stores them
 * in the preferences when there is none. Attaching a sheet first hands over the stored codes, then
 * starts a chain of turns: ask, deliver, wait, ask again. The chain ends by itself at the first
 * turn that finds no sheet, service or accepted identifier, and start() can then begin another.
 * Service address and identifier are read anew from the preferences at each turn, so a changed
 * setting counts from the next one.
 */
#include "Quillex5/model/web/web_phone_relay.hpp"

#include <sstream>

#include "Quillex5/model/maker/maker_services.hpp"
#include "Quillex5/model/web/web_add_state.hpp"

namespace quillex::app {

namespace {

std::vector<std::string> phone_waiting_codes(const core_services::Preferences& defaults) {
  std::vector<std::string> codes;
  std::istringstream in(defaults.text(WebPhoneRelay::waiting_key).value_or(""));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) codes.push_back(line);
  return codes;
}

}  // namespace

std::optional<WebQrPicture> web_qr_picture(const std::string& text) {
  const std::optional<bridge::WebQr> qr = bridge::webQr(text);
  // The loops below index dark as size × size modules, so a list of another length is turned away
  // here.
  if (!qr || qr->dark.size() != std::size_t{qr->size} * qr->size) return std::nullopt;
  const int n = static_cast<int>(qr->size);
  // 80 is the quiet zone, 40 pixels on either side. With 21 modules the side is 290: the first
  // module covers pixels 40 to 49, the last 240 to 249, and 40 stay white after it.
  WebQrPicture picture{10 * n + 80, {}};
  picture.pixels.assign(static_cast<std::size_t>(picture.side) * picture.side, 255);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (!qr->dark[static_cast<std::size_t>(n * i + j)]) continue;
      for (int y = 40 + 10 * i; y < 50 + 10 * i; ++y)
        std::fill_n(picture.pixels.begin() + y * picture.side + 40 + 10 * j, 10, 0);
    }
  }
  return picture;
}

WebPhoneRelay::WebPhoneRelay(Scheduling scheduling, std::shared_ptr<core_services::Preferences> defaults,
                             std::string language, WebCalls::Transport transport)
    : scheduling_(scheduling),
      defaults_(std::move(defaults)),
      language_(std::move(language)),
      transport_(std::move(transport)),
      calls_(std::move(scheduling)) {}

void WebPhoneRelay::attach(const std::shared_ptr<WebAddState>& state) {
  // A sheet attached again moves to the end of the list instead of standing in it twice; detach
  // also drops sheets that no longer live.
  detach(state.get());
  sheets_.push_back(state);
  deliver({});
  start();
}

void WebPhoneRelay::detach(const WebAddState* state) {
  std::erase_if(sheets_, [&](const std::weak_ptr<WebAddState>& sheet) {
    const auto held = sheet.lock();
    return !held || held.get() == state;
  });
}

std::shared_ptr<WebAddState> WebPhoneRelay::current_sheet() const {
  for (auto sheet = sheets_.rbegin(); sheet != sheets_.rend(); ++sheet) {
    if (auto held = sheet->lock()) return held;
  }
  return nullptr;
}

std::optional<std::string> WebPhoneRelay::unavailable() const {
  const std::expected<std::string, std::string> site =
      maker_services::address(*defaults_, maker_services::scanner);
  if (site) return std::nullopt;
  return site.error();
}

std::optional<WebPhoneRelay::Kept> WebPhoneRelay::current() const {
  const std::expected<std::string, std::string> site =
      maker_services::address(*defaults_, maker_services::scanner);
  const std::optional<std::string> auth = defaults_->text(auth_key);
  if (!site || !auth) return std::nullopt;
  std::optional<bridge::WebPhone> phone = bridge::webPhone(*site, *auth, language_);
  if (!phone) return std::nullopt;
  return Kept{*site, *auth, std::move(*phone)};
}

std::optional<bridge::WebPhone> WebPhoneRelay::page() {
  if (unavailable()) return std::nullopt;
  if (auto kept = current()) return kept->phone;
  // Reached with a service set but no usable identifier, so a kept one that the core refuses is
  // overwritten here.
  defaults_->set_text(auth_key, bridge::webPhoneAuth());
  start();
  if (auto made = current()) return made->phone;
  return std::nullopt;
}

void WebPhoneRelay::start() {
  // turning_ stays true through the request and the wait after it, which is what keeps a second
  // chain from starting.
  if (turning_ || !current_sheet() || !current()) return;
  turning_ = true;
  turn();
}

void WebPhoneRelay::turn() {
  const auto kept = current();
  if (!current_sheet() || !kept) {
    turning_ = false;
    return;
  }
  // The request and the timer may outlast the relay, so both hold it weakly and do nothing once it
  // is gone.
  const std::weak_ptr<WebPhoneRelay> weak = weak_from_this();
  calls_.phone_codes(kept->site, kept->auth, transport_,
                     [weak, phone = kept->phone](bridge::WebPhoneCodes codes) {
                       if (const auto relay = weak.lock()) relay->turned(phone, codes);
                     });
}

void WebPhoneRelay::turned(const bridge::WebPhone& phone, const bridge::WebPhoneCodes& codes) {
  if (codes.trouble != trouble_) {
    trouble_ = codes.trouble;
    changed_.notify();
  }
  deliver(codes.codes);
  const std::weak_ptr<WebPhoneRelay> weak = weak_from_this();
  // Codes in this answer shorten the wait to soonMs, as more may follow; an empty answer waits
  // everyMs.
  scheduling_.main->after(Milliseconds(codes.codes.empty() ? phone.everyMs : phone.soonMs), [weak] {
    if (const auto relay = weak.lock()) relay->turn();
  });
}

void WebPhoneRelay::deliver(const std::vector<std::string>& codes) {
  // Codes that waited go before the new ones, so the order of scanning is kept.
  std::vector<std::string> all = phone_waiting_codes(*defaults_);
  for (const std::string& code : codes) {
    // The store holds one code a line, so a code with a line break in it would come back as two;
    // it is dropped, as is an empty one.
    if (!code.empty() && code.find_first_of("\r\n") == std::string::npos) all.push_back(code);
  }
  if (all.empty()) return;
  if (const auto sheet = current_sheet()) {
    // Removed before the sheet gets the codes, so a delivery begun while it handles them does not
    // find them again.
    defaults_->remove(waiting_key);
    sheet->scans().received_from_phone(all);
    return;
  }
  std::string kept;
  for (const std::string& code : all) kept += code + "\n";
  defaults_->set_text(waiting_key, kept);
}

}  // namespace quillex::app
