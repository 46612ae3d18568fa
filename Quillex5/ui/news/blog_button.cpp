// The news button, its badge and pulse, and the list of posts it opens.
#include "Quillex5/ui/news/blog_button.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/painted_item_accessible.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// Room for the 16 by 16 icon drawn at (0, 2) and the badge, which reaches 2 above it and 3 beyond
// its right edge (11 + 8 = 19). The button's icon size is the same.
constexpr QSize kBadgedIcon{20, 18};

// The icon, faded by the pulse, with the badge over its top-trailing corner: a white disc in a red ring.
QIcon news_icon(qreal faded, bool badge, qreal ratio) {
  // The pixmap is sized in device pixels but painted in logical ones: at ratio 2 it holds 40 by 36
  // pixels, while the coordinates below still run over 20 by 18.
  QPixmap canvas(kBadgedIcon * ratio);
  canvas.setDevicePixelRatio(ratio);
  // A new pixmap's pixels are undefined until filled.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  // From full opacity at 0 down to 0.3 at 1, so the icon dims without vanishing.
  painter.setOpacity(1.0 - 0.7 * faded);
  icons::icon("dot.radiowaves.up.forward").paint(&painter, QRect(0, 2, 16, 16));
  // Back to full opacity, so the badge stays steady while the icon pulses.
  painter.setOpacity(1.0);
  if (badge) {
    const QRectF disc(11, 0, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    painter.setPen(QPen(QColor(230, 40, 40), 1.5));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the ring is inset by half its 1.5 width to keep its outer edge
    // on the disc's.
    painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  // The painter lets go of the pixmap before the icon takes it.
  painter.end();
  return QIcon(canvas);
}

// A post is heard as one item of the list, named by its title and described by its day, whose press opens
// it: its two lines are its own, no elements of their own.
class BlogPostAccessible final : public QAccessibleWidget {
 public:
  explicit BlogPostAccessible(BlogPostRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // The cast holds because the constructor accepts nothing but a BlogPostRow.
    if (action == pressAction()) static_cast<BlogPostRow*>(widget())->open();
  }
};

// The posts together, heard as one list.
class BlogPostsAccessible final : public QAccessibleWidget {
 public:
  // Child lookup is left to QAccessibleWidget, which finds the rows inside as the list's items.
  explicit BlogPostsAccessible(BlogPosts* posts) : QAccessibleWidget(posts, QAccessible::List) {}
};

}  // namespace

// Lays out the title and, when the post has a day that shows as text, a smaller second line.
// Without one, the row gets neither that label nor an accessible description.
BlogPostRow::BlogPostRow(const bridge::BlogPost& post, std::function<void()> open) : open_(std::move(open)) {
  // Called for every row, but the factory is installed only the first time.
  install_reading<BlogPostRow, BlogPostAccessible>();
  setObjectName("blogPost");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(1);
  auto* title = new QLabel(q(post.title));
  title->setObjectName("blogPostTitle");
  title->setWordWrap(true);
  // Markup in a post's title is shown as typed, not interpreted.
  title->setTextFormat(Qt::PlainText);
  QPalette link = title->palette();
  link.setColor(QPalette::WindowText, palette().color(QPalette::Link));
  title->setPalette(link);
  column->addWidget(title);
  const QString day = post.day ? q(BlogNews::shown_day(*post.day)) : QString();
  if (!day.isEmpty()) {
    auto* dated = new QLabel(day);
    dated->setObjectName("blogPostDay");
    QFont small = dated->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    dated->setFont(small);
    QPalette secondary = dated->palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    dated->setPalette(secondary);
    column->addWidget(dated);
    setAccessibleDescription(day);
  }
  setAccessibleName(q(post.title));
}

BlogPosts::BlogPosts(const QString& name) {
  install_reading<BlogPosts, BlogPostsAccessible>();
  setObjectName("blogPosts");
  setAccessibleName(name);
}

// The same faint wash marks the row under the mouse and the one with the keyboard focus. Child
// labels are painted after their parent, so the text lies over it.
void BlogPostRow::paintEvent(QPaintEvent* event) {
  if (hovered_ || hasFocus()) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  QFrame::paintEvent(event);
}

void BlogPostRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QFrame::enterEvent(event);
}

void BlogPostRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QFrame::leaveEvent(event);
}

// The row pressed keeps receiving the mouse until the release, even outside its bounds; hence the
// check, which lets the user drag off a post to give up the click. Opening comes last, since it
// can close the bubble that owns this row.
void BlogPostRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void BlogPostRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
    open();
  else
    QFrame::keyPressEvent(event);
}

// A popup closes on a click outside it, and this one then deletes itself. The sentence and the
// rows are tested separately, so both appear when the news has both.
BlogBubble::BlogBubble(const BlogNews& news, std::function<void(const bridge::BlogPost&)> open,
                       QWidget* parent)
    : QFrame(parent, Qt::Popup) {
  setObjectName("blogBubble");
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(300);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(4);
  auto* heading = new QLabel(q(phrases::text("blog.latest")));
  heading->setObjectName("blogLatest");
  QFont headline = heading->font();
  headline.setBold(true);
  heading->setFont(headline);
  column->addWidget(heading);
  column->addSpacing(4);
  if (news.unavailable()) {
    unavailable_ = new QLabel(q(*news.unavailable()));
    unavailable_->setObjectName("blogUnavailable");
    unavailable_->setWordWrap(true);
    unavailable_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(unavailable_);
  }
  if (!news.posts().empty()) {
    auto* posts = new BlogPosts(heading->text());
    auto* lines = new QVBoxLayout(posts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    for (const bridge::BlogPost& post : news.posts()) {
      // The row keeps its own copies of the callback and the post, so it depends neither on the
      // constructor's arguments nor on the news list staying as it is. The layout gives the row to
      // `posts`; rows_ only points to it.
      auto* row = new BlogPostRow(post, [open, post] { open(post); });
      rows_.push_back(row);
      lines->addWidget(row);
    }
    column->addWidget(posts);
  }
  // Tab goes from post to post, the list no stop of its own; screen readers name it as its heading.
  setAccessibleName(heading->text());
}

BlogButton::BlogButton(std::shared_ptr<BlogNews> news, QWidget* parent)
    : QToolButton(parent), open_url(&QDesktopServices::openUrl), news_(std::move(news)) {
  setObjectName("blogButton");
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  setIconSize(kBadgedIcon);
  setText(q(phrases::text("blog.button")));
  setToolTip(q(phrases::text("blog.help")));
  setAccessibleName(q(phrases::text("blog.help")));
  pulse_ = new QVariantAnimation(this);
  pulse_->setDuration(1000);
  // Starts and ends at 0 with the peak halfway, so repeated loops join without a jump.
  pulse_->setKeyValueAt(0, 0.0);
  pulse_->setKeyValueAt(0.5, 1.0);
  pulse_->setKeyValueAt(1, 0.0);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    faded_ = value.toReal();
    show_state();
  });
  connect(this, &QToolButton::clicked, this, &BlogButton::open_list);
  // One notice can carry several changes, so each is tested on its own. Pulsing follows the
  // model's state, endless or stopped, while a pulse request runs three times.
  token_ = news_->observe([this](BlogChanges changed) {
    if (changed.has(BlogChange::Pulsing)) pulse(news_->pulsing() ? -1 : 0);
    if (changed.has(BlogChange::PulseRequests)) pulse(3);
    if (changed.has(BlogChange::OpenRequests) && may_open_by_itself()) open_list();
    show_state();
  });
  // Takes up the state the model already had before this button existed.
  show_state();
  if (news_->pulsing()) pulse(-1);
}

void BlogButton::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  news_->set_button_shown();
}

// Runs on every step of the pulse as well as on model changes. The pixel ratio is read afresh, so
// the icon is redrawn for the screen the button is on now.
void BlogButton::show_state() {
  setIcon(news_icon(faded_, news_->unseen(), devicePixelRatioF()));
  setAccessibleDescription(news_->unseen() ? q(phrases::text("blog.unseen")) : QString());
}

// `times` pulses, without end for -1; 0 stops them.
void BlogButton::pulse(int times) {
  // Stopping halfway would leave the icon dimmed, so the fade is reset along with the animation.
  pulse_->stop();
  faded_ = 0;
  if (times != 0) {
    pulse_->setLoopCount(times);
    pulse_->start();
  }
  show_state();
}

bool BlogButton::may_open_by_itself() const {
  // The button must sit directly in a toolbar. geometry() is in the toolbar's coordinates, so a
  // button cut off by the toolbar's edge does not count as on screen.
  const auto* bar = qobject_cast<const QToolBar*>(parentWidget());
  const bool on_bar = bar && isVisible() && bar->rect().contains(geometry()) && bar->isVisible();
  return on_bar && window()->isActiveWindow() && QApplication::activeModalWidget() == nullptr &&
         QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void BlogButton::open_list() {
  // The pointer clears itself when the bubble is deleted, so a list can be opened again after
  // closing but never twice at once.
  if (bubble_) return;
  bubble_ = new BlogBubble(
      *news_, [this](const bridge::BlogPost& post) { open_post(post); }, this);
  // The width and height used for placing are settled here, before the bubble is shown.
  bubble_->adjustSize();
  // Centred under the button, kept within its window's width.
  const QRect frame = window()->frameGeometry();
  // With the button's centre at 500 and a bubble 300 wide, the left edge would be 350. In a window
  // spanning 100 to 599 it is held to 299; in a window narrower than the bubble, the window's left
  // edge wins.
  const int centred = mapToGlobal(QPoint(width() / 2, 0)).x() - bubble_->width() / 2;
  const int left = std::max(frame.left(), std::min(centred, frame.right() - bubble_->width()));
  bubble_->move(left, mapToGlobal(QPoint(0, height())).y());
  bubble_->show();
  // The keyboard goes through the posts at once: Tab to the next, Return or Space to open one.
  if (!bubble_->rows().empty()) bubble_->rows().front()->setFocus();
  // The feed counts as seen only after the list has been built and shown.
  news_->mark_seen();
}

// An empty address is invalid and a relative one such as "posts/1" has no scheme, so neither is
// opened; the list closes all the same. `post` lives in the row's callback, so the bubble is
// closed after its last use.
void BlogButton::open_post(const bridge::BlogPost& post) {
  const QUrl address(q(post.opened), QUrl::StrictMode);
  if (address.isValid() && !address.scheme().isEmpty()) open_url(address);
  if (bubble_) bubble_->close();
}

}  // namespace quillex::app
