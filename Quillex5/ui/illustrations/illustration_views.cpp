// A collection's illustration: its pictures, its frames in the sidebar and the empty collection's view.
#include "Quillex5/ui/illustrations/illustration_views.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>
#include <tuple>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "QuillexCore/store/image_folder.hpp"

namespace quillex::app {
namespace {

// Draws a collection's illustration, a catalogue picture or a patchwork of covers, and the views
// around it. IllustrationPainter holds what to show and runs a callback when show() is called or
// the covers it displays change; the box and the frame view each own one and repaint on that
// callback. The sidebar and empty-collection views observe WindowAppearance and hand its entry
// down to them. In the sidebar there is also a loop: the lists' measured height decides crowded_,
// which can change the frame's style and height and so resize the lists, and it ends once crowded_
// no longer changes.
constexpr double print_max_height = 130;
constexpr double print_tilt_degrees = -2;
// The picture's 54, the card's inner margins of 6 above and below it, and the 4 above and 6 below
// the card: 76 in all. paint_thumbnail() uses the same numbers, so they must change together.
constexpr int thumbnail_height = 54 + 12 + 10;

// The picture fitted in the box and set in its bottom-left corner.
void paint_cut(QPainter& painter, const QRectF& box, const QImage& image) {
  if (image.isNull() || box.isEmpty()) return;
  // Scales up as well as down. A 400 × 200 picture in a 100 × 100 box becomes 100 × 50 and is
  // drawn in the lower half.
  const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(box.left(), box.bottom() - size.height()), size), image);
}

// The height of what the lists hold: beyond the viewport when they scroll, else down to their last row.
double content_height(const QAbstractScrollArea& lists) {
  const QScrollBar* bar = lists.verticalScrollBar();
  // The sum is the content's height only when the bar counts pixels, which SidebarIllustration
  // sets for item views. With 900 of content in a viewport of 600, the maximum is 300 and the page
  // step 600.
  if (bar->maximum() > 0) return bar->maximum() + bar->pageStep();
  // Without a scroll range, only a tree with rows can be measured; anything else counts as 0.
  const auto* tree = qobject_cast<const QTreeView*>(&lists);
  if (!tree || !tree->model() || tree->model()->rowCount() == 0) return 0;
  int bottom = 0;
  // indexBelow() steps through the rows on show, into expanded parents, and ends with an invalid
  // index. Nothing is scrolled here, so viewport positions are content positions; the 1 is added
  // because QRect::bottom() is the last pixel inside.
  for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row))
    bottom = std::max(bottom, tree->visualRect(row).bottom() + 1);
  return bottom;
}

}  // namespace

// The cache is keyed by file, so ids that lead to the same file share one image. It has no lock:
// calls must stay on one thread.
QImage illustration_image(const Illustrations& illustrations, const std::string& id) {
  static std::map<std::string, QImage> loaded;
  const std::optional<std::string> file = illustrations.picture_file(id);
  if (!file) return {};
  if (const auto found = loaded.find(*file); found != loaded.end()) return found->second;
  QImage image(q(*file));
  if (!image.isNull()) loaded.emplace(*file, image);
  return image;
}

// The observer captures this object, which is why the class cannot be copied. token_ is declared
// last, so the other members are already built when it is registered.
IllustrationPainter::IllustrationPainter(const Illustrations& illustrations, CollectionCovers& covers,
                                         std::function<void()> changed)
    : illustrations_(illustrations),
      covers_(covers),
      changed_(std::move(changed)),
      token_(covers_.observe([this](Changes<CollectionCoversChange>) {
        // A catalogue picture does not depend on the covers, so their changes cause no repaint
        // while one is shown.
        if (shows_covers()) changed_();
      })) {}

bool IllustrationPainter::shows_covers() const {
  return illustration_ == core_services::Illustration::covers;
}

void IllustrationPainter::show(const std::optional<std::string>& illustration, const std::string& collection,
                               const std::string& version, bool placeholder) {
  illustration_ = illustration;
  collection_ = collection;
  placeholder_ = placeholder;
  if (!shows_covers()) {
    // Forgetting the last request makes a later return to the covers read them again, even for the
    // same collection and version.
    asked_.clear();
  } else if (std::string asked = collection + " " + version; asked != asked_) {
    // Repeated calls with one collection and version read once: "a" with "1", twice, gives the
    // same key "a 1", while "a" with "2" reads again.
    asked_ = std::move(asked);
    covers_.read(collection, decode_picture);
  }
  // Runs even when nothing differs, and before any covers that arrive later, so the owner's
  // repaint shows what is available now.
  changed_();
}

std::vector<QImage> IllustrationPainter::covers() const {
  std::vector<QImage> images;
  if (!shows_covers()) return images;
  for (const auto& picture : covers_.covers(collection_))
    images.push_back(picture ? image_of(*picture) : QImage());
  return images;
}

// Null while the covers are shown, as well as when the illustration gives no picture; print_size()
// and paint_cut() both accept that.
QImage IllustrationPainter::picture() const {
  const auto shown = shows_covers() ? std::nullopt : illustrations_.shown(illustration_);
  return shown ? illustration_image(illustrations_, *shown) : QImage();
}

void IllustrationPainter::paint(QPainter& painter, const QRectF& box) {
  if (!shows_covers()) return paint_cut(painter, box, picture());
  const double side = std::min(box.width(), box.height());
  // The largest square centred in the box: 200 × 120 gives a side of 120, starting 40 from the
  // left.
  const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  if (const std::vector<QImage> covers = this->covers(); !covers.empty()) {
    patchwork_view::paint(painter, square, covers, collection_);
  } else if (placeholder_) {
    const QColor tertiary = QColor(128, 128, 128, 110);
    const QPixmap symbol = icons::icon("photo.on.rectangle.angled", tertiary, 30).pixmap(30, 30);
    // Half of the symbol's 30 is taken off each way to centre it.
    painter.drawPixmap(square.center() - QPointF(15, 15), symbol);
  }
}

IllustrationFrameView::IllustrationFrameView(const Illustrations& illustrations, CollectionCovers& covers,
                                             QWidget* parent)
    : QWidget(parent), painter_(illustrations, covers, [this] { update(); }) {
  setObjectName("illustrationFrame");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Without an entry the painter keeps its former illustration, but draws_nothing() then stops it
// from being painted. The geometry is updated because the height depends on the entry and the
// style.
void IllustrationFrameView::show_entry(const std::optional<AppLibrary::Entry>& entry, appearance::Frame style,
                                       const std::string& version) {
  entry_ = entry;
  style_ = style;
  if (entry) painter_.show(entry->illustration, entry->id, version, true);
  updateGeometry();
  update();
}

// Also guards entry_: paint_thumbnail() reads it unchecked, so it may run only when this is false.
bool IllustrationFrameView::draws_nothing() const {
  return !entry_ || appearance::sidebar_draws_nothing(*entry_, style_);
}

// The picture's size without the paper. From the width go 14 for the paper's borders and 36 left
// free beside it: a view 230 wide leaves at most 180. The covers have no single picture, so
// print_aspect() gets no size for them.
appearance::Size IllustrationFrameView::print_size(int width) const {
  const QImage picture = painter_.picture();
  const double aspect = appearance::print_aspect(
      picture.isNull() ? std::nullopt : std::optional(std::pair{picture.width(), picture.height()}));
  return appearance::fitted_size(aspect, print_max_height, std::max(0, width - 36 - 14));
}

int IllustrationFrameView::heightForWidth(int width) const {
  if (draws_nothing()) return 0;
  if (style_ == appearance::Frame::Thumbnail) return thumbnail_height;
  // 14 for the paper's borders and 22 around it, 10 of them above as paint_print() places it. A
  // picture 130 high needs 166.
  return static_cast<int>(print_size(width).height) + 14 + 22;
}

QSize IllustrationFrameView::sizeHint() const { return {230, heightForWidth(230)}; }

void IllustrationFrameView::paintEvent(QPaintEvent*) {
  if (draws_nothing()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A visible style other than Print is drawn as a thumbnail.
  if (style_ == appearance::Frame::Print)
    paint_print(painter);
  else
    paint_thumbnail(painter);
}

void IllustrationFrameView::paint_print(QPainter& painter) {
  const appearance::Size fitted = print_size(width());
  const QRectF paper(0, 0, fitted.width + 14, fitted.height + 14);
  // Moves the origin to the paper's centre, turns, and moves back by half the paper. The paper
  // tilts about its own centre, and all that follows can use coordinates that start at its corner.
  painter.translate(width() / 2.0, 10 + paper.height() / 2);
  painter.rotate(print_tilt_degrees);
  painter.translate(-paper.width() / 2, -paper.height() / 2);
  // Two soft shadows under the paper, then the paper and the picture on its pale ground.
  for (const auto& [alpha, spread, down] : {std::tuple{46, 1.0, 1.0}, std::tuple{20, 5.0, 5.0}}) {
    QPainterPath shadow;
    // Grows by half the spread on each side and shifts down: for 5 and 5 the shadow starts 2.5
    // below the paper's top and ends 7.5 below its bottom, within the 12 left under the paper.
    shadow.addRoundedRect(paper.adjusted(-spread / 2, down - spread / 2, spread / 2, down + spread / 2),
                          2 + spread, 2 + spread);
    painter.fillPath(shadow, QColor(0, 0, 0, alpha));
  }
  // The theme is judged by the window colour's lightness; a dark one gets a slightly greyer paper,
  // while the picture's ground stays the same.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  QPainterPath sheet;
  sheet.addRoundedRect(paper, 2, 2);
  painter.fillPath(sheet, dark ? QColor::fromRgbF(0.93f, 0.93f, 0.93f) : QColor(Qt::white));
  // Taking 7 off each side gives back exactly the fitted size that the paper was built around.
  const QRectF picture = paper.adjusted(7, 7, -7, -7);
  QLinearGradient ground(picture.topLeft(), picture.bottomLeft());
  ground.setColorAt(0, QColor::fromRgbF(0.97f, 0.97f, 0.97f));
  ground.setColorAt(1, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
  painter.fillRect(picture, ground);
  painter.save();
  painter.setClipRect(picture);
  painter_.paint(painter, picture);
  painter.restore();
}

void IllustrationFrameView::paint_thumbnail(QPainter& painter) {
  const QRectF card = QRectF(rect()).adjusted(10, 4, -10, -6);
  QPainterPath ground;
  ground.addRoundedRect(card, 11, 11);
  QColor quaternary = palette().color(QPalette::Text);
  quaternary.setAlphaF(0.08f);
  painter.fillPath(ground, quaternary);
  const QRectF picture(card.left() + 6, card.top() + 6, 72, 54);
  QPainterPath frame;
  frame.addRoundedRect(picture, 7, 7);
  painter.fillPath(frame, palette().color(QPalette::Base));
  painter.save();
  // The clip rounds the picture's corners. It is lifted before the border is drawn, since it would
  // cut off the outer half of that line.
  painter.setClipPath(frame);
  painter_.paint(painter, picture);
  painter.restore();
  QColor border = palette().color(QPalette::Text);
  border.setAlphaF(0.16f);
  painter.setPen(QPen(border, 0.5));
  painter.drawPath(frame);

  const double left = picture.right() + 10;
  // At a width of 230 the card ends at 220, the picture at 88 and the text starts at 98, which
  // leaves 116. A view too narrow for text gets 0, not a negative width.
  const double room = std::max(0.0, card.right() - 6 - left);
  QFont name = font();
  name.setWeight(QFont::DemiBold);
  painter.setFont(name);
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetricsF name_metrics(name);
  // The name ends at the picture's middle and the card count starts 1 below it, so the two lines
  // stay centred on the picture at any font size.
  painter.drawText(QRectF(left, picture.center().y() - name_metrics.height(), room, name_metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   name_metrics.elidedText(q(entry_->name), Qt::ElideRight, room));
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.92);
  painter.setFont(small);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const QFontMetricsF small_metrics(small);
  painter.drawText(QRectF(left, picture.center().y() + 1, room, small_metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   small_metrics.elidedText(q(phrases::common_cards(entry_->cards)), Qt::ElideRight, room));
}

// The lists are neither owned nor copied: they must outlive this view, which reads their size and
// scroll bar in fit() and measure().
SidebarIllustration::SidebarIllustration(WindowAppearance& appearance, CollectionCovers& covers,
                                         QAbstractScrollArea* lists, QWidget* parent)
    : QWidget(parent), appearance_(appearance), lists_(lists) {
  setObjectName("sidebarIllustration");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  frame_ = new IllustrationFrameView(appearance_.illustrations(), covers);
  column->addWidget(frame_);
  // Measured in pixels, the lists tell how much room they need.
  if (auto* view = qobject_cast<QAbstractItemView*>(lists_))
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A scroll area's visible room is its viewport, so that is the widget whose resizes are watched;
  // the scroll bar's range tells when the content outgrows it.
  lists_->viewport()->installEventFilter(this);
  connect(lists_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { measure(); });
  token_ = appearance_.observe([this](Changes<WindowAppearanceChange>) { refresh(); });
  refresh();
}

void SidebarIllustration::refresh() {
  const auto entry = appearance_.entry();
  const auto style =
      entry ? appearance::sidebar_style(*entry, crowded_) : appearance::Frame(appearance::Frame::None);
  // The frame must have the new entry first: both the visibility and the height below are asked of
  // it.
  frame_->show_entry(entry, style, appearance_.covers_version());
  setVisible(!frame_->draws_nothing());
  fit();
}

// The frame's height follows the sidebar's width: a print is as high as its picture's proportions make it.
void SidebarIllustration::fit() {
  // The width is taken from the lists, so it does not depend on this view having been shown and
  // laid out.
  const int height = frame_->heightForWidth(lists_->width());
  // Setting the height only when it differs keeps a resize from causing another layout without
  // end.
  if (frame_->height() != height) frame_->setFixedHeight(height);
}

// The lists are crowded when what they hold, with the room of the print, exceeds the sidebar's height.
void SidebarIllustration::measure() {
  const double content = content_height(*lists_);
  // Adds this view's own height back, so the sum stays the same whichever frame is shown. In a
  // shared column, lists of 500 over a print of 166 and lists of 590 over a thumbnail of 76 both
  // give 666, and the style does not flip to and fro. A hidden view takes no room and counts as 0.
  const double container = lists_->height() + (isVisible() ? height() : 0);
  const bool crowded = appearance::lists_crowded(content, container);
  // Ends the loop: refresh() may resize the lists, which brings control back here with the same
  // answer.
  if (crowded == crowded_) return;
  crowded_ = crowded;
  refresh();
}

bool SidebarIllustration::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    fit();
    measure();
  }
  // The resize is only watched; the lists still receive it.
  return QWidget::eventFilter(watched, event);
}

// The frame lets mouse events through, so the menu request arrives here. The menu is built at each
// request, so the command's title and state are current; exec() blocks, which keeps the local menu
// alive while it is open.
void SidebarIllustration::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const appearance::Command command = appearance_.command();
  QAction* open = menu.addAction(q(command.title));
  open->setEnabled(command.enabled);
  connect(open, &QAction::triggered, this, [this] { appearance_.open_sheet(); });
  menu.exec(event->globalPos());
}

IllustrationBox::IllustrationBox(const Illustrations& illustrations, CollectionCovers& covers,
                                 QWidget* parent)
    : QWidget(parent), painter_(illustrations, covers, [this] { update(); }) {}

void IllustrationBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter_.paint(painter, QRectF(rect()).adjusted(padding_, padding_, -padding_, -padding_));
}

EmptyCollectionView::EmptyCollectionView(WindowAppearance& appearance, CollectionCovers& covers,
                                         QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
  setObjectName("emptyCollection");
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  picture_ = new IllustrationBox(appearance_.illustrations(), covers);
  picture_->setObjectName("emptyIllustration");
  picture_->setFixedSize(240, 180);
  title_ = title_label("", TitleSize::Placeholder);
  title_->setAlignment(Qt::AlignCenter);
  hint_ = new QLabel;
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(picture_, 0, Qt::AlignHCenter);
  column->addWidget(title_);
  column->addWidget(hint_);
  token_ = appearance_.observe([this](Changes<WindowAppearanceChange> changed) {
    // Other appearance changes are ignored, since refresh() uses nothing but the entry.
    if (changed.has(WindowAppearanceChange::Entry)) refresh();
  });
  refresh();
}

// The texts come from the caller alone; refresh() changes only the picture, so the two can be
// called in either order.
void EmptyCollectionView::show_texts(const std::string& title, const std::string& hint) {
  title_->setText(q(title));
  hint_->setText(q(hint));
}

// The collection's illustration whatever its sidebar frame; nothing for none.
void EmptyCollectionView::refresh() {
  const auto entry = appearance_.entry();
  const bool none = !entry || entry->illustration == core_services::Illustration::none;
  // With the version always empty, the covers are read again when the collection changes or the
  // illustration returns to covers, not at each refresh.
  if (entry) picture_->painter().show(entry->illustration, entry->id, "", true);
  // A hidden picture takes no room in the layout, so the title and the hint are then centred by
  // themselves.
  picture_->setVisible(!none);
}

}  // namespace quillex::app
