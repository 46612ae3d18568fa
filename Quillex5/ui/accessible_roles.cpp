#include "Quillex5/ui/accessible_roles.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/announcements.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::accessible_roles {
namespace {

// A decoration is there for the eye: readers skip what is neither shown nor focusable.
class DecorationAccessible final : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

// A button whose menu opens at a press: Qt's own ShowMenu does nothing for it, and its press action
// would only click it. The menu runs a loop of its own until it closes: it opens after the action has
// answered, so that the screen reader that asked is not held until then.
class MenuButtonAccessible final : public QAccessibleWidget {
 public:
  explicit MenuButtonAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}
  QString text(QAccessible::Text kind) const override {
    QString said = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && said.isEmpty()) said = button()->text();
    return said;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = true;
    state.pressed = button()->isDown();
    return state;
  }
  QStringList actionNames() const override {
    return button()->isEnabled() ? QStringList{showMenuAction(), pressAction()} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (button()->isEnabled() && (action == showMenuAction() || action == pressAction()))
      QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
  }

 private:
  QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

// A control that draws itself and acts on its keys: a button whose press is that of its key.
class ButtonAccessible final : public QAccessibleWidget {
 public:
  ButtonAccessible(QWidget* widget, std::function<void()> press)
      : QAccessibleWidget(widget, QAccessible::Button), press_(std::move(press)) {}
  QStringList actionNames() const override {
    return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && widget()->isEnabled()) press_();
  }

 private:
  std::function<void()> press_;
};

// One of buttons of which one only is down: heard as a radio button, checked when it is the one.
class ChoiceAccessible final : public QAccessibleWidget {
 public:
  explicit ChoiceAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override {
    return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && button()->isEnabled()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A label of rich text whose links open in the browser: named by its plain text, its press opens its first
// link, as a click on it would.
class LinkAccessible final : public QAccessibleWidget {
 public:
  explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}
  QString text(QAccessible::Text kind) const override {
    QString said = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && said.isEmpty())
      said = QTextDocumentFragment::fromHtml(label()->text()).toPlainText().simplified();
    return said;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action != pressAction()) return;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QRegularExpressionMatch found = href.match(label()->text());
    if (!found.hasMatch()) return;
    const QString address = QTextDocumentFragment::fromHtml(found.captured(1)).toPlainText();
    if (label()->openExternalLinks())
      QDesktopServices::openUrl(QUrl(address));
    else
      emit label()->linkActivated(address);
  }

 private:
  QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// Tab onto a label of links focuses its first link (Shift+Tab its last), as it does between its links: the
// link shows its focus and Return opens it, where Qt's label takes a Tab of its own to reach it.
class LinkFocus final : public QObject {
 public:
  explicit LinkFocus(QLabel* label) : QObject(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    QKeyEvent key(QEvent::KeyPress, reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(watched, &key);
    return false;
  }
};

QAccessibleInterface* plain_stack(const QString&, QObject* object) {
  auto* stack = qobject_cast<QStackedWidget*>(object);
  return stack ? new QAccessibleWidget(stack) : nullptr;
}

// The one menu that shows the action of a submenu; none when the action opens no submenu or is shown
// elsewhere as well (a menu bar, a toolbar).
QMenu* only_menu_of(const QAction& action) {
  QMenu* only = nullptr;
  if (!action.menu()) return nullptr;
  for (QObject* shown_in : action.associatedObjects()) {
    if (shown_in == action.menu()) continue;
    auto* menu = qobject_cast<QMenu*>(shown_in);
    if (!menu || only) return nullptr;
    only = menu;
  }
  return only;
}

// An item of a menu that opens a submenu, heard with the words that say so: Qt's own item says nothing of
// it, and its bridge to the desktop's bus has no role for a submenu. Qt's menu asks the item's action for
// its interface before making its own, so this one stands for the item wherever Qt's would.
class SubmenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit SubmenuItemAccessible(QAction* action) : action_(action) {
    // Left closes the submenu and leaves the keys on this item, but Qt's menu tells no focus for it, so a
    // reader would say nothing. Asked once the hiding is over: a menu closed whole has no item to go back to.
    QObject::connect(action->menu(), &QMenu::aboutToHide, action, [action] {
      QTimer::singleShot(0, action, [action] {
        QMenu* menu = only_menu_of(*action);
        if (!menu || !menu->isVisible() || menu->activeAction() != action) return;
        QAccessibleEvent back(menu, QAccessible::Focus);
        back.setChild(static_cast<int>(menu->actions().indexOf(action)));
        QAccessible::updateAccessibility(&back);
      });
    });
  }

  bool isValid() const override { return action_ && owner(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return owner() ? owner()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && action_ ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
  }
  int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child == this->child(0) ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QRect rect() const override {
    QMenu* menu = owner();
    if (!menu || !action_) return {};
    const QRect place = menu->actionGeometry(action_);
    return QRect(menu->mapToGlobal(place.topLeft()), place.size());
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QString text(QAccessible::Text kind) const override {
    if (!action_) return {};
    switch (kind) {
      case QAccessible::Name:
        return q(phrases::without_access_key(action_->text().toStdString()));
      case QAccessible::Description:
        return q(phrases::text("menu.submenu"));
      case QAccessible::Accelerator: {
        const int at = action_->text().indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < action_->text().size()
                   ? QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) +
                         action_->text().at(at + 1).toUpper()
                   : QString();
      }
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  // As Qt's own item: focused while its menu's keys are on it.
  QAccessible::State state() const override {
    QAccessible::State state;
    QMenu* menu = owner();
    if (!menu || !action_) return state;
    state.invisible = !menu->isVisible() || !action_->isVisible();
    state.focused = menu->activeAction() == action_;
    state.hotTracked = menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, menu);
    state.disabled = !action_->isEnabled();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {showMenuAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  // Opens the submenu, or closes it when it is open, as Qt's own item does.
  void doAction(const QString& name) override {
    QMenu* menu = owner();
    if (name != showMenuAction() || !menu || !action_ || !action_->isEnabled()) return;
    if (action_->menu()->isVisible())
      action_->menu()->hide();
    else
      menu->setActiveAction(action_);
  }

 private:
  QMenu* owner() const { return action_ ? only_menu_of(*action_) : nullptr; }

  QPointer<QAction> action_;
};

// The action of a submenu inside a menu; the menus of a menu bar are heard as the bar's items already, and an
// action shown in several places has no one place to be heard in.
QAccessibleInterface* submenu_item(const QString&, QObject* object) {
  auto* action = qobject_cast<QAction*>(object);
  return action && only_menu_of(*action) ? new SubmenuItemAccessible(action) : nullptr;
}

}  // namespace

// Qt's own interface for the widget's class is made first, and the first one made stays the widget's
// interface: the widget's own replaces it.
void replace(QWidget& widget, QAccessibleInterface* own) {
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  QAccessible::registerAccessibleInterface(own);
}

void window(QWidget& widget) { replace(widget, new QAccessibleWidget(&widget, QAccessible::Window)); }
void picture(QWidget& widget) { replace(widget, new QAccessibleWidget(&widget, QAccessible::Graphic)); }
void panel(QWidget& widget) { replace(widget, new QAccessibleWidget(&widget, QAccessible::Pane)); }
void decoration(QWidget& widget) { replace(widget, new DecorationAccessible(&widget)); }
void menu_button(QToolButton& button) { replace(button, new MenuButtonAccessible(&button)); }
void button(QWidget& widget, std::function<void()> press) {
  replace(widget, new ButtonAccessible(&widget, std::move(press)));
}
void clear_button(QLineEdit& field) {
  field.setClearButtonEnabled(true);
  // The button shows the action Qt adds to the field, and takes its text as its name.
  if (auto* clear = field.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
    clear->setText(q(phrases::text("common.clearSearch")));
    clear->setToolTip(clear->text());
  }
}
void folding(QTreeView& tree) {
  const auto tell = [&tree](const QModelIndex& row, bool expanded) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&tree);
    QAccessibleTableInterface* rows = view ? view->tableInterface() : nullptr;
    // The tree's accessible rows are the rows shown, in their order.
    int shown = 0;
    for (QModelIndex above = tree.indexAbove(row); above.isValid(); above = tree.indexAbove(above)) ++shown;
    if (QAccessibleInterface* cell = rows ? rows->cellAt(shown, row.column()) : nullptr) {
      QAccessible::State changed;
      changed.expanded = true;
      QAccessibleStateChangeEvent event(cell, changed);
      QAccessible::updateAccessibility(&event);
    }
    // Qt's bridge to the desktop's bus passes no expanded state on: the new state is said in words too.
    announce(tree, q(phrases::filled(expanded ? "common.rowExpanded" : "common.rowCollapsed",
                                     {{"name", row.data(Qt::DisplayRole).toString().toStdString()}})));
  };
  QObject::connect(&tree, &QTreeView::expanded, &tree, [tell](const QModelIndex& row) { tell(row, true); });
  QObject::connect(&tree, &QTreeView::collapsed, &tree, [tell](const QModelIndex& row) { tell(row, false); });
}

void link(QLabel& label) {
  replace(label, new LinkAccessible(&label));
  new LinkFocus(&label);
}
void choice(QAbstractButton& button) { replace(button, new ChoiceAccessible(&button)); }
void group(QWidget& widget) { replace(widget, new QAccessibleWidget(&widget, QAccessible::Grouping)); }
void install() {
  QAccessible::installFactory(plain_stack);
  QAccessible::installFactory(submenu_item);
}

}  // namespace quillex::app::accessible_roles
