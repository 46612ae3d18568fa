// Symbol names mapped onto bootstrap-icons drawings, rendered once per name, colour and size.

#include "Quillex5/ui/icons.hpp"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/secondary_text.hpp"

namespace quillex::app::icons {
namespace {

// Symbol names of the families, lists and views, and the fourth edition's drawings, to their nearest drawing.
const std::map<std::string, std::string>& drawings() {
  // Built at the first call and then shared. The values are file names without ".svg", and several
  // symbols may share one. A key listed twice keeps its first drawing, since a map built from a
  // list drops later duplicates silently. Nothing here checks that a drawing exists: icon() finds
  // out when it loads the file.
  static const std::map<std::string, std::string> map = {
      {"bookmark", "bookmark"},
      {"gearshape", "gear"},
      {"rectangle.portrait", "file-earmark"},
      {"folder", "folder"},
      {"trash", "trash"},
      {"books.vertical", "journals"},
      {"book", "book"},
      {"book.closed", "book"},
      {"tray.full", "inbox-fill"},
      {"star", "star"},
      {"star.fill", "star-fill"},
      {"checkmark.square.fill", "check-square-fill"},
      {"line.3.horizontal.decrease.circle", "filter-circle"},
      {"rectangle.stack", "stack"},
      {"square.stack", "collection"},
      {"magnifyingglass", "search"},
      {"film", "film"},
      {"music", "music-note-beamed"},
      {"music.note", "music-note-beamed"},
      {"headphones", "headphones"},
      {"gamecontroller", "controller"},
      {"desktopcomputer", "display"},
      {"shippingbox", "box-seam"},
      {"box", "box"},
      {"teddybear", "gift"},
      {"person", "person"},
      {"tag", "tag"},
      {"calendar", "calendar"},
      {"globe", "globe"},
      {"heart", "heart"},
      {"house", "house"},
      {"opticaldisc", "disc"},
      {"camera", "camera"},
      {"newspaper", "newspaper"},
      {"dot.radiowaves.up.forward", "broadcast"},
      {"gift", "gift"},
      {"puzzlepiece", "puzzle"},
      {"creditcard", "credit-card"},
      // The symbols the icon picker offers.
      {"magazine", "journal-text"},
      {"tv", "tv"},
      {"guitars", "music-note-list"},
      {"dice", "dice-5"},
      {"figure.stand", "person"},
      {"car", "car-front"},
      {"airplane", "airplane"},
      {"photo", "image"},
      {"paintpalette", "palette"},
      {"theatermasks", "mask"},
      {"trophy", "trophy"},
      {"medal", "award"},
      {"crown", "gem"},
      {"bag", "bag"},
      {"cart", "cart"},
      {"ticket", "ticket-perforated"},
      {"cup.and.saucer", "cup-hot"},
      {"wineglass", "cup-straw"},
      {"drop", "droplet"},
      {"envelope", "envelope"},
      {"megaphone", "megaphone"},
      {"leaf", "tree"},
      {"tree", "tree"},
      {"fossil.shell", "flower1"},
      {"fish", "water"},
      {"pawprint", "bug"},
      {"globe.europe.africa", "globe-europe-africa"},
      {"map", "map"},
      {"building.columns", "bank"},
      {"suitcase", "briefcase"},
      {"person.2", "people"},
      {"person.crop.rectangle", "person-vcard"},
      {"graduationcap", "mortarboard"},
      {"clock", "clock"},
      {"birthday.cake", "balloon"},
      {"flag", "flag"},
      {"checkmark.seal", "patch-check"},
      {"eye", "eye"},
      {"sparkles", "stars"},
      {"wand.and.stars", "magic"},
      {"bolt", "lightning"},
      {"flame", "fire"},
      {"arrow.left.arrow.right", "arrow-left-right"},
      {"eurosign.circle", "currency-euro"},
      {"dollarsign.circle", "currency-dollar"},
      {"banknote", "cash"},
      {"chart.bar", "bar-chart"},
      {"bubble.left", "chat-left"},
      {"archivebox", "archive"},
      {"minus.circle", "dash-circle"},
      // The window's commands.
      {"plus", "plus-lg"},
      // The image wells and the image viewer.
      {"xmark", "x-lg"},
      {"photo.badge.plus", "file-earmark-image"},
      {"photo.on.rectangle", "images"},
      {"photo.on.rectangle.angled", "images"},
      {"chevron.left", "chevron-left"},
      {"chevron.right", "chevron-right"},
      {"plus.magnifyingglass", "zoom-in"},
      {"minus.magnifyingglass", "zoom-out"},
      {"pencil", "pencil"},
      {"checkmark", "check-lg"},
      // Chips, clear buttons and marks of the card views.
      {"xmark.circle", "x-circle"},
      {"xmark.circle.fill", "x-circle-fill"},
      {"pencil.circle.fill", "pencil-fill"},
      {"arrow.uturn.backward", "arrow-counterclockwise"},
      {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
      {"sidebar.trailing", "layout-sidebar-reverse"},
      {"macwindow.on.rectangle", "window-stack"},
      {"rectangle.split.1x2", "window-split"},
      {"rectangle.split.1x2.fill", "window-fullscreen"},
      {"hammer", "hammer"},
      {"square.grid.2x2", "grid-3x3-gap"},
      {"tablecells", "table"},
      {"rectangle.stack.badge.play", "collection-play"},
      {"square.grid.3x1.below.line.grid.1x2", "boxes"},
      {"arrow.up.arrow.down", "arrow-down-up"},
      // The layout builder's field types and handles.
      {"textformat", "fonts"},
      {"text.alignleft", "text-left"},
      {"list.bullet", "list-ul"},
      {"number", "hash"},
      {"eurosign", "currency-euro"},
      {"checkmark.square", "check-square"},
      {"questionmark.square", "question-square"},
      {"plus.circle.fill", "plus-circle-fill"},
      {"arrow.down.right", "arrow-down-right"},
      {"arrow.down.left", "arrow-down-left"},
      {"textformat.size", "type-h1"},
      {"arrow.right.square", "arrow-right-square"},
      {"text.badge.xmark", "x-square"},
      {"person.crop.circle", "person-circle"},
      {"arrow.clockwise", "arrow-clockwise"},
      // The sources' status lines, the key guide, the priority list and the phone's button.
      {"checkmark.circle.fill", "check-circle-fill"},
      {"exclamationmark.triangle", "exclamation-triangle"},
      {"chevron.down", "chevron-down"},
      {"line.3.horizontal", "list"},
      {"qrcode", "qr-code"},
      {"iphone", "phone"},
      {"barcode.viewfinder", "upc-scan"},
      {"questionmark", "question-lg"},
      // The fourth edition's drawings.
      {"q4:vector/book", "book"},
      {"q4:vector/book_author", "person"},
      {"q4:vector/book_genre", "bookshelf"},
      {"q4:vector/comic_bubble", "chat-square-quote"},
      {"q4:vector/comics_list", "journals"},
      {"q4:vector/comics_wishlist", "heart"},
      {"q4:vector/country", "globe"},
      {"q4:vector/date", "calendar"},
      {"q4:vector/favorite", "star-fill"},
      {"q4:vector/goodies", "gift"},
      {"q4:vector/liste_simple", "bookmark"},
      {"q4:vector/liste_smart", "gear"},
      {"q4:vector/loan", "arrow-left-right"},
      {"q4:vector/loan2", "hand-index-thumb"},
      {"q4:vector/magazine_list", "newspaper"},
      {"q4:vector/movie_artist", "person"},
      {"q4:vector/movie_kind", "film"},
      {"q4:vector/movie_kind2", "film"},
      {"q4:vector/movie_type", "camera-video"},
      {"q4:vector/music", "music-note-beamed"},
      {"q4:vector/music_kind", "vinyl"},
      {"q4:vector/my_home", "house"},
      {"q4:vector/price_eur", "currency-euro"},
      {"q4:vector/price_usd", "currency-dollar"},
      {"q4:vector/tcg_card", "card-heading"},
      {"q4:vector/toy_brand", "tag"},
      {"q4:vector/toy_kind", "puzzle"},
      {"q4:vector/video", "camera-video"},
      {"q4:vector/videogame", "controller"},
      {"q4:vector/wish", "heart"},
      // The account's dialogs and buttons.
      {"eye.slash", "eye-slash"},
      {"person.crop.circle.fill", "person-check-fill"},
      {"person.crop.circle.badge.plus", "person-plus"},
      {"cloud.fill", "cloud-fill"},
      {"laptop", "laptop"},
      {"checkmark.circle", "check-circle"},
      // The remarks of the statistics.
      {"chart.line.uptrend.xyaxis", "graph-up-arrow"},
      {"person.crop.circle.badge.clock", "clock-history"},
  };
  return map;
}

// A picture of a theme is drawn as its theme's drawing.
const std::map<std::string, std::string>& theme_drawings() {
  // Keys are the bare theme names that drawing_of() cuts out of a "q4:" symbol, without prefix or
  // slash. "vector" is no key here, so a "q4:vector/" symbol has to stand in drawings() itself to
  // get more than the fallback.
  static const std::map<std::string, std::string> map = {
      {"comics", "chat-square-quote"},
      {"cds", "disc"},
      {"vinyls", "vinyl"},
      {"multimedia", "collection"},
      {"toys", "puzzle"},
      {"coins", "coin"},
      {"stamps", "postcard"},
      {"postcards", "postcard"},
      {"phonecards", "telephone"},
      {"seashells", "droplet"},
      {"perfumes", "droplet"},
      {"wines", "cup-straw"},
      {"caps", "circle"},
      {"advertising", "megaphone"},
  };
  return map;
}

}  // namespace

// icon() appends a slash, the drawing's name and ".svg", so the path ends without a slash.
QString folder() { return QStringLiteral("/usr/share/bootstrap-icons/svg"); }

// Serves twice: drawing_of() gives it for a symbol it doesn't know, and icon() loads it when a
// known drawing's file can't be read. The reference stays valid because the string is static.
const std::string& fallback() {
  static const std::string name = "square";
  return name;
}

// An exact match wins, so a single "q4:" symbol can have its own drawing even where its theme has
// one. The theme is tried next, then the fallback; the result is never empty.
std::string drawing_of(const std::string& symbol) {
  if (const auto found = drawings().find(symbol); found != drawings().end()) return found->second;
  if (symbol.starts_with("q4:")) {
    // The theme runs from after "q4:" to the next slash: in "q4:comics/cover" the slash is at 9,
    // so 6 characters from 3 give "comics". With no slash the count becomes huge and substr stops
    // at the end of the text, so "q4:comics" gives "comics" too.
    const std::string theme = symbol.substr(3, symbol.find('/', 3) - 3);
    if (const auto found = theme_drawings().find(theme); found != theme_drawings().end())
      return found->second;
  }
  return fallback();
}

QIcon icon(const std::string& symbol, const QColor& tint, int size) {
  // An invalid tint, such as color_of() returns for no colour, means the palette's text colour. It
  // is settled before the key is built, so the same symbol asked for under another text colour
  // gets an entry of its own.
  const QColor colour = tint.isValid() ? tint : QApplication::palette().color(QPalette::Text);
  // The alpha belongs in the key: a hollow star's 40% black is "star|#66000000|14" at size 14,
  // apart from the opaque "star|#ff000000|14".
  const QString key =
      QString::fromStdString(symbol) + '|' + colour.name(QColor::HexArgb) + '|' + QString::number(size);
  static QHash<QString, QIcon> cache;
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;

  QSvgRenderer renderer(folder() + '/' + QString::fromStdString(drawing_of(symbol)) + ".svg");
  // A mapped name whose file is missing or unreadable ends as the fallback square. If that can't
  // be loaded either, the pictures below stay transparent, and the icon is still returned at its
  // usual size.
  if (!renderer.isValid()) renderer.load(folder() + '/' + QString::fromStdString(fallback()) + ".svg");
  QIcon made;
  // On a chosen row of a list the drawing takes the colour of the chosen row's text, as the text does.
  const QColor chosen = QApplication::palette().color(QPalette::HighlightedText);
  // Four pictures are made: two modes at two scales. The tint named here hides the parameter, and
  // is already a resolved colour. Qt derives a disabled look from the Normal picture.
  for (const auto& [mode, tint] : {std::pair{QIcon::Normal, colour}, std::pair{QIcon::Selected, chosen}})
    for (const int scale : {1, 2}) {
      QPixmap picture(size * scale, size * scale);
      picture.fill(Qt::transparent);
      // The painter lives only inside this block, so it has finished with the picture before the
      // picture is changed again and copied into the icon.
      if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill turns the
        // whole drawing into one tint with its smooth edges intact. The drawing's own colours
        // don't matter, and a translucent tint makes it translucent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), tint);
      }
      // Set after painting, so that the drawing and the fill above work in real pixels. For size
      // 14 the second picture has 28 × 28 pixels and, at ratio 2, still counts as 14 × 14.
      picture.setDevicePixelRatio(scale);
      made.addPixmap(picture, mode);
    }
  cache.insert(key, made);
  return made;
}

// Stars stand size + gap apart: with size 12 and gap 2 the third begins 28 to the right of the
// origin. A filled count above total lights them all, one below zero lights none, and a total of
// zero paints nothing. Both kinds come from icon()'s cache, so repainting a row renders no drawing
// again.
void paint_stars(QPainter& painter, QPoint origin, int filled, int total, const QColor& full,
                 const QColor& empty, int size, int gap) {
  for (int star = 0; star < total; ++star) {
    const bool lit = star < filled;
    icon(lit ? "star.fill" : "star", lit ? full : empty, size)
        .paint(&painter, QRect(origin.x() + star * (size + gap), origin.y(), size, size));
  }
}

QColor star_colour(const QPalette& palette) {
  // The starting orange is the one color_of() gives for "orange". The palette goes in with it, so
  // callers should pass the palette of the surface the stars are painted on.
  return signal_on_palette(palette, QColor(0xff, 0x95, 0x00), kVisibleMark);
}

QColor hollow_star_colour(const QPalette& palette) {
  QColor colour = palette.color(QPalette::Text);
  // Replaces the alpha of the text colour and leaves its hue, so an empty star follows light and
  // dark palettes and stays fainter than the text.
  colour.setAlphaF(0.4f);
  return colour;
}

// The box owns the layout and both labels, and the parent owns the box; without a parent, the
// caller has to delete it.
QWidget* icon_label(const std::string& symbol, const QColor& tint, const QString& text, const QColor& colour,
                    QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  auto* mark = new QLabel(box);
  mark->setPixmap(icon(symbol, tint, 14).pixmap(14, 14));
  // The text beside it says what the symbol shows: screen readers pass over the symbol.
  accessible_roles::decoration(*mark);
  row->addWidget(mark);
  auto* label = new QLabel(text, box);
  // Left to itself, a QLabel guesses whether its text is rich text; a name holding something like
  // "<b>" must show as typed.
  label->setTextFormat(Qt::PlainText);
  // The text's own width is ignored, so a long one can't force the box wider. The stretch of 1
  // given below hands the label all the width the symbol leaves.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  row->addWidget(label, 1);
  return box;
}

// Gives an invalid colour for no name, an unknown name or a malformed code, which icon() reads as
// the palette's text colour. Names are matched exactly, in lower case.
QColor color_of(const std::optional<std::string>& name) {
  if (!name) return {};
  static const std::map<std::string, QColor> named = {
      {"red", QColor(0xff, 0x3b, 0x30)},    {"orange", QColor(0xff, 0x95, 0x00)},
      {"yellow", QColor(0xff, 0xcc, 0x00)}, {"green", QColor(0x34, 0xc7, 0x59)},
      {"mint", QColor(0x00, 0xc7, 0xbe)},   {"teal", QColor(0x30, 0xb0, 0xc7)},
      {"cyan", QColor(0x32, 0xad, 0xe6)},   {"blue", QColor(0x00, 0x7a, 0xff)},
      {"indigo", QColor(0x58, 0x56, 0xd6)}, {"purple", QColor(0xaf, 0x52, 0xde)},
      {"pink", QColor(0xff, 0x2d, 0x55)},   {"brown", QColor(0xa2, 0x84, 0x5e)},
      {"gray", QColor(0x8e, 0x8e, 0x93)},
  };
  if (const auto found = named.find(*name); found != named.end()) return found->second;
  // Only the "#rrggbb" form goes to QColor, which would also accept "#fff" and many colour names.
  // "#ff9500" gives orange, "#fff" fails on its length, and "#12345g" passes this test but is
  // refused by the validity check.
  if (name->size() == 7 && name->front() == '#') {
    const QColor parsed(QString::fromStdString(*name));
    if (parsed.isValid()) return parsed;
  }
  return {};
}

namespace {

// One rounded rectangle of a view icon; a `line` above 0 draws only a frame that thick.
struct ViewIconShape {
  // Place and size are in units of the 17 × 13 canvas, and r is the corner radius: a 2 × 2 shape
  // with r 1 is a round dot.
  double x, y, w, h, r, line;
};

// The tables are static, so the returned span stays valid after the call. Shapes of one icon must
// not overlap, because view_icon_path() fills by the odd-even rule and would leave a hole where
// two cross.
std::span<const ViewIconShape> view_icon_shapes(ViewIcon icon) {
  static constexpr ViewIconShape table[] = {{1.5, 1.5, 2, 2, 1, 0}, {5, 2, 11, 1, 0.5, 0},
                                            {1.5, 5.5, 2, 2, 1, 0}, {5, 6, 11, 1, 0.5, 0},
                                            {1.5, 9.5, 2, 2, 1, 0}, {5, 10, 11, 1, 0.5, 0}};
  static constexpr ViewIconShape thumbnails[] = {
      {2, 0, 6, 6, 1, 1}, {9, 0, 6, 6, 1, 1}, {2, 7, 6, 6, 1, 1}, {9, 7, 6, 6, 1, 1}};
  static constexpr ViewIconShape gallery[] = {{5, 3, 7, 7, 1, 1},
                                              {3, 3, 1, 7, 0.5, 0},
                                              {13, 3, 1, 7, 0.5, 0},
                                              {0, 2, 1, 9, 0.5, 0},
                                              {16, 2, 1, 9, 0.5, 0}};
  static constexpr ViewIconShape grouping[] = {
      {3, 4, 11, 9, 2, 1}, {4, 2, 9, 1, 0.5, 0}, {5, 0, 7, 1, 0.5, 0}};
  // The four bars all end at y 11 (5 + 6, 2 + 9, 3 + 8, 6 + 5), one unit above the base line at
  // 12. Changing a bar's height means moving its y as well.
  static constexpr ViewIconShape statistics[] = {{1, 5, 3, 6, 0.5, 0},
                                                 {5, 2, 3, 9, 0.5, 0},
                                                 {9, 3, 3, 8, 0.5, 0},
                                                 {13, 6, 3, 5, 0.5, 0},
                                                 {1, 12, 15, 1, 0.5, 0}};
  switch (icon) {
    case ViewIcon::table:
      return table;
    case ViewIcon::thumbnails:
      return thumbnails;
    case ViewIcon::gallery:
      return gallery;
    case ViewIcon::grouping:
      return grouping;
    case ViewIcon::statistics:
      return statistics;
  }
  // Reached only by a value outside the cases above: the empty span gives an empty path, which
  // paints nothing.
  return {};
}

// Paints its icon at paint time, in the palette's colour for the mode, scaled from its 17 × 13 canvas.
class ViewIconEngine final : public QIconEngine {
 public:
  explicit ViewIconEngine(ViewIcon icon) : icon_(icon) {}
  QIconEngine* clone() const override { return new ViewIconEngine(icon_); }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap drawn(size * scale);
    // Set before the painter opens, unlike in icon(), so paint() works in unscaled coordinates: a
    // size of 17 × 13 at scale 2 gives 34 × 26 pixels while the rectangle passed stays 17 × 13.
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return drawn;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette palette = QApplication::palette();
    // Any mode but Disabled and Selected takes the plain text colour. The colours are read at each
    // painting, so the icons view_icon() keeps need no rebuilding when the palette changes.
    const QColor colour = mode == QIcon::Disabled   ? palette.color(QPalette::Disabled, QPalette::WindowText)
                          : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                                    : palette.color(QPalette::WindowText);
    // The smaller ratio keeps the proportions, and the translation centres what is left over. In a
    // 34 × 30 rectangle the ratios are 2 and about 2.3, so the icon is drawn at 2, 34 × 26, and
    // moved down by 2.
    const double scale = std::min(rect.width() / 17.0, rect.height() / 13.0);
    // The painter may be the caller's, so its hint and transformation are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - 17 * scale) / 2,
                       rect.y() + (rect.height() - 13 * scale) / 2);
    painter->scale(scale, scale);
    painter->fillPath(view_icon_path(icon_), colour);
    painter->restore();
  }

 private:
  ViewIcon icon_;
};

}  // namespace

// The path is in canvas units; whoever fills it does the scaling, as ViewIconEngine::paint() does.
QPainterPath view_icon_path(ViewIcon icon) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const ViewIconShape& shape : view_icon_shapes(icon)) {
    path.addRoundedRect(QRectF(shape.x, shape.y, shape.w, shape.h), shape.r, shape.r);
    if (shape.line > 0) {
      // A frame is two outlines, and the odd-even rule leaves the inner one empty. The inner
      // radius shrinks by the line's thickness to keep the band even at the corners: 2 with a line
      // of 1 gives 1, and a thumbnail's 1 gives 0, a square inner corner.
      const double inner = std::max(shape.r - shape.line, 0.0);
      path.addRoundedRect(QRectF(shape.x, shape.y, shape.w, shape.h)
                              .adjusted(shape.line, shape.line, -shape.line, -shape.line),
                          inner, inner);
    }
  }
  return path;
}

QIcon view_icon(ViewIcon icon) {
  // Made once, at the first call; each QIcon owns the engine handed to it.
  static const std::map<ViewIcon, QIcon> made = [] {
    std::map<ViewIcon, QIcon> icons;
    for (const ViewIcon each :
         {ViewIcon::table, ViewIcon::thumbnails, ViewIcon::gallery, ViewIcon::grouping, ViewIcon::statistics})
      icons.emplace(each, QIcon(new ViewIconEngine(each)));
    return icons;
  }();
  // Throws std::out_of_range for a value not in the list above, so a new ViewIcon needs an entry
  // there as well as a case in view_icon_shapes().
  return made.at(icon);
}

}  // namespace quillex::app::icons
