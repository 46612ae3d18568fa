// The one frame of the sheets.
#include "Quillex5/ui/sheet_frame.hpp"

#include <QScreen>

#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/screen_fit.hpp"

namespace quillex::app {
namespace {

// The format is set before the text, so that a name holding "<b>" or "&lt;" appears as typed and
// is not read as rich text.
QLabel* plain_label(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(q(text));
  return label;
}

}  // namespace

// Scales the label's own font, so titles follow the application's font size: from 10 points, Third
// gives 11.5, Placeholder 13 and Second 14, while Headline changes only the weight.
QLabel* title_label(const std::string& text, TitleSize size, QWidget* parent) {
  struct Style {
    qreal scale;
    QFont::Weight weight;
  };
  const Style style = [size]() -> Style {
    switch (size) {
      case TitleSize::Headline:
        return {1.0, QFont::Bold};
      case TitleSize::Third:
        return {1.15, QFont::DemiBold};
      case TitleSize::Placeholder:
        return {1.3, QFont::Bold};
      // Second leaves the switch for the return below it, which also gives the lambda a result for
      // a value outside the enumeration.
      case TitleSize::Second:
        break;
    }
    return {1.4, QFont::Bold};
  }();
  QLabel* label = plain_label(text, parent);
  QFont font = label->font();
  if (style.scale != 1.0) font.setPointSizeF(font.pointSizeF() * style.scale);
  font.setWeight(style.weight);
  label->setFont(font);
  return label;
}

QLabel* secondary_label(const std::string& text, QWidget* parent) {
  QLabel* label = plain_label(text, parent);
  // A palette role and not a fixed colour, so the text follows a change of colour scheme.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QFrame* sheet_divider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Bounds both sizes by the room on the screen, then applies as much of `least` as is given. With
// 1000 by 560 of room, a least size of 640 by 480 and an ideal of 880 by 660, the sheet cannot go
// below 640 by 480 and opens at 880 by 560. A fixed size with zero height holds the width alone
// and leaves the height to the layout. An empty QSize is -1 by -1, so it sets no minimum and no
// opening size.
void size_sheet(QDialog& sheet, const SheetSize& size) {
  // No larger than the screen it opens on, its title bar and borders included (1024 by 600 leaves a sheet
  // about 560 high): the screen's filter then keeps it whole there.
  const QScreen* screen = sheet.parentWidget() ? sheet.parentWidget()->screen() : sheet.screen();
  const QSize room = screen ? screen->availableGeometry().marginsRemoved(decoration(sheet)).size()
                            : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize least = size.least.boundedTo(room);
  if (size.fixed && least.height() > 0)
    sheet.setFixedSize(least);
  else if (size.fixed)
    sheet.setFixedWidth(least.width());
  else if (least.height() > 0)
    sheet.setMinimumSize(least);
  else if (least.width() > 0)
    sheet.setMinimumWidth(least.width());
  if (!size.ideal.isEmpty()) sheet.resize(size.ideal.boundedTo(room));
}

// `leading_` starts after the items already in the row, and the stretch goes in behind them:
// leading controls are inserted before it, trailing ones appended after it.
SheetButtons::SheetButtons(QDialog& sheet, QHBoxLayout& row)
    : sheet_(sheet), row_(row), leading_(row.count()) {
  row_.addStretch();
}

// The index grows with each control, which keeps them in call order. In a row that was empty, two
// calls insert at 0 and 1 and push the stretch to 2.
void SheetButtons::lead(QWidget* control, int stretch) { row_.insertWidget(leading_++, control, stretch); }

// Push buttons in a QDialog are auto-default unless told otherwise, and would take Return while
// they have the focus.
QPushButton* SheetButtons::lead_button(const std::string& text) {
  auto* button = new QPushButton(q(text));
  button->setAutoDefault(false);
  lead(button);
  return button;
}

void SheetButtons::trail(QWidget* control) { row_.addWidget(control); }

// The lambda captures the dialog and not this object, so the button still works after a SheetFrame
// held as a local variable is gone.
QPushButton* SheetButtons::cancel(const std::string& text) {
  QPushButton* cancel = button(text.empty() ? shared_texts::cancel() : text);
  QObject::connect(cancel, &QPushButton::clicked, &sheet_, [sheet = &sheet_] { sheet->reject(); });
  return cancel;
}

QPushButton* SheetButtons::button(const std::string& text) {
  auto* button = new QPushButton(q(text));
  button->setAutoDefault(false);
  trail(button);
  return button;
}

// As the row's other buttons are not auto-default, moving the focus to one of them does not take
// the default away from this one.
QPushButton* SheetButtons::main(const std::string& text) {
  QPushButton* main = button(text);
  main->setDefault(true);
  return main;
}

// The members are initialised in the order of their declaration, so `footer_` exists before
// `buttons_` takes a reference to it. The sheet owns the column, and the inner layouts once they
// are added to it, so the frame itself may be short-lived. Only the body has a stretch, and so
// takes the spare height.
SheetFrame::SheetFrame(QDialog& sheet, const SheetShape& shape, const SheetSize& size)
    : sheet_(sheet),
      column_(new QVBoxLayout(&sheet)),
      header_(new QVBoxLayout),
      body_(new QVBoxLayout),
      footer_(new QHBoxLayout),
      buttons_(sheet, *footer_) {
  size_sheet(sheet, size);
  column_->setContentsMargins(shape.outer);
  column_->setSpacing(shape.spacing);
  header_->setContentsMargins(shape.header);
  header_->setSpacing(shape.header_spacing);
  column_->addLayout(header_);
  if (shape.header_divider) column_->addWidget(sheet_divider());
  body_->setContentsMargins(shape.body);
  body_->setSpacing(shape.body_spacing);
  column_->addLayout(body_, 1);
  if (shape.footer_divider) column_->addWidget(sheet_divider());
  footer_->setContentsMargins(shape.footer);
  if (shape.footer_spacing >= 0) footer_->setSpacing(shape.footer_spacing);
  column_->addLayout(footer_);
}

QLabel* SheetFrame::title(const std::string& text, TitleSize size, const std::string& symbol) {
  QLabel* label = title_label(text, size);
  // A window title set before this call is kept.
  if (sheet_.windowTitle().isEmpty()) sheet_.setWindowTitle(label->text());
  if (symbol.empty()) {
    header_->addWidget(label);
    return label;
  }
  // The symbol as high as the title's capitals and in its colour, beside it.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* mark = new QLabel;
  mark->setObjectName("titleSymbol");
  accessible_roles::decoration(*mark);
  // A capital height of 10 pixels gives a symbol 16 by 16.
  const int side = QFontMetrics(label->font()).capHeight() + 6;
  mark->setPixmap(icons::icon(symbol, label->palette().color(QPalette::WindowText), side).pixmap(side, side));
  row->addWidget(mark);
  row->addWidget(label, 1);
  header_->addLayout(row);
  return label;
}

// Appended to the header, so it stands under the title only when called after `title`.
QLabel* SheetFrame::secondary(const std::string& text) {
  QLabel* label = secondary_label(text);
  header_->addWidget(label);
  return label;
}

}  // namespace quillex::app
