/*
 * Builds a dialog whose contents are redrawn from the shared `RoleReview`, which holds the state.
 * Choices, the model search, Save and rejection are passed to the review as calls, and its
 * notifications come back through `follow()`, which hides the sheet or rebuilds and opens it. The
 * constructor makes the fixed parts once: three stacked pages and the button bar. `rebuild()` then
 * picks a page and, for the list of families, replaces the whole scrolled content with fresh rows
 * from `slot_row`. Edits therefore show up through the next notification, not by changing a row in
 * place.
 */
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
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

// One role of one family: its name, the menu of fitting fields, the mark and the chosen field's values.
QWidget* slot_row(const std::shared_ptr<RoleReview>& review, const RoleGroup& group, const RoleSlot& slot) {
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
  // Without a fitting field there is nothing to pick, so a plain text stands where the menu would
  // be.
  if (fitting.empty()) {
    auto* none = secondary_label(phrases::text("roles.noFieldOfType"));
    main->addWidget(none);
  } else {
    auto* menu = new QComboBox;
    menu->setObjectName(q("role." + group.family.id + "." + slot.role.id));
    menu->setFixedWidth(230);
    // The entry for no field carries an empty string as its data, which the handler below turns
    // back into `nullopt`.
    menu->addItem(q(phrases::text("roles.noField")), QString());
    for (const Field& field : fitting) menu->addItem(q(field.label), q(field.id));
    // A chosen field that is not among the fitting ones is not found (-1), and the menu then shows
    // entry 0, no field.
    const int at = menu->findData(slot.chosen ? q(*slot.chosen) : QString());
    menu->setCurrentIndex(at < 0 ? 0 : at);
    QFont font = menu->font();
    // A heavier font marks a slot whose choice is still pending.
    font.setWeight(slot.pending() ? QFont::DemiBold : QFont::Normal);
    menu->setFont(font);
    // `activated` comes from the user's pick and not from `setCurrentIndex`, so building a row
    // writes nothing to the review. The ids are captured by value because `slot` and `group` are
    // references into proposals the row may outlive.
    QObject::connect(menu, &QComboBox::activated, menu,
                     [review, menu, role = slot.role.id, family = group.family.id](int index) {
                       const QString id = menu->itemData(index).toString();
                       review->choose_field(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()),
                                            role, family);
                     });
    main->addWidget(menu);
  }
  // The mark needs both a choice and its being proposed; an empty slot gets none.
  if (slot.chosen && slot.proposed) {
    auto* badge = secondary_label(phrases::text("roles.proposed"));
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
    if (const std::string values = group.samples_text(*slot.chosen); !values.empty()) {
      auto* line = secondary_label(values);
      line->setWordWrap(false);
      // 150 is the name's fixed width of 140 plus the row's spacing of 10, so the values start
      // under the menu's left edge. The suggestion line below uses the same indent.
      line->setContentsMargins(150, 0, 0, 0);
      lines->addWidget(line);
    }
  } else if (const Field* suggested = group.field(slot.suggestion)) {
    // A suggestion is offered just while the slot has no choice, and only if its id resolves to a
    // field of this group.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(150, 0, 0, 0);
    line->setSpacing(6);
    auto* sparkles = new QLabel;
    sparkles->setPixmap(
        icons::icon("sparkles", sparkles->palette().color(QPalette::PlaceholderText), 12).pixmap(12));
    accessible_roles::decoration(*sparkles);
    line->addWidget(sparkles);
    auto* text = secondary_label(phrases::filled("roles.modelSuggests", {{"label", suggested->label}}));
    text->setWordWrap(false);
    line->addWidget(text);
    auto* use = new QPushButton(q(phrases::text("roles.use")));
    use->setObjectName(q("use." + group.family.id + "." + slot.role.id));
    use->setFlat(true);
    use->setCursor(Qt::PointingHandCursor);
    QObject::connect(
        use, &QPushButton::clicked, use,
        [review, role = slot.role.id, family = group.family.id] { review->use_suggestion(role, family); });
    line->addWidget(use);
    line->addStretch(1);
    lines->addLayout(line);
  }
  return row;
}

}  // namespace

RoleProposalSheet::RoleProposalSheet(std::shared_ptr<RoleReview> review, QWidget* parent)
    : QDialog(parent), review_(std::move(review)) {
  setObjectName("roleProposalSheet");
  setWindowTitle(q(phrases::text("roles.title")));
  SheetFrame frame(*this, sheet_shapes::padded(12), sheet_sizes::roles);
  frame.title(phrases::text("roles.title"), TitleSize::Third, "wand.and.stars");
  frame.secondary(phrases::text("roles.intro"));
  frame.header().addWidget(sheet_divider());
  auto* pages = new QWidget;
  pages_ = new QStackedLayout(pages);
  progress_ = new QWidget;
  auto* centred = new QVBoxLayout(progress_);
  auto* busy = new QProgressBar;
  // An empty range (0 to 0) makes Qt draw a busy indicator without a percentage.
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
  auto* hint = secondary_label(phrases::text("roles.noFamilyHint"));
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
  frame.body().addWidget(pages, 1);
  SheetButtons& bar = frame.buttons();
  bar.row().setSpacing(8);
  model_busy_ = new QProgressBar;
  model_busy_->setRange(0, 0);
  model_busy_->setMaximumWidth(40);
  bar.lead(model_busy_);
  model_note_ = secondary_label("");
  model_note_->setObjectName("modelNote");
  model_note_->setWordWrap(false);
  bar.lead(model_note_);
  search_ = new QPushButton(icons::icon("sparkles"), q(phrases::text("roles.searchButton")));
  search_->setObjectName("searchModel");
  search_->setToolTip(q(phrases::text("roles.searchHelp")));
  // Push buttons in a dialog are auto-default; turning it off keeps Return from starting a model
  // search.
  search_->setAutoDefault(false);
  connect(search_, &QPushButton::clicked, this, [this] { review_->ask_model(); });
  bar.lead(search_);
  bar.cancel();
  save_ = bar.main(phrases::text("common.save"));
  connect(save_, &QPushButton::clicked, this, [this] { review_->apply(); });
  // Cancel and Escape both end in `rejected`. The plain `hide()` in `follow()` does not emit it,
  // so hiding does not call back into `close()`.
  connect(this, &QDialog::rejected, this, [this] { review_->close(); });
  tokens_ = {review_->observe([this](RoleReviewChanges) { follow(); })};
  // Shows the state the review already has, without waiting for a change. It must come last, since
  // it uses the pages and buttons made above and may open the sheet at once.
  follow();
}

void RoleProposalSheet::follow() {
  const auto& proposals = review_->proposals();
  if (!proposals) {
    if (isVisible()) hide();
    return;
  }
  // Filled before it opens, so the sheet does not appear with stale or empty content.
  rebuild();
  if (!isVisible()) open();
}

// Requires that the review holds proposals, which `follow()` has checked; the optional is
// dereferenced unchecked.
void RoleProposalSheet::rebuild() {
  const auto& proposals = *review_->proposals();
  save_->setEnabled(proposals.change_count() > 0);
  // Done before the early returns, so the model area is also current on the progress and no-family
  // pages.
  show_model_area(proposals);
  // Tested before the empty list, so that work still under way is not shown as there being no
  // family.
  if (proposals.working) return pages_->setCurrentWidget(progress_);
  if (proposals.groups.empty()) return pages_->setCurrentWidget(no_family_);
  auto* groups = new QWidget;
  auto* column = new QVBoxLayout(groups);
  column->setContentsMargins(0, 4, 8, 4);
  column->setSpacing(18);
  for (const RoleGroup& group : proposals.groups) {
    auto* family = new QVBoxLayout;
    family->setSpacing(10);
    // A single family needs no heading; from two on, each gets its name above its rows.
    if (proposals.groups.size() > 1) {
      auto* name = new QLabel(q(group.family.name));
      QFont bold = name->font();
      bold.setWeight(QFont::DemiBold);
      name->setFont(bold);
      family->addWidget(name);
    }
    for (const RoleSlot& slot : group.role_slots) family->addWidget(slot_row(review_, group, slot));
    column->addLayout(family);
  }
  column->addStretch(1);
  // Read before the old content is taken out, so that a choice far down the list does not throw
  // the user back to the top.
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  // `takeWidget` hands over ownership, so the old rows must be deleted here. The deletion is
  // deferred because this may run inside a signal of one of those very menus or buttons.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(groups);
  scroll_->verticalScrollBar()->setValue(scrolled);
  pages_->setCurrentWidget(scroll_);
}

}  // namespace quillex::app

namespace quillex::app {

void RoleProposalSheet::show_model_area(const RoleProposals& proposals) {
  using Area = RoleProposals::ModelArea;
  const Area area = proposals.model_area();
  model_busy_->setVisible(area == Area::Searching);
  search_->setVisible(area == Area::Offer);
  model_note_->setVisible(area == Area::Searching || area == Area::Found || area == Area::NothingMore);
  // The last text also falls to the areas in which the note is hidden, where it is not seen.
  model_note_->setText(q(area == Area::Searching ? phrases::text("roles.searching")
                         : area == Area::Found   ? phrases::roles_model_found(proposals.model_found)
                                                 : phrases::text("roles.nothingMore")));
}

}  // namespace quillex::app
