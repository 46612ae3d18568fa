// The phone's popover of the add-from-the-web sheet.
#include "Quillex5/ui/web/web_phone_popover.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {

std::optional<QImage> web_qr_image(const std::string& text) {
  const std::optional<WebQrPicture> picture = web_qr_picture(text);
  if (!picture) return std::nullopt;
  QImage image(picture->pixels.data(), picture->side, picture->side, picture->side,
               QImage::Format_Grayscale8);
  QImage owned = image.copy();
  owned.setDevicePixelRatio(2);
  return owned;
}

WebPhonePopover::WebPhonePopover(std::shared_ptr<WebPhoneRelay> relay, QWidget* parent)
    : QFrame(parent, Qt::Popup), relay_(std::move(relay)) {
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(340);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* title = web_text_label(phrases::text("web.phone"), this, false);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  qr_ = new QLabel(this);
  qr_->setAlignment(Qt::AlignCenter);
  qr_->setAccessibleName(q(phrases::text("web.phone")));
  column->addWidget(qr_);
  unavailable_ = web_text_label("", this, false);
  unavailable_->setObjectName("phoneUnavailable");
  column->addWidget(unavailable_);
  lead_ = web_text_label(phrases::text("web.phoneLead"), this, false);
  column->addWidget(lead_);
  later_ = web_text_label(phrases::text("web.phoneLater"), this, true);
  column->addWidget(later_);
  address_row_ = new QWidget(this);
  auto* row = new QHBoxLayout(address_row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  address_ = new QLabel(address_row_);
  address_->setTextFormat(Qt::PlainText);
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  address_->setForegroundRole(QPalette::PlaceholderText);
  address_->setMinimumWidth(1);
  copy_ = new QPushButton(q(phrases::text("web.phoneCopy")), address_row_);
  row->addWidget(address_, 1);
  row->addWidget(copy_);
  column->addWidget(address_row_);
  trouble_ = web_signed_line("exclamationmark.triangle", phrases::text("web.phoneTrouble"), true, this);
  column->addWidget(trouble_);
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (!phone_) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(q(phone_->page));
  });
  token_ = relay_->observe([this] { show_trouble(); });
  show_trouble();
}

void WebPhonePopover::prepare() {
  phone_ = relay_->page();
  const std::optional<std::string> unavailable = relay_->unavailable();
  unavailable_->setText(q(unavailable.value_or("")));
  unavailable_->setVisible(unavailable.has_value());
  lead_->setVisible(!unavailable);
  later_->setVisible(!unavailable);
  const std::optional<QImage> image = phone_ ? web_qr_image(phone_->page) : std::nullopt;
  qr_->setVisible(image.has_value());
  if (image) qr_->setPixmap(QPixmap::fromImage(*image));
  address_row_->setVisible(phone_.has_value());
  if (phone_) {
    const QString page = q(phone_->page);
    address_->setText(address_->fontMetrics().elidedText(page, Qt::ElideMiddle, 200));
    address_->setToolTip(page);
  }
  show_trouble();
  adjustSize();
}

void WebPhonePopover::show_trouble() { trouble_->setVisible(relay_->trouble().has_value()); }

}  // namespace quillex::app
