// The sheets, panels and alert of a window's exchange flows, driven by its `ArchiveFlow`.
#include "Quillex5/ui/exchange/archive_sheets.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/exchange/import_panel.hpp"
#include "Quillex5/ui/exchange/import_sheet.hpp"
#include "Quillex5/ui/file_panels.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "QuillexCore/store/collection_import.hpp"

namespace quillex::app {
namespace {

// The label belongs to `parent` but sits in no layout yet, so the caller still has to place it.
// Word wrap lets a long sentence break into lines instead of widening the sheet.
QLabel* wrapped(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  label->setWordWrap(true);
  return label;
}

// The base shared by the progress, preview and CSV export sheets. The dialog deletes itself once
// closed, so each caller keeps its own pointer and clears it when the sheet finishes. Being window
// modal, it blocks this window and leaves the application's other windows usable.
QDialog* window_sheet(QWidget* window, const char* name) {
  auto* dialog = new QDialog(window);
  dialog->setObjectName(name);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

// Writes an ISO instant as a full date without its time. Text that cannot be read as an instant is
// returned unchanged, so the sheet still shows something.
std::string long_date(const std::string& instant) {
  const QDateTime read = QDateTime::fromString(q(instant), Qt::ISODateWithMs);
  if (!read.isValid()) return instant;
  return card_display::format_moment(read.toMSecsSinceEpoch(), card_display::DateStyle::full,
                                     card_display::TimeStyle::none);
}

// The separator goes in only once something has been written: "a", "b", "c" with ", " give "a, b,
// c", a single text stands alone, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts, const std::string& between) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : between) + text;
  return out;
}

// What a CSV source holds: its families with their fields, the images to download, and what is refused.
QWidget* csv_details(const bridge::CsvPreview& details, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("csvDetails");
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The family blocks get a widget of their own because the choice between placing it directly and
  // putting it in a scroll area is made only after the fields have been counted.
  auto* families = new QWidget(view);
  auto* blocks = new QVBoxLayout(families);
  blocks->setContentsMargins(0, 0, 0, 0);
  blocks->setSpacing(8);
  // Counts the fields of all families together, not per family, to decide below whether the list
  // must scroll.
  std::size_t fields = 0;
  for (const bridge::CsvFamilyPreview& family : details.families) {
    fields += family.fields.size();
    blocks->addWidget(title_label(
        phrases::filled(
            "csv.previewFamily",
            {{"name", family.name}, {"count", phrases::number(static_cast<std::int64_t>(family.cards))}}),
        TitleSize::Headline, families));
    // All fields of a family share one line, with the title field worded differently. Choices that
    // the import would add follow on lines of their own, one for each field that gains some.
    std::vector<std::string> written;
    for (const bridge::CsvFieldPreview& field : family.fields)
      written.push_back(phrases::filled(field.title ? "csv.previewTitleField" : "csv.previewField",
                                        {{"name", field.name}, {"type", field.typeLabel}}));
    blocks->addWidget(secondary_label(joined(written, " \u00B7 "), families));
    for (const bridge::CsvFieldPreview& field : family.fields)
      if (!field.choicesAdded.empty())
        blocks->addWidget(secondary_label(
            phrases::filled("csv.previewChoicesAdded",
                            {{"field", field.name}, {"choices", joined(field.choicesAdded, ", ")}}),
            families));
  }
  // Keeps a long list from pushing the sheet's buttons away. Two families of 15 fields make 30 and
  // are shown in full; one field more puts the whole list in a scroll area at most 200 pixels
  // high.
  if (fields > 30) {
    auto* scroll = new QScrollArea(view);
    scroll->setWidget(families);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    column->addWidget(scroll);
  } else {
    column->addWidget(families);
  }
  // Nothing is said about images when none has to be downloaded, even if some were found.
  if (details.imagesToDownload != 0)
    column->addWidget(wrapped(
        phrases::filled("csv.previewImages",
                        {{"found", phrases::number(static_cast<std::int64_t>(details.imagesFound))},
                         {"download", phrases::number(static_cast<std::int64_t>(details.imagesToDownload))}}),
        view));
  if (!details.refusals.empty()) {
    const std::string refused =
        phrases::filled("csv.previewRefused",
                        {{"count", phrases::number(static_cast<std::int64_t>(details.refusals.size()))}});
    column->addWidget(title_label("\u26A0 " + refused, TitleSize::Headline, view));
    column->addWidget(secondary_label(phrases::text("csv.previewRefusedHelp"), view));
    std::vector<std::string> messages;
    for (const bridge::CsvRefusal& refusal : details.refusals) messages.push_back(refusal.message);
    // One string, a message per line, serves both the text box and the copy button. The button's
    // closure holds its own copy, so it does not depend on `details` still being there when
    // clicked.
    const QString list = q(joined(messages, "\n"));
    auto* text = new QPlainTextEdit(list, view);
    text->setObjectName("refusals");
    // Named by the heading over it.
    text->setAccessibleName(q(refused));
    text->setReadOnly(true);
    text->setMaximumHeight(160);
    column->addWidget(text);
    auto* copy = new QPushButton(q(phrases::text("csv.copyRefusals")), view);
    copy->setObjectName("copyRefusals");
    QObject::connect(copy, &QPushButton::clicked, view, [list] { QApplication::clipboard()->setText(list); });
    column->addWidget(copy, 0, Qt::AlignLeft);
  }
  return view;
}

}  // namespace

// The window is the QObject parent, so this object is destroyed with it, while the flow and the
// choices are held by reference and must outlive it. The observers only react to later changes;
// the closing call to `follow()` picks up whatever the two models already hold.
ArchiveSheets::ArchiveSheets(ArchiveFlow& flow, ImportChoices& choices, QWidget* window)
    : QObject(window), flow_(flow), choices_(choices), window_(window) {
  // One notification can carry several changes, so each is tested on its own rather than as
  // alternatives. They are handled in the same order as in `follow()`.
  tokens_ = {flow_.observe([this](ArchiveFlowChanges changed) {
               if (changed.has(ArchiveFlowChange::CsvExport)) follow_csv_export();
               if (changed.has(ArchiveFlowChange::Preview)) follow_preview();
               if (changed.has(ArchiveFlowChange::Progress)) follow_progress();
               if (changed.has(ArchiveFlowChange::Notice)) follow_notice();
             }),
             choices_.observe([this](ImportChoicesChanges changed) {
               if (changed.has(ImportChoicesChange::Shown)) follow_import_sheet();
             })};
  follow();
}

// Brings every sheet in line with the models. Each method closes its sheet when the state behind
// it is gone and opens one only when none is up, so repeated calls do not stack sheets.
void ArchiveSheets::follow() {
  follow_csv_export();
  follow_preview();
  follow_progress();
  follow_notice();
  follow_import_sheet();
}

// Does nothing when no collection is open. The panel runs with `exec()`, so the method returns
// only after the user has answered, unlike the other panels here, which report through signals.
void ArchiveSheets::choose_export_file() {
  const auto collection = flow_.open_collection();
  if (!collection) return;
  // Builds the name filter in the form QFileDialog expects, a label followed by the pattern in
  // brackets, as in "Label (*.ext)".
  const QString type = q(phrases::text("archive.fileType") + " (*." +
                         core_services::CollectionArchive::file_extension() + ")");
  QFileDialog panel(window_, QString(),
                    file_panels::start_path(q(flow_.proposed_file_name(collection->second))), type);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  file_panels::fit_qt_panel(panel);
  // A cancelled panel or an empty selection ends here, before the choice is passed to
  // `file_panels` and before any export starts.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const QString chosen = panel.selectedFiles().front();
  file_panels::chosen(chosen);
  flow_.start_export(collection->first, collection->second, chosen.toStdString());
}

void ArchiveSheets::choose_import_file(const char* format) {
  // A format name that the flow does not know opens no panel.
  if (const auto found = flow_.import_format(format)) run_open_panel(*found);
}

void ArchiveSheets::run_open_panel(const core_services::ImportFormat& format) {
  auto* panel = new ImportPanel(format, window_);
  panel->setObjectName("importPanel");
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // The id stays unset for the application's own format, and the flow receives that empty
  // optional. The closure below copies the id rather than capturing `format`, because `open()`
  // returns at once and the caller's format can be gone before the panel is accepted.
  std::optional<std::string> id;
  if (!format.is_the_app) id = format.id;
  connect(panel, &QDialog::accepted, this, [this, panel, id] {
    const QString chosen = panel->chosen();
    if (!chosen.isEmpty()) flow_.open(chosen.toStdString(), id);
  });
  panel->open();
}

void ArchiveSheets::show_import_choices() { choices_.show(); }

// The import sheet follows the model; once it has gone, the open panel it asked for, if any.
void ArchiveSheets::follow_import_sheet() {
  // Here the pointer is deliberately left set before `reject()`. The finished handler must still
  // recognise the dialog, since it clears the pointer and tells the choices that the sheet has
  // gone. The other sheets clear theirs first, to keep their handlers quiet.
  if (!choices_.shown()) {
    if (QDialog* closing = import_sheet_) closing->reject();
    return;
  }
  if (import_sheet_) return;
  auto* dialog = new ImportSheet(choices_, window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (import_sheet_ != dialog) return;
    import_sheet_ = nullptr;
    // The choices answer with the format whose open panel should come next, or with nothing. The
    // queued call lets this handler return before that panel opens, and it carries its own copy of
    // the format. With `this` as its context, the call is dropped if this object is destroyed
    // first.
    const auto panel = choices_.dismissed();
    if (panel)
      QMetaObject::invokeMethod(
          this, [this, format = *panel] { run_open_panel(format); }, Qt::QueuedConnection);
  });
  import_sheet_ = dialog;
  dialog->open();
}

// Passes on the decimal point of the default locale, for example "," or ".". No sheet is opened
// here: `follow_csv_export()` does that once the flow holds a question.
void ArchiveSheets::ask_csv_export() { flow_.ask_csv_export(QLocale().decimalPoint().toStdString()); }

// The progress of the job under way: its sheet stays until the flow ends the job; only Cancel stops it.
void ArchiveSheets::follow_progress() {
  const ArchiveProgress* progress = flow_.progress();
  if (!progress) {
    // The pointer is cleared before the dialog closes, so a nested call finds no sheet to close
    // again. Ending with Accepted keeps `rejected` from being emitted, and that signal is the one
    // that stops a job.
    if (QDialog* closing = progress_) {
      progress_ = nullptr;
      closing->done(QDialog::Accepted);
    }
    return;
  }
  // The sheet is built on the first report of a job; later reports skip this block and only
  // refresh the texts and the bar below. The object name "title" set here is what the refresh uses
  // to find the label again.
  if (!progress_) {
    QDialog* dialog = window_sheet(window_, "archiveProgress");
    SheetFrame frame(*dialog, sheet_shapes::padded(12), sheet_sizes::archive);
    frame.title(progress->title, TitleSize::Headline)->setObjectName("title");
    bar_ = new QProgressBar(dialog);
    bar_->setTextVisible(false);
    frame.body().addWidget(bar_);
    detail_ = secondary_label("", dialog);
    detail_->setObjectName("detail");
    frame.body().addWidget(detail_);
    // Cancel stops the job; the sheet stays until the flow ends it.
    connect(frame.buttons().button(phrases::text("common.cancel")), &QPushButton::clicked, this,
            [this] { flow_.stop(); });
    // Escape stops the job like Cancel; the sheet itself stays until the flow ends it.
    connect(dialog, &QDialog::rejected, this, [this] {
      if (!flow_.progress()) return;
      flow_.stop();
    });
    progress_ = dialog;
    dialog->open();
  }
  progress_->findChild<QLabel*>("title")->setText(q(progress->title));
  // A total below 1 means the size is unknown, and the range 0 to 0 makes QProgressBar show a busy
  // indicator. Otherwise the total is the maximum, capped at INT32_MAX because the bar counts in
  // `int`.
  bar_->setRange(
      0, progress->total < 1 ? 0 : static_cast<int>(std::min<std::int64_t>(progress->total, INT32_MAX)));
  // The range has to be set first, since QProgressBar ignores a value outside it. Limiting the
  // value to the total shows 12 done of 10 as a full bar at 10. With an unknown total no value is
  // set.
  if (progress->total >= 1) bar_->setValue(static_cast<int>(std::min(progress->done, progress->total)));
  detail_->setText(q(progress->detail));
}

void ArchiveSheets::follow_preview() {
  const auto& preview = flow_.preview();
  if (!preview) {
    // Closing because the flow dropped its preview is not an answer from the user. With the
    // pointer already cleared, the finished handler returns at once and neither dismisses nor
    // imports anything.
    if (QDialog* closing = preview_) {
      preview_ = nullptr;
      closing->reject();
    }
    return;
  }
  if (preview_) return;
  QDialog* dialog = window_sheet(window_, "archivePreview");
  SheetFrame frame(*dialog, sheet_shapes::padded(12),
                   preview->csv ? sheet_sizes::csv_preview : sheet_sizes::archive);
  QVBoxLayout* column = &frame.body();
  const std::string name = preview->manifest.name();
  frame.title(phrases::filled("archive.previewTitle", {{"name", name}}), TitleSize::Headline);
  if (const auto other = ArchiveFlow::other_format_text(*preview))
    column->addWidget(wrapped("\u24D8 " + *other, dialog));
  // Only a source that is neither used in place nor CSV counts as exported; the other two get the
  // wording for a modification date. The date comes from `exported_at` in both cases.
  const bool exported = !preview->in_place && !preview->csv;
  column->addWidget(
      wrapped(phrases::filled(exported ? "archive.previewCounts" : "archive.previewCountsModified",
                              {{"cards", std::to_string(preview->manifest.counts.cards)},
                               {"images", std::to_string(preview->manifest.counts.images)},
                               {"date", long_date(preview->manifest.exported_at)}}),
              dialog));
  column->addWidget(secondary_label(phrases::text("archive.previewNew"), dialog));
  if (preview->csv) column->addWidget(csv_details(*preview->csv, dialog));
  frame.buttons().cancel();
  // When some of the CSV is refused, the main button says that the import goes ahead without those
  // parts; refusals do not disable it.
  const bool refused = preview->csv && !preview->csv->refusals.empty();
  QPushButton* import =
      frame.buttons().main(phrases::text(refused ? "csv.importWithout" : "archive.importButton"));
  import->setObjectName("import");
  connect(import, &QPushButton::clicked, dialog, &QDialog::accept);
  // The order matters. The pointer is cleared first, so a change reported by the dismissal finds
  // no sheet to close. The preview is taken before it is dismissed, so that it can still be handed
  // to the import. Cancel and Escape dismiss it too, but only Accepted imports.
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (preview_ != dialog) return;
    preview_ = nullptr;
    auto shown = flow_.preview();
    flow_.dismiss_preview();
    if (result == QDialog::Accepted && shown) flow_.import_preview(std::move(*shown), false);
  });
  preview_ = dialog;
  dialog->open();
}

// The alert that ends a flow: a continuing button and Cancel, or a button that shows the file and OK.
void ArchiveSheets::follow_notice() {
  const auto& notice = flow_.notice();
  if (!notice) {
    // Cleared before closing, so the finished handler does not report back to the flow a notice
    // that the flow has already withdrawn.
    if (QMessageBox* closing = notice_) {
      notice_ = nullptr;
      closing->done(QMessageBox::Cancel);
    }
    return;
  }
  if (notice_) return;
  auto* box = new QMessageBox(window_);
  box->setObjectName("archiveNotice");
  // Titled by the application, as the questions are.
  box->setWindowTitle(QGuiApplication::applicationDisplayName());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setText(q(notice->title));
  box->setInformativeText(q(notice->text));
  // At most one of these two buttons is created, and the other pointer stays null. The finished
  // handler tests each for null before comparing, because `clickedButton()` can be null as well
  // and two nulls would count as a click.
  QPushButton* go_on = nullptr;
  QPushButton* show = nullptr;
  if (notice->go_on) {
    go_on = box->addButton(q(notice->go_on->first), QMessageBox::AcceptRole);
    go_on->setObjectName("goOn");
    box->addButton(q(phrases::text("common.cancel")), QMessageBox::RejectRole);
  } else {
    if (notice->show_file) {
      show = box->addButton(q(phrases::text("archive.showFile")), QMessageBox::ActionRole);
      show->setObjectName("showFile");
    }
    // OK is the default: the file manager opens only when asked.
    box->setDefaultButton(box->addButton(q(phrases::text("common.ok")), QMessageBox::RejectRole));
  }
  // `notice` refers to the flow's own state, which may have changed by the time the box is
  // answered, so the path is copied for the handler.
  const std::optional<std::string> file = notice->show_file;
  connect(box, &QMessageBox::finished, this, [this, box, go_on, show, file] {
    if (notice_ != box) return;
    notice_ = nullptr;
    // Opens the folder that holds the file, not the file itself: for "/a/b/c.zip" that is "/a/b".
    if (show && box->clickedButton() == show && file)
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(q(*file)).absolutePath()));
    // The flow hears true only for the continuing button; Cancel, OK, Escape and the button that
    // shows the file all give false.
    flow_.close_notice(go_on && box->clickedButton() == go_on);
  });
  read_texts_with_box(*box);
  notice_ = box;
  box->open();
}

// The CSV export question; Export keeps the separator chosen, then the folder panel opens once the sheet
// has gone.
void ArchiveSheets::follow_csv_export() {
  const auto& ask = flow_.csv_export();
  if (!ask) {
    // As with the preview, clearing the pointer first makes the finished handler ignore a sheet
    // that the flow itself has withdrawn.
    if (QDialog* closing = csv_export_) {
      csv_export_ = nullptr;
      closing->reject();
    }
    return;
  }
  if (csv_export_) return;
  QDialog* dialog = window_sheet(window_, "csvExport");
  SheetFrame frame(*dialog, sheet_shapes::padded(12), sheet_sizes::archive);
  QVBoxLayout* column = &frame.body();
  frame.title(phrases::filled("csv.exportTitle", {{"name", ask->name}}), TitleSize::Headline);
  column->addWidget(wrapped(
      phrases::filled("csv.exportText", {{"folder", core_services::CsvBridge::folder_name(ask->name)}}),
      dialog));
  column->addWidget(new QLabel(q(phrases::text("csv.separator")), dialog));
  // Makes the radio buttons exclusive and gives each the numeric value of its separator as id, so
  // the checked id converts straight back to the enum without a lookup.
  auto* group = new QButtonGroup(dialog);
  const std::pair<bridge::CsvSeparator, const char*> offered[] = {
      {bridge::CsvSeparator::semicolon, "semicolon"},
      {bridge::CsvSeparator::comma, "comma"},
      {bridge::CsvSeparator::tab, "tab"}};
  for (const auto& [separator, word] : offered) {
    auto* choice = new QRadioButton(q(phrases::text(std::string("csv.separator.") + word)), dialog);
    choice->setObjectName(word);
    choice->setChecked(separator == ask->separator);
    group->addButton(choice, static_cast<int>(separator));
    column->addWidget(choice);
  }
  column->addWidget(secondary_label(phrases::text("csv.separatorHelp"), dialog));
  frame.buttons().cancel();
  QPushButton* export_button = frame.buttons().main(phrases::text("csv.exportButton"));
  export_button->setObjectName("export");
  connect(export_button, &QPushButton::clicked, dialog, &QDialog::accept);
  // The id and name are copied because the handler dismisses the question, which `ask` refers to,
  // and still needs both afterwards for the folder panel.
  const std::string id = ask->id;
  const std::string name = ask->name;
  connect(dialog, &QDialog::finished, this, [this, dialog, group, id, name](int result) {
    if (csv_export_ != dialog) return;
    csv_export_ = nullptr;
    flow_.dismiss_csv_export();
    if (result != QDialog::Accepted) return;
    // The separator is read here and passed on by value: the button group belongs to the dialog,
    // which deletes itself after closing, so the queued call could no longer ask it.
    const auto separator = static_cast<bridge::CsvSeparator>(group->checkedId());
    flow_.keep_csv_separator(separator);
    QMetaObject::invokeMethod(
        this, [this, id, name, separator] { choose_csv_folder(id, name, separator); }, Qt::QueuedConnection);
  });
  csv_export_ = dialog;
  dialog->open();
}

// The folder panel is titled as the sheet was; the sheet's sentence, which says where the files go, stands in
// the panel when it is the toolkit's own.
void ArchiveSheets::choose_csv_folder(const std::string& id, const std::string& name,
                                      bridge::CsvSeparator separator) {
  auto* panel = new QFileDialog(window_, q(phrases::filled("csv.exportTitle", {{"name", name}})));
  panel->setObjectName("csvFolder");
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Starts in the documents folder when it exists on disk, otherwise in the home folder.
  panel->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
  file_panels::fit_qt_panel(*panel);
  // This signal comes only with an accepted choice, so cancelling the panel starts no export. The
  // id, name and separator travel by value because `open()` returns before the user answers.
  connect(panel, &QFileDialog::fileSelected, this, [this, id, name, separator](const QString& folder) {
    if (!folder.isEmpty()) flow_.start_csv_export(id, name, folder.toStdString(), separator);
  });
  panel->open();
  // A panel drawn by the platform offers no grid layout to extend, so the cast gives null and the
  // sentence is left out.
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
    QLabel* message = wrapped(
        phrases::filled("csv.exportText", {{"folder", core_services::CsvBridge::folder_name(name)}}), panel);
    message->setObjectName("csvFolderMessage");
    // Adds a row below the existing ones, across the full width: in a grid of 4 rows and 3 columns
    // the message goes to row 4, counted from 0, and spans 3 columns. The panel is already open by
    // now, so the new label has to be shown explicitly.
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    message->show();
  }
}

}  // namespace quillex::app
