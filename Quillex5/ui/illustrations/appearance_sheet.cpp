// The appearance sheet of a collection.
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/card/flow_layout.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

// Lays out a two-column dialog over an AppearanceSheet model and keeps its widgets in step with
// it. The frame buttons and the tiles only call the model; the observer registered on it runs
// refresh(), which reads the title, frame, chosen picture and entry back and sets the widgets from
// them. tiles_ and tile_ids_ are filled side by side in the constructor and paired by index, so
// they must keep the same length and order. Cancel and Done go to the model first and to QDialog
// second.
constexpr int tile_width = 134;
constexpr int tile_picture_height = 92;

// The opacity, from 0 to 1, replaces the alpha of the palette's placeholder colour; it does not
// multiply it.
QColor secondary_at(const QWidget& widget, double opacity) {
  QColor color = widget.palette().color(QPalette::PlaceholderText);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

IllustrationTile::IllustrationTile(const std::string& name, IllustrationBox* picture,
                                   std::function<void()> choose)
    : ChoiceTile(name, std::move(choose)) {
  setObjectName("illustrationTile");
  setFixedWidth(tile_width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  picture->setFixedHeight(tile_picture_height);
  // Mouse events go to the tile as if its picture and label were not there, so the whole tile acts
  // as one button.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(picture);
  auto* label = new QLabel(q(name));
  label->setAlignment(Qt::AlignHCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(label);
}

// Paints beneath the child widgets. The ground and its border cover only the picture's height; the
// name below stands on the plain background.
void IllustrationTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts a 1-wide line on whole pixels: with a width of 134 the box runs from 0.5
  // to 133.5, and the pen covers 0 to 1 and 133 to 134.
  const QRectF box(0.5, 0.5, width() - 1.0, tile_picture_height - 1.0);
  QPainterPath rounded;
  rounded.addRoundedRect(box, 10, 10);
  QLinearGradient ground(box.topLeft(), box.bottomLeft());
  ground.setColorAt(0, secondary_at(*this, 0.06));
  ground.setColorAt(1, secondary_at(*this, 0.16));
  painter.fillPath(rounded, ground);
  // The border is drawn inside the rounded rectangle: a selected tile's thick one is inset by half its width.
  if (selected()) {
    QPainterPath inside;
    // Inset by 1, the line runs 1.5 from the tile's edge, so the 3-wide pen covers 0 to 3 and is
    // not cut off by the widget's bounds.
    inside.addRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawPath(inside);
  } else {
    painter.setPen(QPen(secondary_at(*this, underMouse() ? 0.4 : 0.2), 1));
    painter.drawPath(rounded);
  }
  // The focus line goes round the whole tile, name included, so it can be told from the
  // selection's border round the picture.
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

// The parameter is moved into sheet_, so the body must read the model through sheet_ alone. The
// pictures keep references to the covers and to the model's illustrations; both must outlive them.
AppearanceSheetDialog::AppearanceSheetDialog(AppearanceSheet sheet, CollectionCovers& covers, QWidget* parent)
    : QDialog(parent), sheet_(std::move(sheet)) {
  setObjectName("appearanceSheet");
  SheetFrame frame(*this, sheet_shapes::banded_divided, sheet_sizes::appearance);
  title_ = frame.title("");
  title_->setObjectName("title");
  frame.secondary(phrases::text("appearance.intro"));

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  auto* left = new QWidget;
  left->setObjectName("frameColumn");
  // Without this the column would not paint its own Window colour, and the shade set below would
  // not show.
  left->setAutoFillBackground(true);
  QPalette shaded = left->palette();
  QColor shade = shaded.color(QPalette::Window).darker(104);
  shaded.setColor(QPalette::Window, shade);
  left->setPalette(shaded);
  auto* left_lines = new QVBoxLayout(left);
  left_lines->setContentsMargins(14, 14, 14, 8);
  left_lines->setSpacing(8);
  auto* in_sidebar = new QLabel(q(phrases::text("appearance.inSidebar")));
  QFont semibold = in_sidebar->font();
  semibold.setWeight(QFont::DemiBold);
  semibold.setPointSizeF(semibold.pointSizeF() * 0.92);
  in_sidebar->setFont(semibold);
  in_sidebar->setForegroundRole(QPalette::PlaceholderText);
  left_lines->addWidget(in_sidebar);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  frames_ = new QButtonGroup(this);
  frames_->setExclusive(true);
  for (const appearance::Frame frame : core_services::IllustrationFrames::all_cases) {
    auto* button = new QToolButton;
    button->setObjectName(q("frame-" + std::string(frame.name())));
    button->setText(q(appearance::frame_label(frame)));
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button's id is the frame's integer value: the click handler casts it back to a frame,
    // and frame_button() finds the button by it.
    frames_->addButton(button, static_cast<int>(frame));
    segments->addWidget(button);
  }
  // idClicked comes from a click, not from setChecked(), so refresh() can check a button without
  // writing to the model again.
  connect(frames_, &QButtonGroup::idClicked, this,
          [this](int id) { sheet_.set_frame(appearance::Frame(static_cast<appearance::Frame::Value>(id))); });
  left_lines->addLayout(segments);
  note_ = new QLabel;
  note_->setObjectName("note");
  note_->setWordWrap(true);
  note_->setFixedWidth(230);
  note_->setForegroundRole(QPalette::PlaceholderText);
  left_lines->addWidget(note_);
  left_lines->addStretch();
  const Illustrations& illustrations = sheet_.illustrations();
  preview_ = new IllustrationFrameView(illustrations, covers);
  preview_->setObjectName("preview");
  preview_->setFixedWidth(230);
  left_lines->addWidget(preview_);
  body->addWidget(left);
  body->addWidget(sheet_divider(Qt::Vertical));

  auto* grid = new QWidget;
  auto* flow = new FlowLayout(grid, 14);
  flow->setContentsMargins(18, 14, 18, 14);
  for (const IllustrationEntry& entry : illustrations.catalogue()) {
    auto* picture = new IllustrationBox(illustrations, covers);
    picture->set_padding(4);
    picture->painter().show(entry.id, sheet_.collection_id(), "", false);
    // The id is copied into the callback, which therefore does not depend on the loop's entry.
    tiles_.push_back(new IllustrationTile(entry.name, picture, [this, id = entry.id] { sheet_.choose(id); }));
    tile_ids_.push_back(entry.id);
  }
  auto* mine = new IllustrationBox(illustrations, covers);
  mine->set_padding(6);
  // The covers id makes this painter read the collection's covers; the last argument lets it draw
  // a symbol while there are none.
  mine->painter().show(std::string(core_services::Illustration::covers), sheet_.collection_id(), "", true);
  tiles_.push_back(
      new IllustrationTile(phrases::text("appearance.myCovers"), mine, [this] { sheet_.choose_covers(); }));
  tiles_.back()->setToolTip(q(phrases::text("appearance.myCoversHelp")));
  tile_ids_.emplace_back(core_services::Illustration::covers);
  for (IllustrationTile* tile : tiles_) flow->addWidget(tile);
  auto* scroll = new QScrollArea;
  scroll->setWidget(grid);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With the bar always shown, the viewport's width does not change with the content's height, so
  // the flow's line breaks cannot make the bar come and go.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab goes from picture to picture, each brought into view as it takes the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  body->addWidget(scroll, 1);
  frame.body().addLayout(body, 1);

  frame.buttons().cancel()->setObjectName("cancel");
  QPushButton* done = frame.buttons().main(phrases::text("common.done"));
  done->setObjectName("done");
  connect(done, &QPushButton::clicked, this, [this] { accept(); });

  // Everything refresh() touches must exist by now. Observing comes before appeared(), so a change
  // notified from there is not missed, and the direct call fills the widgets even if nothing was
  // notified.
  token_ = sheet_.observe([this] { refresh(); });
  sheet_.appeared();
  refresh();
}

// Null for a frame that was given no button in the constructor; refresh() uses the result
// unchecked, so each frame the model can hold must be in all_cases.
QAbstractButton* AppearanceSheetDialog::frame_button(appearance::Frame frame) const {
  return frames_->button(static_cast<int>(frame));
}

void AppearanceSheetDialog::refresh() {
  title_->setText(q(sheet_.title()));
  setWindowTitle(title_->text());
  const appearance::Frame frame = sheet_.frame();
  frame_button(frame)->setChecked(true);
  note_->setText(q(appearance::frame_note(frame)));
  const std::string chosen = sheet_.illustration();
  // An id that matches no tile leaves them all unselected.
  for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->set_selected(tile_ids_[i] == chosen);
  const auto entry = sheet_.entry();
  // The version stays empty, so repeated refreshes do not make the preview read the same
  // collection's covers again.
  preview_->show_entry(entry, frame, "");
  preview_->setVisible(entry.has_value());
}

// Closing the sheet in the model may close this dialog already, through the window's sheets.
void AppearanceSheetDialog::reject() {
  // QDialog sends Escape and the window's close button here too, so they also undo the choices in
  // the model.
  sheet_.cancel();
  if (isVisible()) QDialog::reject();
}

void AppearanceSheetDialog::accept() {
  sheet_.done();
  // As in reject(), a dialog the model's call has already closed is not finished a second time.
  if (isVisible()) QDialog::accept();
}

}  // namespace quillex::app
