// Text lines read whole, to their end.
#include "Quillex5/ui/line_reading.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace quillex::app::line_reading {
namespace {

// The piece of `text` around `offset` that `boundary` cuts, as [start, end); at the end, the last piece.
QString piece(const QString& text, int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) {
  const int count = static_cast<int>(text.size());
  *start = *end = std::clamp(offset, 0, count);
  if (count == 0) return {};
  if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
      boundary == QAccessible::NoBoundary) {
    *start = 0;
    *end = count;
    return text;
  }
  // The end of the text has no character of its own, so it counts as the last one: in "one two",
  // offset 7 becomes 6 and the word is "two".
  const int at = std::clamp(offset, 0, count - 1);
  if (boundary == QAccessible::CharBoundary) {
    *start = at;
    *end = at + 1;
    return text.mid(at, 1);
  }
  QTextBoundaryFinder finder(
      boundary == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence : QTextBoundaryFinder::Word,
      text);
  finder.setPosition(at);
  // An offset that already starts a piece is kept, since stepping back from it would give the
  // piece before. In "one two", offset 5 goes back to 4 and on to 7.
  const qsizetype before = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
  // The step back moved the finder, so it is set again before looking forward.
  finder.setPosition(at);
  const qsizetype after = finder.toNextBoundary();
  *start = before < 0 ? 0 : static_cast<int>(before);
  *end = after < 0 ? count : static_cast<int>(after);
  return text.mid(*start, *end - *start);
}

// Speaks for one line edit to assistive programs. It holds no text or selection itself: each call
// reads or changes the widget, so the answers follow the line's present state.
class LineAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  explicit LineAccessible(QLineEdit* line) : QAccessibleWidget(line, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
  }

  // Each base has its own address within the object and a `void*` carries no type, so the cast to
  // the exact interface has to happen here.
  void* interface_cast(QAccessible::InterfaceType kind) override {
    if (kind == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (kind == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(kind);
  }
  // The value is the text itself in normal echo and what the line displays in the password modes.
  // Whatever is still empty is left to the base class, and an empty description falls back to the
  // placeholder.
  QString text(QAccessible::Text kind) const override {
    QString said;
    if (kind == QAccessible::Value && line()->echoMode() == QLineEdit::Normal)
      said = line()->text();
    else if (kind == QAccessible::Value && line()->echoMode() != QLineEdit::NoEcho)
      said = line()->displayText();
    if (said.isEmpty()) said = QAccessibleWidget::text(kind);
    if (said.isEmpty() && kind == QAccessible::Description) said = line()->placeholderText();
    return said;
  }
  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind != QAccessible::Value) return QAccessibleWidget::setText(kind, text);
    // Read-only stops the user's typing but not `QLineEdit::setText`, so the check is made here.
    if (!line()->isReadOnly()) line()->setText(text);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !line()->isReadOnly();
    state.readOnly = line()->isReadOnly();
    state.passwordEdit = line()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
  }

  // Nothing of a hidden text is given out but its length.
  QString text(int start, int end) const override {
    if (!readable() || start > end) return {};
    // The end is exclusive: 4 to 7 of "one two" gives "two".
    return line()->text().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(line()->text().size()); }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    if (!readable()) return *start = *end = -1, QString();
    // An offset of -2 stands for the cursor. It must be replaced before `piece`, which would clamp
    // it to 0.
    if (offset == -2) offset = cursorPosition();
    int at_start = 0, at_end = 0;
    piece(line()->text(), offset, boundary, &at_start, &at_end);
    if (at_start == 0) return *start = *end = 0, QString();
    // The first call finds where the piece at the offset starts, the second takes the piece ending
    // there. Spaces are pieces too: before offset 5 of "one two", by words, comes the space at [3,
    // 4).
    return piece(line()->text(), at_start - 1, boundary, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    if (!readable()) return *start = *end = -1, QString();
    if (offset == -2) offset = cursorPosition();
    int at_start = 0, at_end = 0;
    piece(line()->text(), offset, boundary, &at_start, &at_end);
    // Without this check `piece` would clamp the end to the last character and give the last piece
    // again.
    if (at_end >= characterCount()) return *start = *end = characterCount(), QString();
    return piece(line()->text(), at_end, boundary, start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    if (!readable()) return *start = *end = -1, QString();
    if (offset == -2) offset = cursorPosition();
    return piece(line()->text(), offset, boundary, start, end);
  }
  // No attributes, over the whole text: a reader speaks up to the run's end.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // The line has at most one selection, so any other index reports the empty range 0 to 0.
    if (index != 0 || !line()->hasSelectedText()) return;
    *start = static_cast<int>(line()->selectionStart());
    *end = static_cast<int>(line()->selectionEnd());
  }
  int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
  // The line holds a single selection, so adding one replaces the present one.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) line()->deselect();
  }
  // The line takes a length, not an end: 4 to 7 becomes start 4, length 3.
  void setSelection(int, int start, int end) override { line()->setSelection(start, end - start); }
  int cursorPosition() const override { return line()->cursorPosition(); }
  void setCursorPosition(int position) override { line()->setCursorPosition(position); }
  // The line keeps its cursor in view, so moving the cursor is what scrolls; the cursor stays
  // there afterwards.
  void scrollToSubstring(int, int end) override { line()->setCursorPosition(end); }

  // Where a letter stands on the screen, as the line lays its text out from its left.
  QRect characterRect(int offset) const override {
    // Measured on the displayed text, so a password's mask characters are measured, not its
    // letters.
    const QString shown = line()->displayText();
    // The position after the last letter is valid for a cursor but has no letter, so it gives an
    // empty rectangle.
    if (offset < 0 || offset >= shown.size()) return {};
    const QFontMetrics metrics(line()->font());
    const QRect room = line()->contentsRect().marginsRemoved(line()->textMargins());
    const int x = room.left() + metrics.horizontalAdvance(shown.left(offset));
    const QRect letter(x, room.top() + (room.height() - metrics.height()) / 2,
                       metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    return QRect(line()->mapToGlobal(letter.topLeft()), letter.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return line()->cursorPositionAt(line()->mapFromGlobal(point));
  }

  void deleteText(int start, int end) override {
    // `del` and `insert` change a read-only line too, so each editing call checks first.
    if (line()->isReadOnly()) return;
    line()->setSelection(start, end - start);
    line()->del();
  }
  void insertText(int offset, const QString& text) override {
    if (line()->isReadOnly()) return;
    // Moving the cursor also drops the selection, which `insert` would otherwise replace.
    line()->setCursorPosition(offset);
    line()->insert(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    if (line()->isReadOnly()) return;
    line()->setSelection(start, end - start);
    // `insert` replaces the selected range. When start and end are equal nothing is selected and
    // the text goes in at that position.
    line()->insert(text);
  }

 private:
  QLineEdit* line() const { return static_cast<QLineEdit*>(widget()); }
  // Only normal echo counts as readable; the password modes and no echo are all refused.
  bool readable() const { return line()->echoMode() == QLineEdit::Normal; }
};

QAccessibleInterface* line_accessible(const QString& class_name, QObject* object) {
  auto* line = qobject_cast<QLineEdit*>(object);
  // Qt asks with the object's own class name, then with those of its base classes, so a subclass
  // of `QLineEdit` is answered when its turn comes to that name. Null leaves the object to the
  // other factories.
  if (!line || class_name != QLatin1String("QLineEdit")) return nullptr;
  return new LineAccessible(line);
}

}  // namespace

// Qt asks the factory installed last first, so this one goes before Qt's own for widgets when the
// application object already exists.
void install() { QAccessible::installFactory(line_accessible); }

}  // namespace quillex::app::line_reading
