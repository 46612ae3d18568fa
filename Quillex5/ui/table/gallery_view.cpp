// The gallery's cover flow over the window's rows or groups.

#include "Quillex5/ui/table/gallery_view.hpp"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/card_menus.hpp"
#include "Quillex5/ui/table/gallery_accessible.hpp"
#include "Quillex5/ui/table/group_bubble.hpp"

namespace quillex::app {
namespace {

// The ribbon's step each frame, in seconds.
constexpr double ribbon_step = 0.016;
// A new list cross-fades over the one before.
constexpr EaseOut list_fade{0.25};
// How far the caption's glow reaches around its letters, in points.
constexpr double glow_radius = 6;

// A glow of the background keeps the caption readable over the covers' reflections. It draws what a drop
// shadow of no offset would, but blurs the label once for each look of it rather than on every frame of the
// covers gliding beneath: the label's text, font, size and palette, the glow's colour (its Base role), and
// where and how finely it is drawn.
class CaptionGlow final : public QGraphicsEffect {
 public:
  explicit CaptionGlow(QLabel* label) : QGraphicsEffect(label), label_(label) {}

  QRectF boundingRectFor(const QRectF& rect) const override {
    return rect.adjusted(-glow_radius, -glow_radius, glow_radius, glow_radius);
  }

 protected:
  void draw(QPainter* painter) override {
    const QColor colour = label_->palette().color(QPalette::Base);
    Look look{label_->text(),
              label_->font().key(),
              label_->size(),
              label_->palette().cacheKey(),
              label_->isEnabled(),
              colour.rgba(),
              painter->worldTransform(),
              painter->device()->devicePixelRatioF()};
    if (glowing_.isNull() || !(look == look_)) {
      look_ = std::move(look);
      glowing_ = render(colour);
    }
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset_, glowing_);
    painter->setWorldTransform(transform);
  }

  void sourceChanged(ChangeFlags) override { glowing_ = QPixmap(); }

 private:
  struct Look {
    QString text;
    QString font;
    QSize size;
    qint64 palette = 0;
    bool enabled = true;
    QRgb colour = 0;
    QTransform transform;
    qreal ratio = 1;
    bool operator==(const Look&) const = default;
  };

  // The label's picture over its blurred silhouette filled with the colour: Qt's own drop shadow of no
  // offset, drawn once through a scene of that picture alone.
  QPixmap render(const QColor& colour) {
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset_, PadToEffectiveBoundingRect);
    if (source.isNull()) return source;
    const qreal ratio = source.devicePixelRatio();
    source.setDevicePixelRatio(1);
    QGraphicsScene scene;
    QGraphicsPixmapItem* picture = scene.addPixmap(source);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(glow_radius);
    shadow->setOffset(0, 0);
    shadow->setColor(colour);
    picture->setGraphicsEffect(shadow);
    QImage glow(source.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(0);
    {
      QPainter painter(&glow);
      const QRectF whole(QPointF(0, 0), QSizeF(source.size()));
      scene.render(&painter, whole, whole);
    }
    glow.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(glow));
  }

  QLabel* label_;
  Look look_;
  QPoint offset_;
  QPixmap glowing_;
};

// A cover's reflection: the picture mirrored under it, from 70% to nothing halfway down, for a picture that
// many points wide and high.
QImage reflection_of(const QImage& image, double width, double height) {
  const QSize size(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height / 2)));
  QImage reflection(size, QImage::Format_ARGB32_Premultiplied);
  reflection.fill(Qt::transparent);
  QPainter mirror(&reflection);
  mirror.setRenderHint(QPainter::SmoothPixmapTransform);
  mirror.translate(0, height);
  mirror.scale(1, -1);
  mirror.drawImage(QRectF(0, 0, width, height), image);
  mirror.resetTransform();
  mirror.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  QLinearGradient fade(0, 0, 0, size.height());
  fade.setColorAt(0, QColor(0, 0, 0, 178));
  fade.setColorAt(1, QColor(0, 0, 0, 0));
  mirror.fillRect(reflection.rect(), fade);
  return reflection;
}

// The rectangle a cover of that aspect fills, standing on the bottom of its square.
QRectF picture_rect(const QImage& image, double side) {
  const double aspect =
      image.isNull() ? 0.7 : static_cast<double>(image.width()) / std::max(image.height(), 1);
  const double width = aspect < 1 ? side * aspect : side;
  const double height = aspect < 1 ? side : side / aspect;
  return QRectF(-width / 2, side / 2 - height, width, height);
}

}  // namespace

// A cover standing on the bottom of its square, its reflection fading below it and its turned side shaded.
void GalleryView::paint_cover(QPainter& painter, const QImage& image, double side, double shading,
                              bool left) {
  const QRectF picture = picture_rect(image, side);
  if (image.isNull()) {
    painter.fillRect(picture, QColor(128, 128, 128, 77));
    painter.setPen(QPen(QColor(153, 153, 153), 1));
    painter.drawRect(picture);
    return;
  }
  painter.drawImage(picture, image);
  // Made once for each picture and size while it shows, rather than on every frame of a glide.
  const ReflectionKey key{image.cacheKey(), picture.width(), picture.height()};
  auto found = reflections_.find(key);
  if (found == reflections_.end())
    found = reflections_.emplace(key, reflection_of(image, picture.width(), picture.height())).first;
  shown_reflections_.insert(key);
  painter.drawImage(QRectF(picture.left(), picture.bottom(), picture.width(), picture.height() / 2),
                    found->second);
  if (shading > 0) {
    QLinearGradient shade(left ? picture.topLeft() : picture.topRight(),
                          left ? picture.topRight() : picture.topLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, static_cast<int>(77 * shading)));
    painter.fillRect(picture, shade);
  }
}

GalleryView::GalleryView(const PaneViews& views, int pane, QWidget* parent)
    : QWidget(parent),
      views_(views),
      pane_(pane),
      pictures_(views_.pictures([this] { update(); })),
      frames_(views_.cards.scheduling(), [this] {
        const QRect before = covers_box();
        const bool rests = !ribbon_.moving() || ribbon_.step(ribbon_step);
        // Only the covers move: the background, the edges and the caption around them stay as drawn, but
        // the list fading out covers the whole view.
        if (former_.isNull())
          update(before | covers_box());
        else
          update();
        if (rests) place_bubble();
        if (fading() == 0) former_ = QPixmap();
        return !rests || !former_.isNull();
      }) {
  gallery_accessible::install();
  setObjectName(QStringLiteral("gallery%1").arg(pane));
  // The cards, as the table that it shows in another way.
  setAccessibleName(q(phrases::text("table.name")));
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setTextFormat(Qt::PlainText);
  QFont headline = title_->font();
  headline.setBold(true);
  title_->setFont(headline);
  details_ = new QLabel(this);
  details_->setAlignment(Qt::AlignCenter);
  details_->setTextFormat(Qt::PlainText);
  details_->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* label : {title_, details_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGraphicsEffect(new CaptionGlow(label));
    column->addWidget(label, 0, Qt::AlignHCenter);
  }
  lift_ = new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->addSpacerItem(lift_);
  tokens_ = {views_.cards.rows().observe([this](RowsChanges) { follow(); }),
             views_.cards.groups().observe([this](GroupsChanges) { follow(); }),
             views_.cards.chosen().observe([this](ChosenChanges changed) {
               if (changed.has(ChosenChange::Cards) || changed.has(ChosenChange::Lead)) follow(false);
             })};
  follow();
}

GalleryView::~GalleryView() = default;

double GalleryView::side() const { return cover_ribbon::cover_side(width(), height()); }

// The ribbon follows the model: a new list of items starts it over on the chosen item, a change in place
// keeps its place, and another chosen item is glided to. Another choice alone leaves the ribbon its items:
// copying every card's id on each click took about 100 ms of the window's thread at 300,000 cards.
void GalleryView::follow(bool items_changed) {
  auto items = views_.cards.grid_items(static_cast<std::size_t>(pane_));
  if (views_.cards.renewed(follower_, items)) {
    ++lists_;
    items_changed = true;
    if (!ribbon_.identity().empty() && isVisible() && !MotionFrames::calm()) keep_former();
  }
  items_ = std::move(items);
  const bool grouped = items_.groups.has_value();
  std::vector<std::string> ids;
  if (items_changed) {
    ++version_;
    ids.reserve(items_.count);
    if (grouped)
      for (const auto& group : *items_.groups) ids.push_back(group.id);
    else
      for (const auto& row : views_.cards.rows().shown()) ids.push_back(row.id);
  }
  const auto shown = views_.cards.gallery_index(items_, static_cast<std::size_t>(pane_));
  const int before = ribbon_.target();
  ribbon_.update(std::move(ids), (grouped ? "g" : "c") + std::to_string(lists_), version_,
                 shown ? std::optional<int>(static_cast<int>(*shown)) : std::nullopt);
  if (items_changed) gallery_accessible::items_renewed(*this);
  if (items_changed || ribbon_.target() != before) gallery_accessible::moved(*this, ribbon_.target());
  if (ribbon_.moving() || !former_.isNull()) animate();
  show_caption();
  place_bubble();
  update();
}

// The list shown so far, pictured to fade out over the new one.
void GalleryView::keep_former() {
  former_ = QPixmap(size() * devicePixelRatioF());
  former_.setDevicePixelRatio(devicePixelRatioF());
  former_.fill(palette().color(QPalette::Base));
  QPainter painter(&former_);
  paint_covers(painter);
  paint_edges(painter);
  fade_ = MovingValue(1);
  fade_.go(0, frames_.now(), list_fade, false);
}

void GalleryView::show_caption() {
  const auto caption = items_.count == 0
                           ? std::nullopt
                           : views_.cards.gallery_caption(items_, static_cast<std::size_t>(ribbon_.target()));
  // Each line ends in an ellipsis rather than spill past its width, where the centred label would cut it at
  // both ends.
  const int room = static_cast<int>(std::max(0.6 * width(), 200.0));
  const auto fit = [room](QLabel& label, const std::string& text) {
    label.setMaximumWidth(room);
    label.setText(label.fontMetrics().elidedText(q(text), Qt::ElideRight, room));
  };
  fit(*title_, caption ? caption->title : std::string());
  fit(*details_, caption && caption->detail ? *caption->detail : std::string());
  details_->setVisible(caption && caption->detail && !caption->detail->empty());
  // Just under the middle cover's reflection, whatever room the pane leaves below the covers.
  const double s = side();
  const int lift = static_cast<int>(std::max(10.0, 0.2 * s + (height() - 2.9 * s) / 2));
  if (lift_->sizeHint().height() != lift) {
    lift_->changeSize(0, lift, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
  }
}

void GalleryView::animate() { frames_.start(); }

void GalleryView::move_to(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.count) return;
  const bool another = index != ribbon_.target();
  ribbon_.move(index);
  if (another) gallery_accessible::moved(*this, index);
  animate();
  // A copy: choosing tells this view, which reads its items again.
  const thumbnail_tiles::GridItems items = items_;
  views_.cards.choose_items(items, {static_cast<std::size_t>(index)});
  show_caption();
}

QImage GalleryView::cover_of(std::size_t index, int pixels) {
  if (items_.groups) {
    if (index >= items_.groups->size()) return {};
    const Grouping::Group& group = (*items_.groups)[index];
    if (group.images.empty()) return {};
    const auto key = std::pair{group.id, pixels};
    if (const auto found = piles_.find(key); found != piles_.end()) return found->second;
    std::vector<QImage> images;
    bool complete = true;
    for (std::size_t at = 0; at < group.images.size() && at < 4; ++at) {
      const auto picture = pictures_->picture(group.images[at], picture_side(pixels * 0.7, 1));
      complete = complete && (picture || pictures_->missing(group.images[at], picture_side(pixels * 0.7, 1)));
      images.push_back(picture ? image_of(*picture) : QImage());
    }
    QImage pile = patchwork_view::render(images, group.id, pixels);
    if (complete) piles_[key] = pile;
    return pile;
  }
  // By the ribbon's cards: until the ribbon takes a new list, its covers still picture the former one.
  if (index >= ribbon_.items().size()) return {};
  const auto& images = views_.cards.rows().images();
  const auto name = images.find(ribbon_.items()[index]);
  if (name == images.end()) return {};
  // The centred cover at rest is drawn from the large image, its thumbnail standing in until it is read.
  if (!ribbon_.moving() && static_cast<double>(index) == ribbon_.center())
    if (const auto large = pictures_->picture(name->second, pixels, card_images::Size::large))
      return image_of(*large);
  const auto picture = pictures_->picture(name->second, pixels);
  return picture ? image_of(*picture) : QImage();
}

double GalleryView::fading() const { return former_.isNull() ? 0 : fade_.at(frames_.now()); }

void GalleryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_covers(painter);
  paint_edges(painter);
  if (const double former = fading(); former > 0) {
    painter.setOpacity(former);
    painter.drawPixmap(0, 0, former_);
  }
}

// Both edges melt into the background: solid at the very edge, clear a tenth of the width in.
void GalleryView::paint_edges(QPainter& painter) {
  const QColor solid = palette().color(QPalette::Base);
  QColor clear = solid;
  clear.setAlpha(0);
  const double band = 0.1 * width();
  for (const bool left : {true, false}) {
    const double edge = left ? 0 : width();
    QLinearGradient fade(edge, 0, left ? band : width() - band, 0);
    fade.setColorAt(0.05, solid);
    fade.setColorAt(0.8, clear);
    painter.fillRect(QRectF(left ? 0 : width() - band, 0, band, height()), fade);
  }
}

void GalleryView::paint_covers(QPainter& painter) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = side();
  const auto shown = ribbon_.visible(width(), s);
  if (!shown) return;
  std::vector<int> order;
  for (int at = shown->first; at <= shown->second; ++at) order.push_back(at);
  // The farthest first: the middle cover is drawn over its neighbours.
  std::ranges::sort(
      order, [&](int a, int b) { return std::abs(a - ribbon_.center()) > std::abs(b - ribbon_.center()); });
  const int pixels = picture_side(s * 1.7, devicePixelRatioF());
  pictures_->begin_paint();
  shown_reflections_.clear();
  for (const int at : order) {
    const auto placement = cover_ribbon::place(at, ribbon_.center(), s, width(), height());
    painter.save();
    painter.setTransform(cover_transform(placement), true);
    const QImage cover = cover_of(static_cast<std::size_t>(at), pixels);
    paint_cover(painter, cover, s, placement.shading, at < ribbon_.center());
    // The cover in front is ringed in the accent while the gallery has the focus, so that Tab onto it is
    // seen.
    if (hasFocus() && std::abs(at - ribbon_.center()) < 0.5) {
      painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(picture_rect(cover, s).adjusted(-5, -5, 5, 5), 4, 4);
    }
    painter.restore();
  }
  pictures_->end_paint();
  std::erase_if(reflections_,
                [this](const auto& entry) { return !shown_reflections_.contains(entry.first); });
}

// Turned and scaled about the middle of its square.
QTransform GalleryView::cover_transform(const cover_ribbon::Placement& placement) {
  QTransform turn;
  turn.rotate(-placement.angle, Qt::YAxis);
  QTransform transform = QTransform::fromTranslate(placement.x, placement.y);
  transform = turn * transform;
  return QTransform::fromScale(placement.scale, placement.scale) * transform;
}

// What the covers shown cover, their reflections, their antialiased edges and the front one's focus ring
// with them.
QRect GalleryView::covers_box() const {
  const double s = side();
  const auto shown = ribbon_.visible(width(), s);
  if (!shown) return {};
  QRectF box;
  for (int at = shown->first; at <= shown->second; ++at) {
    const auto placement = cover_ribbon::place(at, ribbon_.center(), s, width(), height());
    box |= cover_transform(placement).mapRect(QRectF(-s / 2, -s / 2, s, 1.5 * s));
  }
  return box.toAlignedRect().adjusted(-8, -8, 8, 8);
}

void GalleryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  show_caption();
  place_bubble();
}

std::string GalleryView::item_title(std::size_t index) const {
  const auto caption = views_.cards.gallery_caption(items_, index);
  return caption ? caption->title : std::string();
}

QRect GalleryView::item_rect(int index) const {
  const double s = side();
  const auto shown = ribbon_.visible(width(), s);
  if (!shown || index < shown->first || index > shown->second) return {};
  const auto placement = cover_ribbon::place(index, ribbon_.center(), s, width(), height());
  return cover_transform(placement).mapRect(QRectF(-s / 2, -s / 2, s, s)).toAlignedRect() & rect();
}

std::optional<int> GalleryView::item_at(const QPoint& at) const {
  return ribbon_.index_at(at.x(), side(), width());
}

void GalleryView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  if (const auto index = item_at(event->position().toPoint())) move_to(*index);
}

// Only the middle item opens; a double click on another one chooses it, as a click does.
void GalleryView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto index = item_at(event->position().toPoint());
  if (!index) return;
  if (*index != ribbon_.target()) return move_to(*index);
  const auto at = static_cast<std::size_t>(*index);
  if (items_.groups)
    views_.cards.perform(thumbnail_tiles::GroupAction::open, (*items_.groups)[at]);
  else if (at < views_.cards.rows().shown().size())
    views_.cards.open_card(views_.cards.rows().shown()[at].id);
}

// Each notch of a wheel, or 28 points of a touchpad's precise scrolling, is one item; what is left over
// counts towards the next event.
void GalleryView::wheelEvent(QWheelEvent* event) {
  const bool precise = !event->pixelDelta().isNull();
  const QPoint delta = precise ? event->pixelDelta() : event->angleDelta();
  wheel_ += (std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y()) / (precise ? 28.0 : 120.0);
  const auto steps = static_cast<int>(wheel_);
  if (steps == 0) return;
  wheel_ -= steps;
  move_to(std::clamp(ribbon_.target() + steps, 0, static_cast<int>(items_.count) - 1));
}

void GalleryView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  PaneCards& cards = views_.cards;
  const bool open = items_.groups && cards.groups().open_group();
  const auto middle = items_.groups && static_cast<std::size_t>(ribbon_.target()) < items_.groups->size()
                          ? std::optional((*items_.groups)[static_cast<std::size_t>(ribbon_.target())])
                          : std::nullopt;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const int step = key == Qt::Key_Left ? -1 : 1;
    if (open)
      cards.step_in_open_group(step);
    else
      move_to(ribbon_.target() + step);
  } else if (key == Qt::Key_Home || key == Qt::Key_End) {
    move_to(key == Qt::Key_Home ? 0 : static_cast<int>(items_.count) - 1);
  } else if (key == Qt::Key_Escape && open) {
    cards.close_group();
  } else if (key == Qt::Key_Space && middle) {
    cards.perform(thumbnail_tiles::GroupAction::toggle, *middle);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && middle) {
    cards.perform(thumbnail_tiles::GroupAction::rename, *middle);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !items_.groups &&
             static_cast<std::size_t>(ribbon_.target()) < ribbon_.items().size()) {
    cards.open_card(ribbon_.items()[static_cast<std::size_t>(ribbon_.target())]);
  } else if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !items_.groups &&
             cards.delete_chosen(event->modifiers().testFlag(Qt::ControlModifier))) {
  } else {
    return QWidget::keyPressEvent(event);
  }
  event->accept();
}

QMenu* GalleryView::menu_at(const QPoint& at) {
  const auto index = item_at(at);
  if (!index) return nullptr;
  if (!menu_) menu_ = new QMenu(this);
  menu_->clear();
  if (*index != ribbon_.target()) move_to(*index);
  if (items_.groups)
    card_menus::add_group_actions(*menu_, views_.cards, (*items_.groups)[static_cast<std::size_t>(*index)]);
  else
    card_menus::add_card_actions(*menu_, views_.cards, views_.cards.chosen().selected());
  menu_->addSeparator();
  card_menus::add_view_actions(*menu_, views_.columns, views_.panes);
  return menu_;
}

void GalleryView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = menu_at(event->pos())) menu->popup(event->globalPos());
}

// The open group's bubble under the middle cover, once the ribbon rests on it.
void GalleryView::place_bubble() {
  const auto opened = thumbnail_tiles::open_index(items_);
  if (!opened || ribbon_.moving()) {
    drop_bubble(bubble_);
    return;
  }
  const Grouping::Group& group = (*items_.groups)[*opened];
  show_bubble(bubble_, views_, group, this);
  const double s = side();
  const auto placement = cover_ribbon::place(*opened, ribbon_.center(), s, width(), height());
  const double half = s * placement.scale / 2;
  const QRect anchor(QPointF(placement.x - half, placement.y - half).toPoint(),
                     QSizeF(2 * half, 2 * half).toSize());
  const auto size =
      thumbnail_tiles::bubble_size(static_cast<std::int64_t>(group.cards.size()), width() - 28, 0);
  bubble_->place(anchor, QSize(static_cast<int>(size.width), static_cast<int>(size.height)), rect());
}

}  // namespace quillex::app
