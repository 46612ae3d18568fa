/*
 * Builds a scrolling page with one box for each erased field, and replaces the whole page whenever
 * the fields report a change in what is erased. The constructor subscribes and makes the first
 * page; rebuild reads the list afresh, so no box is ever updated in place. A click on a box's
 * button only asks the fields to give that field back, and the page changes when the notice
 * arrives. Example values go into a label that cuts itself to a line count as its width changes.
 */
#include "Quillex5/ui/builder/erased_fields_view.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

namespace {

QLabel* erased_text(const std::string& text, QWidget* parent, bool secondary) {
  auto* label = new QLabel(q(text), parent);
  label->setWordWrap(true);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A wrapped text kept to a number of lines, its last line ending in "…" when the text runs on.
class LineLimitedLabel final : public QLabel {
 public:
  LineLimitedLabel(const std::string& text, int lines, QWidget* parent)
      : QLabel(parent), full_(q(text)), lines_(lines) {
    setWordWrap(true);
    setForegroundRole(QPalette::PlaceholderText);
    setText(full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const QString shown = fitted(contentsRect().width());
    // Setting a text can bring on another layout and resize, so an unchanged result is left alone.
    if (shown != text()) setText(shown);
  }

 private:
  QString fitted(int width) const {
    if (width <= 0) return full_;
    QTextLayout layout(full_, font());
    layout.beginLayout();
    int last_start = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (++lines == lines_) last_start = line.textStart();
    }
    layout.endLayout();
    if (lines <= lines_) return full_;
    return full_.left(last_start) + fontMetrics().elidedText(full_.mid(last_start), Qt::ElideRight, width);
  }

  QString full_;
  int lines_;
};

}  // namespace

ErasedFieldsView::ErasedFieldsView(BuildFields& fields, QWidget* parent)
    : QScrollArea(parent), fields_(fields) {
  setObjectName("erasedFields");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  tokens_ = {fields_.observe([this](Changes<BuildFieldsChange> changed) {
    if (changed.has(BuildFieldsChange::Erased)) rebuild();
  })};
  rebuild();
}

void ErasedFieldsView::rebuild() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addWidget(title_label(phrases::text("erased.title"), TitleSize::Second, content));
  column->addWidget(erased_text(erased_explanation(), content, true));
  for (const ErasedField& field : fields_.erased_fields()) {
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
    if (!field.examples.empty())
      texts->addWidget(new LineLimitedLabel(erased_examples_line(field.examples), erased_example_lines, box));
    const std::string dates = erased_dates_line(field.trashed_at);
    auto* dates_label = erased_text(dates, box, true);
    QFont small = dates_label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    dates_label->setFont(small);
    texts->addWidget(dates_label);
    row->addLayout(texts, 1);
    auto* give_back = new QPushButton(q(phrases::text("build.giveBack")), box);
    give_back->setObjectName("giveBack");
    row->addWidget(give_back, 0, Qt::AlignTop);
    // Copied for the handler, which runs long after the loop's reference to the field has ended.
    const std::string id = field.id;
    connect(give_back, &QPushButton::clicked, this, [this, id] { fields_.give_back_field(id); });
    column->addWidget(box);
  }
  column->addStretch(1);
  content->setMaximumWidth(680);
  // The scroll area takes ownership and deletes the page it held before. The layout is filled
  // first, because Qt wants it in place when the widget is handed over.
  setWidget(content);
}

}  // namespace quillex::app
