// The private-fields sheet.
#include "Quillex5/ui/site/site_fields_sheet.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/site/site_sheet_model.hpp"
#include "Quillex5/ui/shell_widgets.hpp"

namespace quillex::app {

SiteFieldsSheet::SiteFieldsSheet(SiteSheetModel& sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
  setObjectName("siteFieldsSheet");
  setWindowTitle(q(phrases::text("publish.fieldsTitle")));
  setMinimumSize(380, 360);
  resize(460, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QVBoxLayout;
  header->setContentsMargins(20, 18, 20, 8);
  header->setSpacing(4);
  header->addWidget(shell_widgets::title(phrases::text("publish.fieldsTitle")));
  header->addWidget(shell_widgets::secondary(phrases::text("publish.fieldsLead")));
  layout->addLayout(header);

  auto* form = new QWidget;
  auto* sections = new QVBoxLayout(form);
  sections->setContentsMargins(20, 8, 20, 8);
  const auto& families = sheet_.families();
  for (std::size_t at = 0; at < families.size(); ++at) {
    const auto& family = families[at];
    auto* section = new QGroupBox(families.size() >= 2 ? q(family.family.name) : QString());
    auto* rows = new QVBoxLayout(section);
    for (const auto& field : family.fields) {
      std::string label = field.label;
      const bool hidden_first = SiteSheetModel::private_by_default(field);
      if (hidden_first) label += "\n" + phrases::text("publish.privateByDefault");
      auto* tick = new QCheckBox(q(label));
      tick->setProperty("fieldId", q(field.id));
      connect(tick, &QCheckBox::toggled, this, [this, field](bool on) { sheet_.show_field(field, on); });
      rows->addWidget(tick);
    }
    sections->addWidget(section);
    if (at + 1 == families.size())
      sections->addWidget(shell_widgets::secondary(phrases::text("publish.fieldsHelp")));
  }
  sections->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(form);
  layout->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(20, 8, 20, 16);
  bottom->addStretch();
  auto* ok = new QPushButton(q(phrases::text("common.ok")));
  ok->setObjectName("ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(ok);
  layout->addLayout(bottom);

  token_ = sheet_.observe([this](Changes<SiteSheetChange>) { refresh(); });
  refresh();
}

void SiteFieldsSheet::refresh() {
  for (auto* tick : findChildren<QCheckBox*>()) {
    const std::string id = tick->property("fieldId").toString().toStdString();
    for (const auto& family : sheet_.families())
      for (const auto& field : family.fields)
        if (field.id == id) {
          const QSignalBlocker quiet(tick);
          tick->setChecked(sheet_.field_shown(field));
        }
  }
}

}  // namespace quillex::app
