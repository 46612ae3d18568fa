/*
 * Draws web hits wherever they appear: the rows of results with their pictures and lines, the
 * popup for choosing a film, and the preview popup. Two versions of a hit run through the code:
 * own identifies it in the state's completions, and shown, which hit_to_add derives from it,
 * supplies what is displayed and chosen. The widgets read the state while they are built and do
 * not follow it afterwards, so a change becomes visible by building them anew. Handlers reach the
 * state through weak pointers, and popups are opened by the caller's WebRowActions, which receive
 * the pressed button as an anchor. WebThumbnails keeps decoded pictures, so that building rows
 * again does not decode them again.
 */
#include "Quillex5/ui/web/web_hit_views.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {
namespace {

// Colour of the mark and the text on the button of a hit that is already chosen.
const QColor kHitChosen{0x1e, 0x8e, 0x3e};

// Sets the text colour for labels and for buttons alike, so one helper serves both. The colour
// first goes through signal_on_window for this widget, so the result can differ from the one
// passed in.
void hit_colour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  const QColor shown = signal_on_window(widget, colour);
  palette.setColor(QPalette::WindowText, shown);
  palette.setColor(QPalette::ButtonText, shown);
  widget.setPalette(palette);
}

// The widget's font at 92 per cent of its point size. It is computed from the current font, so
// applying it twice to one widget would shrink it twice.
QFont hit_callout(const QWidget& widget) {
  QFont font = widget.font();
  font.setPointSizeF(font.pointSizeF() * 0.92);
  return font;
}

// A button drawn as a link.
QPushButton* hit_link(const std::string& text, QWidget* parent) {
  auto* link = new QPushButton(web_action_text(text), parent);
  link->setFlat(true);
  // Without this, a button in a dialog could become the one that Return presses.
  link->setAutoDefault(false);
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(hit_callout(*link));
  link->setStyleSheet("QPushButton { color: palette(link); border: none; padding: 0; text-align: left; }");
  return link;
}

QProgressBar* hit_spinner(QWidget* parent) {
  auto* spinner = new QProgressBar(parent);
  // A range from 0 to 0 gives the busy animation.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(28, 8);
  return spinner;
}

// A row of a film to choose: the whole row takes the click.
class FilmRow final : public QFrame {
 public:
  // pressed is called without a check and therefore has to hold a function.
  FilmRow(std::function<void()> pressed, QWidget* parent) : QFrame(parent), pressed_(std::move(pressed)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The pointer may have been dragged off the row before the release, and then the position lies
    // outside rect() and nothing is chosen. The callback may close the popup that owns this row,
    // so it stays the last thing done here.
    if (rect().contains(event->position().toPoint())) pressed_();
  }

 private:
  std::function<void()> pressed_;
};

}  // namespace

// Qt buttons take a single & as the mark of a shortcut letter and do not draw it. Doubling it
// keeps names intact: "Salt & Ice" becomes "Salt && Ice" and is drawn as "Salt & Ice". Use it for
// button texts only, as a plain-text label would show both signs.
QString web_action_text(const std::string& text) { return q(text).replace('&', "&&"); }

// Gives a null image if there is no address, if the bytes have not arrived, or if they cannot be
// decoded. Missing bytes are not remembered, so a later call finds them once they are there. A
// failed decoding is remembered as a null image, so it is not tried again for that address.
QImage WebThumbnails::image(const std::optional<std::string>& address) {
  if (!address) return {};
  const QString key = q(*address);
  if (const auto found = decoded_.constFind(key); found != decoded_.constEnd()) return *found;
  const auto bytes = completions_.thumbnails().find(*address);
  if (bytes == completions_.thumbnails().end()) return {};
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->second.data()),
                                  static_cast<int>(bytes->second.size()));
  decoded_.insert(key, image);
  return image;
}

// Paints the picture, or a placeholder symbol, once into a pixmap for the label. The label does
// not change when a thumbnail arrives later; a new one has to be made.
QLabel* web_thumbnail(WebThumbnails& thumbnails, const std::optional<std::string>& address, QSize size,
                      QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("webThumbnail");
  // The hit's title beside it says what it shows.
  accessible_roles::decoration(*label);
  label->setFixedSize(size);
  // The pixmap has to match the screen's pixel density to look sharp. At a ratio of 2 a label of
  // 40 by 56 gets 80 by 112 pixels, while the painter goes on counting in 40 by 56.
  const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
  QPixmap ground(size * ratio);
  ground.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, and the corners outside the rounded ground are not
  // painted over, so it is cleared first.
  ground.fill(Qt::transparent);
  QPainter painter(&ground);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 3, 3);
  painter.fillPath(rounded, web_faint(*label, 0.07));
  const QImage image = thumbnails.image(address);
  if (!image.isNull()) {
    // Fits the picture inside the label without distorting it and centres it. A square picture at
    // a ratio of 2 is scaled to 80 by 80 pixels, shown as 40 by 40, and placed at x = 0 and y =
    // (56 - 40) / 2 = 8.
    const QImage fitted = image.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF shown = QSizeF(fitted.size()) / ratio;
    painter.drawImage(
        QRectF(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown),
        fitted);
    // Records on the label whether a real picture or the placeholder was drawn.
    label->setProperty("loaded", true);
  } else {
    const QPixmap symbol = icons::icon("photo", web_faint(*label, 0.35), 18).pixmap(18, 18);
    painter.drawPixmap((size.width() - 18) / 2, (size.height() - 18) / 2, symbol);
    label->setProperty("loaded", false);
  }
  // Painting has to be finished before the pixmap is handed to the label.
  painter.end();
  label->setPixmap(ground);
  return label;
}

// Stacks title, details, the mark for a hit already held, and the line of the completion. Each
// text is also added to lines_ in that order, and parts without text are left out, so text()
// follows what is on screen.
WebHitLines::WebHitLines(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                         const std::optional<std::string>& source_name, const WebRowActions& actions,
                         QWidget* parent)
    : QWidget(parent) {
  const WebCompletions& completions = state->completions();
  const bridge::WebHit shown = completions.hit_to_add(own);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  QLabel* title = web_text_label(shown.title, this);
  title->setObjectName("webHitTitle");
  QFont medium = title->font();
  medium.setWeight(QFont::Medium);
  title->setFont(medium);
  // Leaves room for two lines of text and 2 spare pixels: a line spacing of 17 gives 36. Longer
  // titles are cut off there.
  title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
  layout->addWidget(title);
  lines_ << q(shown.title);
  // The source's name enters the details only if unless_completed gives it back. For a finished
  // completion the line below names the sources itself.
  const std::string details =
      hit_details(shown, completions.unless_completed(own, source_name.value_or("")).value_or(""));
  if (!details.empty()) {
    auto* line = new WebLineLabel(details, this, true);
    line->setObjectName("webHitDetails");
    line->setFont(hit_callout(*line));
    layout->addWidget(line);
    lines_ << q(details);
  }
  // Asks about shown, so the mark applies to the version that would be added.
  if (state->sources().is_known(shown)) {
    auto* known = new QWidget(this);
    auto* row = new QHBoxLayout(known);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* symbol = new QLabel(known);
    symbol->setPixmap(icons::icon("checkmark.circle", kWebWarning, 14).pixmap(14, 14));
    accessible_roles::decoration(*symbol);
    row->addWidget(symbol);
    QLabel* text = web_text_label(phrases::text("web.known"), known);
    text->setFont(hit_callout(*text));
    hit_colour(*text, kWebWarning);
    row->addWidget(text, 1);
    layout->addWidget(known);
    lines_ << text->text();
  }
  // Comes last so that the completion's line stands below the others.
  add_fill_line(state, own, actions);
}

// The completion's line, as far as it has gone.
void WebHitLines::add_fill_line(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                                const WebRowActions& actions) {
  const auto& fills = state->completions().fills();
  // Fills are filed under the key of own; looking them up with the displayed hit could miss them.
  const auto found = fills.find(web_hit_key(own));
  // Leaves before any widget is made, so a hit without a completion gets no empty line.
  if (found == fills.end() || found->second.step == WebFill::Step::None) return;
  const WebFill& fill = found->second;
  const std::string by = state->sources().catalogue_name(fill.by);
  auto* line = new QWidget(this);
  line->setObjectName("webFillLine");
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const std::weak_ptr<WebAddState> weak = state;
  // This helper and link capture local variables by reference, so they may be called only within
  // this method. What has to live until a click is copied into the inner handlers.
  const auto text = [&](const std::string& said, bool warning) {
    QLabel* label = web_text_label(said, line, !warning);
    label->setFont(hit_callout(*label));
    if (warning) hit_colour(*label, kWebWarning);
    row->addWidget(label, 1);
    lines_ << q(said);
  };
  const auto link = [&](const std::string& said, const char* name,
                        std::function<void(QPushButton*)> pressed) {
    QPushButton* button = hit_link(said, line);
    button->setObjectName(name);
    // The button passes itself on so that a popup can be placed beside it. line is the context
    // object, so the connection ends with the line.
    QObject::connect(button, &QPushButton::clicked, line, [button, pressed] { pressed(button); });
    row->addWidget(button);
    lines_ << q(said);
  };
  switch (fill.step) {
    case WebFill::Step::Asking:
      row->addWidget(hit_spinner(line));
      text(phrases::filled("web.complementAsking", {{"source", by}}), false);
      break;
    // Names both sources with a button that takes the completion away. A link for changing it
    // follows only if there are other candidates.
    case WebFill::Step::Done: {
      QLabel* plus = web_text_label(phrases::web_source_plus(state->sources().catalogue_name(own.source), by),
                                    line, true);
      plus->setFont(hit_callout(*plus));
      plus->setWordWrap(false);
      row->addWidget(plus);
      lines_ << plus->text();
      auto* remove = new QToolButton(line);
      remove->setObjectName("webFillRemove");
      remove->setAutoRaise(true);
      remove->setIcon(icons::icon("xmark.circle.fill", web_faint(*line, 0.43), 14));
      remove->setToolTip(q(phrases::filled("web.complementRemove", {{"source", by}})));
      remove->setAccessibleName(remove->toolTip());
      QObject::connect(remove, &QToolButton::clicked, line, [weak, own] {
        if (const auto held = weak.lock()) held->completions().remove_fill(own);
      });
      row->addWidget(remove);
      if (!fill.others.empty()) {
        row->addSpacing(6);
        const std::string hint = phrases::filled("web.complementChangeHint", {{"source", by}});
        link(phrases::text("web.complementChange"), "webFillChange",
             [actions, own, others = fill.others, hint](QPushButton* anchor) {
               actions.choose_film(own, others, hint, anchor);
             });
      }
      row->addStretch();
      break;
    }
    // The removed completion can be brought back by one click, with no popup.
    case WebFill::Step::Removed:
      link(phrases::filled("web.complementRestore", {{"source", by}}), "webFillRestore",
           [weak, own](QPushButton*) {
             if (const auto held = weak.lock()) held->completions().restore_fill(own);
           });
      row->addStretch();
      break;
    case WebFill::Step::Doubt: {
      // One candidate has its own phrase; with three, the number 3 goes into the phrase for
      // several.
      const std::string title =
          fill.others.size() == 1
              ? phrases::filled("web.complementChooseOne", {{"source", by}})
              : phrases::web_complement_choose_several(static_cast<std::int64_t>(fill.others.size()), by);
      const std::string hint = phrases::filled("web.complementChooseHint", {{"source", by}});
      link(title, "webFillChoose", [actions, own, others = fill.others, hint](QPushButton* anchor) {
        actions.choose_film(own, others, hint, anchor);
      });
      row->addStretch();
      break;
    }
    case WebFill::Step::Failed:
      // Without a recorded trouble the label is empty, but it still takes the free width, so the
      // retry link stays at the right. That is why this case needs no stretch.
      text(fill.trouble ? complement_trouble_text(*fill.trouble, by) : "", true);
      link(phrases::text("web.scanRetry"), "webFillRetry", [weak, own](QPushButton*) {
        if (const auto held = weak.lock()) held->completions().refill(own);
      });
      break;
    // Not reached, since the method returned earlier for None; it keeps the switch complete.
    case WebFill::Step::None:
      break;
  }
  layout()->addWidget(line);
}

QString WebHitLines::text() const { return lines_.join('\n'); }

// The handler owns copies of the hit and the actions and hands over the button as the anchor. The
// button is also the context, so nothing is called after its destruction.
QWidget* web_preview_button(const bridge::WebHit& shown, const WebRowActions& actions, QWidget* parent) {
  auto* eye = new QToolButton(parent);
  eye->setObjectName("webPreviewEye");
  eye->setAutoRaise(true);
  eye->setIcon(icons::icon("eye", {}, 20));
  eye->setIconSize(QSize(20, 20));
  eye->setToolTip(q(phrases::text("web.preview")));
  eye->setAccessibleName(eye->toolTip());
  QObject::connect(eye, &QToolButton::clicked, eye, [eye, shown, actions] { actions.preview(shown, eye); });
  return eye;
}

// A result in the list: picture, lines, preview and the button that chooses it or takes it back.
// The button's look is settled here from is_chosen, so the row has to be built again after the
// choice changes.
WebHitRow::WebHitRow(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                     const std::optional<std::string>& source_name, WebThumbnails& thumbnails,
                     const WebRowActions& actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName("webHitRow");
  const bridge::WebHit shown = state->completions().hit_to_add(own);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 3, 4, 3);
  row->setSpacing(10);
  row->addWidget(web_thumbnail(thumbnails, shown.thumbnail, {40, 56}, this));
  lines_ = new WebHitLines(state, own, source_name, actions, this);
  row->addWidget(lines_, 1);
  row->addSpacing(8);
  row->addWidget(web_preview_button(shown, actions, this));
  auto* control = new QWidget(this);
  // A minimum width for the last column, so that rows line up although the two button texts differ
  // in length. The stretch pushes the button to the right edge.
  control->setMinimumWidth(96);
  auto* trailing = new QHBoxLayout(control);
  trailing->setContentsMargins(0, 0, 0, 0);
  trailing->addStretch();
  const bool chosen = state->choice().is_chosen(own);
  choose_ = new QPushButton(q(phrases::text(chosen ? "web.chosenMark" : "web.choose")), control);
  choose_->setObjectName("webChoose");
  choose_->setAutoDefault(false);
  if (chosen) {
    choose_->setFlat(true);
    // The mark passes kVisibleMark to signal_on_window, unlike the button's text, which hit_colour
    // colours without it.
    choose_->setIcon(
        icons::icon("checkmark.circle.fill", signal_on_window(*choose_, kHitChosen, kVisibleMark), 16));
    hit_colour(*choose_, kHitChosen);
  }
  const std::weak_ptr<WebAddState> weak = state;
  // One handler serves both looks, because toggle_choice switches in either direction. It passes
  // shown, the version on display.
  connect(choose_, &QPushButton::clicked, this, [weak, shown] {
    if (const auto held = weak.lock()) held->choice().toggle_choice(shown);
  });
  trailing->addWidget(choose_);
  row->addWidget(control);
}

// Lists the candidates for completing own. As a Qt::Popup it closes on a click outside, and it
// deletes itself on closing, so callers must not keep a plain pointer to it.
WebFilmChoice::WebFilmChoice(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                             const std::vector<bridge::WebHit>& candidates, const std::string& hint,
                             WebThumbnails& thumbnails, QWidget* parent)
    : QFrame(parent, Qt::Popup), state_(state), own_(own), candidates_(candidates) {
  setObjectName("webFilmChoice");
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(10);
  QLabel* explained = web_text_label(hint, this, true);
  explained->setFont(hit_callout(*explained));
  layout->addWidget(explained);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(400);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  for (std::size_t at = 0; at < candidates_.size(); ++at) {
    const bridge::WebHit& film = candidates_[at];
    // Captures the index, which choose checks against candidates_ again, rather than a reference
    // to the film.
    auto* entry = new FilmRow([this, at] { choose(at); }, list);
    entry->setObjectName("webFilm");
    auto* line = new QHBoxLayout(entry);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(10);
    line->addWidget(web_thumbnail(thumbnails, film.thumbnail, {40, 56}, entry));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = web_text_label(film.title, entry);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    texts->addWidget(title);
    // Without details the row has just its title and no empty second line.
    if (const std::string details = candidate_details(film); !details.empty()) {
      auto* more = new WebLineLabel(details, entry, true);
      more->setFont(hit_callout(*more));
      texts->addWidget(more);
    }
    line->addLayout(texts, 1);
    rows->addWidget(entry);
  }
  // Takes up spare height, so that a few films stay at the top instead of spreading out.
  rows->addStretch();
  scroll->setWidget(list);
  layout->addWidget(scroll);
  // Needs all rows in place, because it reads the height they ask for. Contents of 250 pixels get
  // 250; contents of 900 get 400 and scroll.
  scroll->setMinimumHeight(std::min(400, list->sizeHint().height()));
}

// Ignores a row out of range without closing. Otherwise the popup closes even if the state is
// gone. Closing deletes it only later, through the event loop, so the row whose mouse handler led
// here can still return.
void WebFilmChoice::choose(std::size_t row) {
  if (row >= candidates_.size()) return;
  if (const auto held = state_.lock()) held->completions().choose_candidate(candidates_[row], own_);
  close();
}

// Shows what would be taken over from a hit, each value with a note on its sources. It works on
// shown directly and reads everything here, so it needs no state after it has been built. Like the
// film choice it deletes itself on closing.
WebPreviewBubble::WebPreviewBubble(const WebFamilySources& sources, const bridge::WebHit& shown,
                                   WebThumbnails& thumbnails, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
  setObjectName("webPreview");
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(320);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(8);
  QLabel* title = web_text_label(phrases::text("web.preview"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  const std::optional<bridge::WebPreview> preview = sources.preview(shown);
  // Without a preview the popup keeps just its title.
  if (!preview) return;
  const auto name = [&](const std::string& id) { return sources.catalogue_name(id); };
  if (!preview->images.empty()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(1);
    // The note is derived from the sources of the first image, compared with the source of the
    // hit; an empty note gets no label.
    if (const std::string note = web_source_note(preview->images.front().sources, shown.source, name);
        !note.empty()) {
      QLabel* from = web_text_label(note, this, true);
      from->setObjectName("webPreviewImageNote");
      from->setFont(hit_callout(*from));
      block->addWidget(from);
    }
    // 90 by 126 has the same proportions as the 40 by 56 of the rows, so a picture is fitted in
    // the same way, only larger.
    block->addWidget(web_thumbnail(thumbnails, shown.thumbnail, {90, 126}, this));
    layout->addLayout(block);
  }
  for (const bridge::WebShown& value : preview->values) {
    const auto label = sources.labels().find(value.fieldId);
    // A field without a label falls back to its id, so its value is still shown.
    const std::string field = label == sources.labels().end() ? value.fieldId : label->second;
    auto* entry = new QVBoxLayout;
    entry->setSpacing(1);
    QLabel* head =
        web_text_label(web_with_note(field, web_source_note(value.sources, shown.source, name)), this, true);
    head->setObjectName("webPreviewLabel");
    head->setFont(hit_callout(*head));
    entry->addWidget(head);
    QLabel* text = web_text_label(value.text, this);
    text->setObjectName("webPreviewValue");
    // Lets the user mark the text with the mouse and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Limits a long value to four lines and 2 spare pixels, so a line spacing of 17 gives 70.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 4 + 2);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    entry->addWidget(text);
    layout->addLayout(entry);
  }
  if (!preview->notTaken.empty()) {
    std::string data;
    for (const bridge::WebNotTaken& datum : preview->notTaken)
      data += (data.empty() ? "" : ", ") + not_taken_label(datum);
    layout->addSpacing(4);
    QLabel* rest = web_text_label(phrases::filled("web.notTaken", {{"data", data}}), this, true);
    rest->setFont(hit_callout(*rest));
    layout->addWidget(rest);
  }
}

}  // namespace quillex::app
