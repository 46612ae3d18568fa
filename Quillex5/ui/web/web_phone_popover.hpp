#pragma once

// The popover of the phone used as a scanner: the QR code of the scanner page, what to do with it, the page's
// address with a button that copies it, and a notice while the relay does not answer; without a scanner
// service, the sentence that says so in their place. Each showing asks the relay for the page (making the
// identifier at first use).

#include <QFrame>
#include <memory>
#include <optional>

#include "Quillex5/model/web/web_phone_relay.hpp"

class QLabel;
class QPushButton;

namespace quillex::app {

// The QR image of a text: 10 pixels a module with a quiet zone of 4 modules, shown at half size.
std::optional<QImage> web_qr_image(const std::string& text);

class WebPhonePopover final : public QFrame {
 public:
  WebPhonePopover(std::shared_ptr<WebPhoneRelay> relay, QWidget* parent);
  // Asks the relay for the page and shows it with its QR code.
  void prepare();
  QLabel* qr() const { return qr_; }
  QLabel* address() const { return address_; }
  QPushButton* copy_button() const { return copy_; }
  QWidget* trouble() const { return trouble_; }
  // The sentence shown while there is no scanner service.
  QLabel* unavailable() const { return unavailable_; }

 private:
  void show_trouble();

  std::shared_ptr<WebPhoneRelay> relay_;
  std::optional<bridge::WebPhone> phone_;
  QLabel* qr_ = nullptr;
  QLabel* unavailable_ = nullptr;
  QWidget* lead_ = nullptr;
  QWidget* later_ = nullptr;
  QWidget* address_row_ = nullptr;
  QLabel* address_ = nullptr;
  QPushButton* copy_ = nullptr;
  QWidget* trouble_ = nullptr;
  Observers::Token token_;
};

}  // namespace quillex::app
