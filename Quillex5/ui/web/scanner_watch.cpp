// The keyboard-wedge scanner's event filter and readers.
#include "Quillex5/ui/web/scanner_watch.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Quillex5/model/web/web_calls.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// The widget when it is an editable text field, else none.
QWidget* scanner_editable(QObject* widget) {
  // A cast of null gives null, so a missing widget falls through to the last line. A read-only
  // field counts as no field, and its keys are treated like those typed outside one.
  if (const auto* line = qobject_cast<QLineEdit*>(widget))
    return line->isReadOnly() ? nullptr : static_cast<QWidget*>(widget);
  if (const auto* text = qobject_cast<QTextEdit*>(widget))
    return text->isReadOnly() ? nullptr : static_cast<QWidget*>(widget);
  if (const auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    return plain->isReadOnly() ? nullptr : static_cast<QWidget*>(widget);
  return nullptr;
}

// The editable text field that has the focus, or none.
QWidget* scanner_editor() { return scanner_editable(QApplication::focusWidget()); }

int scanner_caret(QWidget* editor) {
  if (const auto* line = qobject_cast<QLineEdit*>(editor)) return line->cursorPosition();
  if (const auto* text = qobject_cast<QTextEdit*>(editor)) return text->textCursor().position();
  if (const auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->textCursor().position();
  return 0;
}

// Offsets in this text match `scanner_caret`: a text cursor counts a paragraph break as one
// position, and the plain text holds one character for it.
QString scanner_text(QWidget* editor) {
  if (const auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  if (const auto* text = qobject_cast<QTextEdit*>(editor)) return text->toPlainText();
  if (const auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->toPlainText();
  return {};
}

// Replaces the editor's text from `start` to `end` by `with`, as typing would (the field's undo keeps it).
void scanner_replace(QWidget* editor, int start, int end, const QString& with) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Inserting over a selection replaces it, and with an empty `with` deletes it.
    line->setSelection(start, end - start);
    line->insert(with);
    return;
  }
  QTextCursor cursor;
  if (auto* text = qobject_cast<QTextEdit*>(editor)) cursor = text->textCursor();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) cursor = plain->textCursor();
  // The first call moves the anchor too, the second moves the position alone, which selects the
  // span. The cursor is a copy, but its edit goes to the shared document.
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.insertText(with);
}

bool scanner_end_key(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab; }

}  // namespace

ScannerWatch& ScannerWatch::shared() {
  // Nothing here deletes it, so it does not depend on the order in which statics are destroyed at
  // exit.
  static ScannerWatch* watch = new ScannerWatch();
  return *watch;
}

// Needs the application object to exist, so the first call of `shared` must come after it is made.
ScannerWatch::ScannerWatch() { qApp->installEventFilter(this); }

ScannerWatch::~ScannerWatch() {
  if (qApp) qApp->removeEventFilter(this);
}

void ScannerWatch::enroll(QWidget* window, Reader reader, const Scheduling& scheduling) {
  // The map is keyed by address, and a new window can get the address of a deleted one; dead
  // entries go first.
  std::erase_if(readers_, [](const auto& entry) { return !entry.second.first; });
  readers_[window] = {QPointer<QWidget>(window), std::move(reader)};
  // Replacing the bursts in the middle of a run would lose its keys. With a run open the old
  // scheduling therefore stays until a later enrolment finds none open.
  if (bursts_ && (bursts_->open() || scheduling.main == scheduling_.main)) return;
  scheduling_ = scheduling;
  bursts_ = std::make_unique<ScannerBursts>(
      scheduling_,
      ScannerBursts::Hooks{
          [this](std::uintptr_t window) { return reader_of(window) != nullptr; },
          [](std::uintptr_t editor) { return scanner_caret(reinterpret_cast<QWidget*>(editor)); },
          [this](const ScannerBursts::Run& run) { return deliver(run); },
          [this](const std::vector<int>& held) { replay(held); }, nullptr});
}

void ScannerWatch::withdraw(QWidget* window) {
  std::erase_if(readers_, [&](const auto& entry) { return !entry.second.first || entry.first == window; });
}

const ScannerWatch::Reader* ScannerWatch::reader_of(std::uintptr_t window) const {
  const auto found = readers_.find(reinterpret_cast<QWidget*>(window));
  // The number is used as a key and is not dereferenced; the guarded pointer then tells whether
  // the window still lives.
  if (found == readers_.end() || !found->second.first) return nullptr;
  return &found->second.second;
}

bool ScannerWatch::eventFilter(QObject* watched, QEvent* event) {
  // Replayed keys come through this same filter and would be held again without the flag. Objects
  // that are not widgets are passed over, since Qt sends a key to the native window before the
  // widget.
  if (event->type() != QEvent::KeyPress || replaying_ || !bursts_ || !watched->isWidgetType()) return false;
  // Once the last window that took codes is gone, so is what its keys left behind, a swallowed end key
  // among them, and its timer and clock: the keys of the windows left go through untouched.
  std::erase_if(readers_, [](const auto& entry) { return !entry.second.first; });
  if (readers_.empty()) {
    bursts_.reset();
    held_.clear();
    editors_.clear();
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* window = static_cast<QWidget*>(watched)->window();
  // The field the key is typed into: the one it is sent to, else the one with the focus in its window.
  QWidget* editor = scanner_editable(watched);
  if (!editor) editor = scanner_editor();
  // A focus in another window must not lend its field to this key.
  if (editor && editor->window() != window) editor = nullptr;
  const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  // Seconds from milliseconds: a timestamp of 1500 becomes 1.5. An event without a timestamp takes
  // the scheduling's clock.
  const double time = key->timestamp() != 0 ? static_cast<double>(key->timestamp()) / 1000.0
                                            : static_cast<double>(scheduling_.clock->now()) / 1000.0;
  const ScannerBursts::Key pressed{time,
                                   key->text().toStdString(),
                                   key->isAutoRepeat(),
                                   (key->modifiers() & command) != 0,
                                   scanner_end_key(key->key()),
                                   reinterpret_cast<std::uintptr_t>(window),
                                   reinterpret_cast<std::uintptr_t>(editor)};
  const int id = next_++;
  // Stored before `handle`, which may deliver or replay through the hooks and look the id up. The
  // event belongs to Qt and ends with this call, hence the clone. Keys typed into a field are not
  // copied.
  if (ScannerBursts::character_key(pressed) && !editor)
    held_[id] = {watched, std::unique_ptr<QKeyEvent>(key->clone())};
  if (editor) editors_[pressed.editor] = editor;
  const bool goes_on = bursts_->handle(pressed, id);
  // A key that goes on reaches its widget now; a copy left behind could reach it a second time.
  if (goes_on) held_.erase(id);
  if (!bursts_->open()) editors_.clear();
  return !goes_on;
}

ScannerBursts::Delivery ScannerWatch::deliver(const ScannerBursts::Run& run) {
  const Reader* reader = reader_of(run.window);
  if (run.editor != 0) {
    const auto kept = editors_.find(run.editor);
    QWidget* editor = kept == editors_.end() ? nullptr : kept->second.data();
    // The field may have been deleted, hidden or made read-only since the run began.
    if (!scanner_editable(editor) || !editor->isVisible()) return ScannerBursts::Delivery::None;
    const int caret = scanner_caret(editor);
    const QString text = scanner_text(editor);
    // The run must end at the caret and lie within the text. With a start of 4 and a caret at 17,
    // the 13 characters from 4 on are taken.
    if (!(run.start < caret && caret <= text.size())) return ScannerBursts::Delivery::None;
    const std::string typed = text.mid(run.start, caret - run.start).toStdString();
    const std::optional<bridge::WebCode> code = WebCalls::code(typed);
    if (!code) return ScannerBursts::Delivery::None;
    // A sheet's reader gets the text as typed and the field loses it. With a window's reader, or
    // none, the field keeps the code as digits and no reader is called.
    if (reader && reader->sheet) {
      scanner_replace(editor, run.start, caret, QString());
      reader->take(typed);
      return ScannerBursts::Delivery::ToReader;
    }
    scanner_replace(editor, run.start, caret, q(code->digits));
    return ScannerBursts::Delivery::InField;
  }
  if (!reader || !WebCalls::code(run.text)) return ScannerBursts::Delivery::None;
  // The reader has the code now, so the held copies are dropped and cannot be typed as well.
  for (const int id : run.held) held_.erase(id);
  reader->take(run.text);
  return ScannerBursts::Delivery::ToReader;
}

void ScannerWatch::replay(const std::vector<int>& held) {
  replaying_ = true;
  for (const int id : held) {
    const auto found = held_.find(id);
    if (found == held_.end()) continue;
    // Taken out of the map before sending, because the receiver's code runs inside `sendEvent` and
    // may change the map.
    Held event = std::move(found->second);
    held_.erase(found);
    if (event.target) QCoreApplication::sendEvent(event.target, event.event.get());
  }
  replaying_ = false;
}

}  // namespace quillex::app
