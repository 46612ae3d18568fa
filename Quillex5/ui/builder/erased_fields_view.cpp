#include "Quillex5/ui/builder/erased_fields_view.hpp"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

namespace {

QLabel* erased_text(const std::string& text, QWidget* parent, bool secondary) {
  auto* label = new QLabel(q(text), parent);
  label->setWordWrap(true);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

std::string long_day(std::int64_t milliseconds) {
  return QLocale()
      .toString(QDateTime::fromMSecsSinceEpoch(milliseconds).date(), QLocale::LongFormat)
      .toStdString();
}

}  // namespace

ErasedFieldsView::ErasedFieldsView(std::shared_ptr<AppModel> model, QWidget* parent)
    : QScrollArea(parent), model_(std::move(model)) {
  setObjectName("erasedFields");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  tokens_ = {model_->part<Builder>().observe([this](BuilderChanges changed) {
    if (changed.has(BuilderChange::Erased)) rebuild();
  })};
  rebuild();
}

void ErasedFieldsView::rebuild() {
  const std::int64_t delay = cloud_config::sync_timing().field_trash_seconds;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  auto* title = erased_text(phrases::text("erased.title"), content, false);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  title->setFont(big);
  column->addWidget(title);
  column->addWidget(erased_text(
      phrases::filled("erased.explanation", {{"days", std::to_string(delay / 86'400)}}), content, true));
  for (const ErasedField& field : model_->part<Builder>().erased_fields()) {
    auto* box = new QGroupBox(content);
    box->setObjectName(q("erased-" + field.id));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* label = erased_text(field.label, box, false);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    texts->addWidget(label);
    texts->addWidget(erased_text(phrases::erased_family_type(field.family, field.type), box, true));
    if (field.filled >= 1) texts->addWidget(erased_text(phrases::build_filled_in(field.filled), box, false));
    if (!field.examples.empty()) {
      std::string values;
      for (const std::string& example : field.examples) {
        const QString shown = q(example);
        values += (values.empty() ? "" : ", ") +
                  (shown.size() > 40 ? (shown.left(40) + QString::fromUtf8("…")).toStdString() : example);
      }
      auto* examples = erased_text(phrases::filled("erased.examples", {{"values", values}}), box, true);
      examples->setMaximumHeight(examples->fontMetrics().lineSpacing() * 2 + 2);
      texts->addWidget(examples);
    }
    const QDateTime erased = QDateTime::fromString(q(field.trashed_at), Qt::ISODateWithMs);
    std::string dates;
    if (erased.isValid())
      dates = phrases::erased_dates(long_day(erased.toMSecsSinceEpoch()),
                                    long_day(erased.toMSecsSinceEpoch() + delay * 1000));
    auto* dates_label = erased_text(dates, box, true);
    QFont small = dates_label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    dates_label->setFont(small);
    texts->addWidget(dates_label);
    row->addLayout(texts, 1);
    auto* give_back = new QPushButton(q(phrases::text("build.giveBack")), box);
    give_back->setObjectName("giveBack");
    row->addWidget(give_back, 0, Qt::AlignTop);
    const std::string id = field.id;
    connect(give_back, &QPushButton::clicked, this,
            [this, id] { model_->part<Builder>().give_back_field(id); });
    column->addWidget(box);
  }
  column->addStretch(1);
  content->setMaximumWidth(680);
  setWidget(content);
}

}  // namespace quillex::app
