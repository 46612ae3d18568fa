// The sources tab of the settings window.
#include "Quillex5/ui/web/web_sources_settings.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// Builds the tab as a stack of two pages, a form with a section per source and a list whose rows
// are dragged, both drawn from the same `sources_`. A tick on either page, or a drop in the list,
// becomes a queued call that writes the user's choice to the preferences and then reloads.
// Reloading reads the sources back and redraws just the page in front; the other is redrawn when
// the tab turns to it.
QLabel* sources_label(const std::string& text, QWidget* parent, bool secondary, int point_delta = 0) {
  QLabel* label = web_text_label(text, parent, secondary);
  if (point_delta != 0) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + point_delta);
    label->setFont(font);
  }
  return label;
}

// The ids of the sources with the rows `from` moved to the drop place `to`.
std::vector<std::string> sources_moved(const std::vector<bridge::WebSource>& sources, int from, int to) {
  std::vector<std::string> ids;
  for (const bridge::WebSource& source : sources) ids.push_back(source.id);
  // A row outside the list leaves the order as it was.
  if (from < 0 || from >= static_cast<int>(ids.size())) return ids;
  std::string moved = ids[static_cast<std::size_t>(from)];
  ids.erase(ids.begin() + from);
  // `to` is counted with the moved row still in its old place, so a move down loses one once that
  // row is erased. With a, b, c, moving 0 to 2 gives place 1 and yields b, a, c; moving 2 to 0
  // keeps place 0 and yields c, a, b.
  const int place = std::clamp(to > from ? to - 1 : to, 0, static_cast<int>(ids.size()));
  ids.insert(ids.begin() + place, std::move(moved));
  return ids;
}

}  // namespace

WebSourcesSettings::WebSourcesSettings(WebSourceWorld world, QWidget* parent)
    : QWidget(parent), world_(std::move(world)) {
  setObjectName("webSourcesSettings");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Tab goes to the sources' ticks, fields and links, the scroll following it; the wheel and the scroll bar
  // move the list.
  scroll->setFocusPolicy(Qt::NoFocus);
  form_ = new QWidget(scroll);
  sections_ = new QVBoxLayout(form_);
  sections_->setSpacing(12);
  scroll->setWidget(form_);
  // The form is page 0 of the stack and the list, added below, page 1; set_arranging relies on
  // this order.
  pages_->addWidget(scroll);

  auto* arranging = new QWidget(pages_);
  auto* column = new QVBoxLayout(arranging);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* lead = new QHBoxLayout();
  lead->addWidget(sources_label(phrases::text("web.sourcesPriorityLead"), arranging, true), 1, Qt::AlignTop);
  done_ = new QPushButton(q(phrases::text("common.done")), arranging);
  done_->setDefault(true);
  done_->setAutoDefault(true);
  lead->addWidget(done_, 0, Qt::AlignTop);
  column->addLayout(lead);
  list_ = new QListWidget(arranging);
  list_->setAlternatingRowColors(true);
  list_->setMinimumHeight(300);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  column->addWidget(list_, 1);
  pages_->addWidget(arranging);

  connect(done_, &QPushButton::clicked, this, [this] { set_arranging(false); });
  connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
            // The list has moved its row already; the order written and read back redraws it.
            QMetaObject::invokeMethod(
                this, [this, from, to] { move_source(from, to); }, Qt::QueuedConnection);
          });
  // The signal comes for a change to other data of a row too, so a call is made only when the tick
  // differs from `sources_`. It is queued since the reload clears the list, which would delete
  // `item` while its signal is still being handled, and replaces `sources_` under this loop.
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const std::string id = item->data(Qt::UserRole).toString().toStdString();
    const bool ticked = item->checkState() == Qt::Checked;
    for (const bridge::WebSource& source : sources_)
      if (source.id == id && source.enabled != ticked) {
        QMetaObject::invokeMethod(
            this, [this, id, ticked] { tick_source(id, ticked); }, Qt::QueuedConnection);
      }
  });
  reload_sources();
}

void WebSourcesSettings::reload_sources() {
  // The whole vector is replaced, so a reference to one of its sources must not be kept across a
  // reload.
  sources_ = arranged_web_sources(*world_.defaults, std::nullopt, world_.language);
  arranging_ ? show_list() : show_form();
}

void WebSourcesSettings::set_arranging(bool arranging) {
  arranging_ = arranging;
  pages_->setCurrentIndex(arranging ? 1 : 0);
  arranging ? show_list() : show_form();
  if (arranging) done_->setFocus();
}

void WebSourcesSettings::tick_source(const std::string& source, bool enabled) {
  save_web_source_choice(*world_.defaults, source, enabled);
  reload_sources();
}

void WebSourcesSettings::move_source(int from, int to) {
  // `from` and `to` are rows of `sources_` as last drawn, so the new order is worked out before
  // the reload replaces it.
  save_web_source_order(*world_.defaults, sources_moved(sources_, from, to));
  reload_sources();
}

QCheckBox* WebSourcesSettings::tick(const std::string& source) const {
  // Found by the object name show_form gives it. While the list is in front the form still holds
  // what it last drew, so a tick changed in the list shows here only after the turn back.
  return form_->findChild<QCheckBox*>(q("tick." + source));
}

QWidget* WebSourcesSettings::section(const std::string& source) const {
  return form_->findChild<QWidget*>(q("source." + source));
}

void WebSourcesSettings::show_form() {
  while (QLayoutItem* item = sections_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Detached at once, so that tick() and section() cannot find an old widget under the name of
      // its replacement, but deleted later, because the reload may have been called from inside
      // it, as by the account view's callback.
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  auto* head = new QWidget(form_);
  auto* head_column = new QVBoxLayout(head);
  head_column->setContentsMargins(0, 0, 0, 0);
  head_column->addWidget(sources_label(phrases::text("web.sourcesLead"), head, true));
  // Made anew at each redraw of the form, so a pointer from priority_button() lasts only until the
  // next one.
  priority_ = new QPushButton(q(phrases::text("web.sourcesPriority")), head);
  head_column->addWidget(priority_, 0, Qt::AlignRight);
  connect(priority_, &QPushButton::clicked, this, [this] { set_arranging(true); });
  sections_->addWidget(head);

  for (const bridge::WebSource& source : sources_) {
    auto* section = new QFrame(form_);
    section->setObjectName(q("source." + source.id));
    section->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(section);
    auto* top = new QHBoxLayout();
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* name = sources_label(source.name, section, false);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    names->addWidget(name);
    names->addWidget(sources_label(web_source_categories_text(source), section, true));
    top->addLayout(names, 1);
    auto* tick = new QCheckBox(section);
    tick->setObjectName(q("tick." + source.id));
    tick->setChecked(source.enabled);
    tick->setAccessibleName(q(source.name));
    top->addWidget(tick, 0, Qt::AlignVCenter);
    column->addLayout(top);
    // Connected after setChecked, so that drawing the stored state is not taken for a tick by the
    // user. The id is copied because `source` refers into the vector that the reload replaces.
    connect(tick, &QCheckBox::toggled, this, [this, id = source.id](bool ticked) {
      QMetaObject::invokeMethod(
          this, [this, id, ticked] { tick_source(id, ticked); }, Qt::QueuedConnection);
    });
    if (source.about) {
      column->addWidget(sources_label(*source.about, section, false));
      if (web_link_address(source.site)) {
        auto* site = new QLabel(section);
        // Both values are filled in by one call: with chained ones, an escape such as "%2F" in the
        // address would be taken for the place of the text.
        site->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(q(*source.site).toHtmlEscaped(),
                     q(phrases::filled("web.sourceSite", {{"source", source.name}})).toHtmlEscaped()));
        site->setOpenExternalLinks(true);
        accessible_roles::link(*site);
        column->addWidget(site);
      }
    }
    if (source.enabled) {
      // The account comes first: a source with both an account and a key need shows only its
      // account field.
      if (source.account) {
        column->addWidget(new WebAccountFieldView(
            source, world_, [this] { reload_sources(); }, section));
      } else if (source.key != bridge::WebKeyNeed::none) {
        column->addWidget(new WebKeyFieldView(source, world_, section));
      } else {
        auto* ready = new WebSourceStateLine(section);
        ready->show_status(WebSourceStatus{WebSourceStatus::Kind::Ready, phrases::text("web.sourceReady")});
        column->addWidget(ready);
      }
      column->addWidget(sources_label(source.mention, section, true, -2));
    }
    sections_->addWidget(section);
  }
  sections_->addStretch(1);
}

void WebSourcesSettings::show_list() {
  // Without this, setting the id below would signal a change while the row has no check state yet,
  // which reads as unticked, and an enabled source would be switched off just by being drawn.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const bridge::WebSource& source : sources_) {
    auto* item = new QListWidgetItem(icons::icon("line.3.horizontal", {}, 14),
                                     q(source.name + "    " + web_source_categories_text(source)), list_);
    item->setData(Qt::UserRole, q(source.id));
    // Drops are not enabled on the rows themselves, so a dragged row can land between two others
    // but not on one.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsDragEnabled);
    item->setCheckState(source.enabled ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace quillex::app
