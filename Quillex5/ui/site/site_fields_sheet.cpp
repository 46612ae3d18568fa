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
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

// Builds one tick per field from the model's families, once; later changes only move the ticks,
// through refresh().
SiteFieldsSheet::SiteFieldsSheet(SiteSheetModel& sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
  setObjectName("siteFieldsSheet");
  setWindowTitle(q(phrases::text("publish.fieldsTitle")));
  SheetFrame frame(*this, sheet_shapes::site_fields, sheet_sizes::site_fields);
  frame.title(phrases::text("publish.fieldsTitle"), TitleSize::Headline);
  frame.secondary(phrases::text("publish.fieldsLead"));

  auto* form = new QWidget;
  auto* sections = new QVBoxLayout(form);
  sections->setContentsMargins(20, 8, 20, 8);
  const auto& families = sheet_.families();
  for (std::size_t at = 0; at < families.size(); ++at) {
    const auto& family = families[at];
    // A single family gets a box without a title; names appear from two families on.
    auto* section = new QGroupBox(families.size() >= 2 ? q(family.family.name) : QString());
    auto* rows = new QVBoxLayout(section);
    for (const auto& field : family.fields) {
      std::string label = field.label;
      const bool hidden_first = SiteSheetModel::private_by_default(field);
      if (hidden_first) label += "\n" + phrases::text("publish.privateByDefault");
      auto* tick = new QCheckBox(q(label));
      // The id kept on the tick is how refresh() finds the field it stands for.
      tick->setProperty("fieldId", q(field.id));
      // `field` is copied into the lambda, since the loop's reference is gone by the time the user
      // clicks.
      connect(tick, &QCheckBox::toggled, this, [this, field](bool on) { sheet_.show_field(field, on); });
      rows->addWidget(tick);
    }
    sections->addWidget(section);
    // The help goes under the last family, so with no families there is none.
    if (at + 1 == families.size()) sections->addWidget(secondary_label(phrases::text("publish.fieldsHelp")));
  }
  sections->addStretch();
  auto* scroll = new QScrollArea;
  // Tab goes to the controls inside, the scroll following it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(form);
  frame.body().addWidget(scroll, 1);

  QPushButton* ok = frame.buttons().main(phrases::text("common.ok"));
  ok->setObjectName("ok");
  // OK only closes the sheet: each tick has already gone to the model when it was toggled.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // The observer hears later changes only, so the call after it sets the first state of the ticks.
  token_ = sheet_.observe([this](Changes<SiteSheetChange>) { refresh(); });
  refresh();
}

// Looks up each tick's field by its id in the model's families and copies the shown state to the
// tick; a tick whose id is no longer found keeps its state.
void SiteFieldsSheet::refresh() {
  for (auto* tick : findChildren<QCheckBox*>()) {
    const std::string id = tick->property("fieldId").toString().toStdString();
    for (const auto& family : sheet_.families())
      for (const auto& field : family.fields)
        if (field.id == id) {
          // setChecked emits `toggled` when the state changes, which would send the value just
          // read back to show_field() as if the user had clicked.
          const QSignalBlocker quiet(tick);
          tick->setChecked(sheet_.field_shown(field));
        }
  }
}

}  // namespace quillex::app
