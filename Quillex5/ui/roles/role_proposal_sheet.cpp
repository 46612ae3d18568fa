#include "Quillex5/ui/roles/role_proposal_sheet.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

QLabel* secondary_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// One role of one family: its name, the menu of fitting fields, the mark and the chosen field's values.
QWidget* slot_row(const std::shared_ptr<AppModel>& model, const RoleGroup& group, const RoleSlot& slot) {
  auto* row = new QWidget;
  auto* lines = new QVBoxLayout(row);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(3);
  auto* main = new QHBoxLayout;
  main->setSpacing(10);
  auto* name = new QLabel(q(slot.role.label));
  name->setFixedWidth(140);
  name->setToolTip(q(slot.role.definition));
  main->addWidget(name);
  const auto fitting = group.fields_fitting(slot.role);
  if (fitting.empty()) {
    auto* none = secondary_label(q(phrases::text("roles.noFieldOfType")));
    main->addWidget(none);
  } else {
    auto* menu = new QComboBox;
    menu->setObjectName(q("role." + group.family.id + "." + slot.role.id));
    menu->setFixedWidth(230);
    menu->addItem(q(phrases::text("roles.noField")), QString());
    for (const Field& field : fitting) menu->addItem(q(field.label), q(field.id));
    const int at = menu->findData(slot.chosen ? q(*slot.chosen) : QString());
    menu->setCurrentIndex(at < 0 ? 0 : at);
    QFont font = menu->font();
    font.setWeight(slot.pending() ? QFont::DemiBold : QFont::Normal);
    menu->setFont(font);
    QObject::connect(menu, &QComboBox::activated, menu,
                     [model, menu, role = slot.role.id, family = group.family.id](int index) {
                       const QString id = menu->itemData(index).toString();
                       model->part<RoleReview>().choose_field(
                           id.isEmpty() ? std::nullopt : std::optional(id.toStdString()), role, family);
                     });
    main->addWidget(menu);
  }
  if (slot.chosen && slot.proposed) {
    auto* badge = secondary_label(q(phrases::text("roles.proposed")));
    badge->setObjectName("proposedBadge");
    badge->setWordWrap(false);
    badge->setToolTip(q(phrases::text("roles.proposedHelp")));
    badge->setStyleSheet(
        "QLabel { background: rgba(128,128,128,30); border-radius: 8px; padding: 1px 6px; }");
    main->addWidget(badge);
  }
  main->addStretch(1);
  lines->addLayout(main);
  if (slot.chosen) {
    const auto samples = group.samples.find(*slot.chosen);
    if (samples != group.samples.end() && !samples->second.empty()) {
      std::string values;
      for (std::size_t i = 0; i < std::min<std::size_t>(3, samples->second.size()); ++i) {
        if (i > 0) values += ", ";
        values += phrases::filled("common.quoted", {{"text", samples->second[i]}});
      }
      auto* line = secondary_label(q(values));
      line->setWordWrap(false);
      line->setContentsMargins(150, 0, 0, 0);
      lines->addWidget(line);
    }
  }
  return row;
}

}  // namespace

RoleProposalSheet::RoleProposalSheet(std::shared_ptr<AppModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName("roleProposalSheet");
  setWindowTitle(q(phrases::text("roles.title")));
  resize(600, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new QLabel(q(phrases::text("roles.title")));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setWeight(QFont::DemiBold);
  title->setFont(big);
  column->addWidget(title);
  column->addWidget(secondary_label(q(phrases::text("roles.intro"))));
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  auto* pages = new QWidget;
  pages_ = new QStackedLayout(pages);
  progress_ = new QWidget;
  auto* centred = new QVBoxLayout(progress_);
  auto* busy = new QProgressBar;
  busy->setRange(0, 0);
  busy->setMaximumWidth(120);
  centred->addWidget(busy, 0, Qt::AlignCenter);
  pages_->addWidget(progress_);
  no_family_ = new QWidget;
  auto* placeholder = new QVBoxLayout(no_family_);
  auto* none = new QLabel(q(phrases::text("family.none")));
  none->setAlignment(Qt::AlignCenter);
  QFont bold = none->font();
  bold.setWeight(QFont::DemiBold);
  none->setFont(bold);
  auto* hint = secondary_label(q(phrases::text("roles.noFamilyHint")));
  hint->setAlignment(Qt::AlignCenter);
  placeholder->addStretch(1);
  placeholder->addWidget(none);
  placeholder->addWidget(hint);
  placeholder->addStretch(1);
  pages_->addWidget(no_family_);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  pages_->addWidget(scroll_);
  column->addWidget(pages, 1);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  bar->addStretch(1);
  auto* cancel = new QPushButton(q(shared_texts::cancel()));
  save_ = new QPushButton(q(phrases::text("common.save")));
  save_->setDefault(true);
  bar->addWidget(cancel);
  bar->addWidget(save_);
  column->addLayout(bar);
  connect(cancel, &QPushButton::clicked, this, [this] { model_->part<RoleReview>().close(); });
  connect(save_, &QPushButton::clicked, this, [this] { model_->part<RoleReview>().apply(); });
  connect(this, &QDialog::rejected, this, [this] { model_->part<RoleReview>().close(); });
  tokens_ = {model_->part<RoleReview>().observe([this](RoleReviewChanges) { follow(); })};
  follow();
}

void RoleProposalSheet::follow() {
  const auto& proposals = model_->part<RoleReview>().proposals();
  if (!proposals) {
    if (isVisible()) hide();
    return;
  }
  rebuild();
  if (!isVisible()) open();
}

void RoleProposalSheet::rebuild() {
  const auto& proposals = *model_->part<RoleReview>().proposals();
  save_->setEnabled(proposals.change_count() > 0);
  if (proposals.working) return pages_->setCurrentWidget(progress_);
  if (proposals.groups.empty()) return pages_->setCurrentWidget(no_family_);
  auto* groups = new QWidget;
  auto* column = new QVBoxLayout(groups);
  column->setContentsMargins(0, 4, 8, 4);
  column->setSpacing(18);
  for (const RoleGroup& group : proposals.groups) {
    auto* family = new QVBoxLayout;
    family->setSpacing(10);
    if (proposals.groups.size() > 1) {
      auto* name = new QLabel(q(group.family.name));
      QFont bold = name->font();
      bold.setWeight(QFont::DemiBold);
      name->setFont(bold);
      family->addWidget(name);
    }
    for (const RoleSlot& slot : group.role_slots) family->addWidget(slot_row(model_, group, slot));
    column->addLayout(family);
  }
  column->addStretch(1);
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(groups);
  scroll_->verticalScrollBar()->setValue(scrolled);
  pages_->setCurrentWidget(scroll_);
}

}  // namespace quillex::app
